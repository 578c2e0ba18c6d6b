#pragma once

#include "core/scanning/twain_types.h"

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class ScanPreviewArea;
class ScanPreviewer;

// The source's own settings, built from what the device offers: mode, resolution, paper source,
// scan area (page size) and, when the device has them, brightness and contrast. Given a
// previewer, "Aperçu" shows the whole glass at a low resolution, on which the user draws the
// area to scan; the feeder has no glass and no preview.
class TwainSourceSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    TwainSourceSettingsDialog(const TwainIdentity &source, const ScanDeviceOptions &options,
        const ScanSettings &settings, QWidget *parent = nullptr, ScanPreviewer *previewer = nullptr);

    // The values shown now.
    ScanSettings settings() const;

    QLabel *TE_SOURCE = nullptr;
    QComboBox *CB_MODE = nullptr;
    QComboBox *CB_RESOLUTION = nullptr;
    QComboBox *CB_SOURCE = nullptr; // null when the device has one paper source only
    QComboBox *CB_AREA = nullptr;
    QDoubleSpinBox *EF_BRIGHTNESS = nullptr; // null when the device has no brightness
    QDoubleSpinBox *EF_CONTRAST = nullptr; // null when the device has no contrast
    // Null without a previewer.
    QPushButton *PB_PREVIEW = nullptr;
    QPushButton *PB_WHOLE_GLASS = nullptr;
    QLabel *TE_PREVIEW_HINT = nullptr;
    ScanPreviewArea *OBJ_PREVIEW = nullptr;
    QPushButton *PB_SCAN = nullptr;
    QPushButton *PB_CANCEL = nullptr;

private:
    void startPreview();
    void showArea(const QRectF &areaMm);
    void updatePreviewState();

    ScanSettings m_initial;
    ScanPreviewer *m_previewer = nullptr;
    bool m_previewRunning = false;
};
