#pragma once

#include "core/imaging/dib_graphic.h"

#include <QDialog>

#include <optional>

class QDoubleSpinBox;
class QLabel;
class QSlider;

// "Rotation libre": the angle to turn a page by, in tenths of a degree (positive clockwise), with
// a reduced picture of the page turned by it, drawn again as the angle changes.
class FreeRotationDialog : public QDialog
{
    Q_OBJECT
public:
    // The largest angle either way, in tenths of a degree.
    static constexpr int MaxTenths = 1800;

    explicit FreeRotationDialog(const TDibGraphic &page, QWidget *parent = nullptr);

    int tenths() const { return m_tenths; }
    void setTenths(int tenths);

    QDoubleSpinBox *angleEdit() const { return m_angle; }
    QSlider *slider() const { return m_slider; }
    // The reduced page turned by the angle, as the preview shows it.
    const QImage &previewImage() const { return m_previewImage; }

private:
    void showPreview();

    QDoubleSpinBox *m_angle;
    QSlider *m_slider;
    QLabel *m_preview;
    TDibGraphic m_reduced;
    QImage m_previewImage;
    int m_tenths = 0;
    bool m_inChange = false;
};

// Asks the angle for `page`: tenths of a degree, nothing when cancelled.
std::optional<int> AskFreeRotation(QWidget *parent, const TDibGraphic &page);
