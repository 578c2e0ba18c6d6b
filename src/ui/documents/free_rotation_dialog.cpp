/*
 * Lets the user pick a rotation angle while watching a small copy of the page turn. The spin box,
 * the slider and outside callers all go through setTenths(), which keeps one integer, m_tenths, as
 * the reference and writes it back to both controls. A real change then redraws the preview from
 * the reduced copy made once in the constructor. AskFreeRotation() runs the dialog modally and
 * returns that integer; the page itself is not turned here.
 */
#include "ui/documents/free_rotation_dialog.h"

#include "core/cleanup/free_rotation.h"
#include "ui/common/look_helpers.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The side of the square the preview is drawn in, in pixels.
constexpr int kPreviewSide = 260;

} // namespace

FreeRotationDialog::FreeRotationDialog(const TDibGraphic &page, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DLG_FREEROTATION"));
    setWindowTitle(QStringLiteral("Rotation libre"));
    setFont(GetUIFont());

    // The page made small once: each angle turns only this copy. Drawn in colour whatever the page
    // kind, so that the reduction is smooth.
    if (!page.isNull()) {
        // Fits the page into the square with its proportions kept, so a page smaller than the
        // square is enlarged. A null page leaves m_reduced null, which showPreview() handles.
        const QImage small = page.image()
                                 .convertToFormat(QImage::Format_RGB888)
                                 .scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_reduced = TDibGraphic::fromImage(small, 96, 96);
    }

    auto *layout = new QVBoxLayout(this);
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("IMG_PREVIEW"));
    // The 16 extra pixels leave room around the picture for the panel's frame.
    m_preview->setFixedSize(kPreviewSide + 16, kPreviewSide + 16);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setFrameShape(QFrame::StyledPanel);
    m_preview->setStyleSheet(QStringLiteral("QLabel#IMG_PREVIEW { background: #808080; }"));
    layout->addWidget(m_preview, 0, Qt::AlignHCenter);

    auto *row = new QHBoxLayout;
    auto *caption = new QLabel(QStringLiteral("Angle (vers la droite) :"), this);
    caption->setObjectName(QStringLiteral("TE_ANGLE"));
    m_angle = new QDoubleSpinBox(this);
    m_angle->setObjectName(QStringLiteral("EF_ANGLE"));
    m_angle->setDecimals(1);
    m_angle->setSingleStep(0.1);
    // MaxTenths is 1800, so the box runs from -180.0 to 180.0 degrees.
    m_angle->setRange(-MaxTenths / 10.0, MaxTenths / 10.0);
    m_angle->setSuffix(QStringLiteral(" °"));
    m_angle->setLocale(QLocale(QLocale::French, QLocale::France));
    m_angle->setAccelerated(true);
    caption->setBuddy(m_angle);
    row->addWidget(caption);
    row->addWidget(m_angle, 1);
    layout->addLayout(row);

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("SL_ANGLE"));
    // In tenths of a degree: 45 degrees either way, with a page step of 5 degrees.
    m_slider->setRange(-450, 450);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(50);
    m_slider->setAccessibleName(QStringLiteral("Angle"));
    layout->addWidget(m_slider);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("PB_VALIDER"));
    ok->setDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("PB_ANNULER"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Rounded rather than truncated: a decimal such as 12.3 has no exact binary form, and its
    // product with 10 could fall just under 123 and lose a tenth. Connected after both controls
    // exist, since setTenths() writes to the two of them.
    connect(m_angle, &QDoubleSpinBox::valueChanged, this,
        [this](double degrees) { setTenths(int(std::lround(degrees * 10))); });
    // The slider covers the angles a crooked sheet needs; the box takes any.
    connect(m_slider, &QSlider::valueChanged, this, [this](int tenths) { setTenths(tenths); });
    showPreview();
}

void FreeRotationDialog::setTenths(int tenths)
{
    tenths = std::clamp(tenths, -MaxTenths, MaxTenths);
    // Setting either control below emits valueChanged, which comes back here; the flag stops that
    // second pass. Without it an angle of 90 degrees (900) would put the slider at its limit of
    // 450, and the slider's signal would pull the angle back to 45 degrees.
    if (m_inChange)
        return;
    m_inChange = true;
    // Compared before m_tenths is overwritten. The controls are written even when the value is the
    // same, but the costlier redraw is skipped.
    const bool changed = tenths != m_tenths;
    m_tenths = tenths;
    m_angle->setValue(tenths / 10.0);
    m_slider->setValue(std::clamp(tenths, m_slider->minimum(), m_slider->maximum()));
    m_inChange = false;
    if (changed)
        showPreview();
}

void FreeRotationDialog::showPreview()
{
    if (m_reduced.isNull()) {
        m_previewImage = QImage();
        m_preview->clear();
        return;
    }
    TDibGraphic turned;
    // Angle zero needs no rotation, and a failed rotation falls back to the unturned copy, so the
    // preview still has a picture. Each turn starts from m_reduced and not from the last result,
    // so that losses do not build up.
    if (m_tenths == 0 || !RotatePage(m_reduced, turned, m_tenths / 10.0, TRotationFrame::FitWhole))
        turned = m_reduced;
    // The whole turned page is larger than the page: drawn to fit the same square.
    m_previewImage = turned.image().scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_preview->setPixmap(QPixmap::fromImage(m_previewImage));
}

std::optional<int> AskFreeRotation(QWidget *parent, const TDibGraphic &page)
{
    FreeRotationDialog dialog(page, parent);
    // The dialog lives on the stack and its angle is read before it goes. Accepting at 0 returns
    // the value 0, which differs from the empty result of a cancel.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.tenths();
}
