#pragma once

#include "core/scanning/twain_types.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

// The source's own settings, built from what the device offers: mode, resolution, paper source,
// scan area (page size) and, when the device has them, brightness and contrast.
class TwainSourceSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    TwainSourceSettingsDialog(const TwainIdentity &source, const ScanDeviceOptions &options,
        const ScanSettings &settings, QWidget *parent = nullptr);

    // The values shown now.
    ScanSettings settings() const;

    QLabel *TE_SOURCE = nullptr;
    QComboBox *CB_MODE = nullptr;
    QComboBox *CB_RESOLUTION = nullptr;
    QComboBox *CB_SOURCE = nullptr; // null when the device has one paper source only
    QComboBox *CB_AREA = nullptr;
    QDoubleSpinBox *EF_BRIGHTNESS = nullptr; // null when the device has no brightness
    QDoubleSpinBox *EF_CONTRAST = nullptr; // null when the device has no contrast
    QPushButton *PB_SCAN = nullptr;
    QPushButton *PB_CANCEL = nullptr;

private:
    ScanSettings m_initial;
};
