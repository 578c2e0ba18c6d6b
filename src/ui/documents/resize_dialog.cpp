/*
 * Lets the user choose a new page size in pixels or percent and turns the entry into a height and
 * width in pixels. Typing, a change of unit and a slider move all lead to one recalculation that
 * writes both the coefficient labels and the results, so the results follow the fields.
 * initialise() has to run before the dialog is shown, since it sets the starting size on which the
 * ratios rest. Changes made by code are kept from starting the handlers again by signal blockers
 * or by the `m_inChange` flag.
 */
#include "ui/documents/resize_dialog.h"

#include "ui/common/message_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSlider>

#include <cmath>

namespace {

QFrame *line(QWidget *parent, const QString &name, const QRect &geometry)
{
    auto *f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(QFrame::Box);
    f->setLineWidth(1);
    f->setStyleSheet(QStringLiteral("QFrame { border: none; background: palette(mid); }"));
    f->setGeometry(geometry);
    return f;
}

QLabel *label(QWidget *parent, const QString &name, const QString &text, const QRect &geometry)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    return l;
}

QDoubleSpinBox *spin(QWidget *parent, const QString &name, const QRect &geometry)
{
    auto *s = new QDoubleSpinBox(parent);
    s->setObjectName(name);
    s->setGeometry(geometry);
    s->setAlignment(Qt::AlignRight);
    s->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    s->setKeyboardTracking(true);
    return s;
}

// Value of a spin edit in hundredths (its precision in percent mode).
qint64 hundredths(const QDoubleSpinBox *s)
{
    // Rounding is needed because the product can fall just short: 0.29 * 100.0 gives 28.999...,
    // which a plain cast would turn into 28 instead of 29.
    return qRound64(s->value() * 100.0);
}

} // namespace

ResizeDialog::ResizeDialog(QWidget *parent)
    : EditingDialog(QStringLiteral("XXXXDRSZ"), QStringLiteral("Redimensionner le document"), QSize(351, 178), parent)
{
    QWidget *c = content();
    label(c, QStringLiteral("TE_UNITE"), QStringLiteral("Unité :"), QRect(8, 10, 60, 22));
    m_unit = new QComboBox(c);
    m_unit->setObjectName(QStringLiteral("CB_UNITE"));
    m_unit->setGeometry(72, 8, 104, 24);
    // The unit code travels as item data, so unitCode() and findData() do not depend on the order
    // or the text of the entries.
    m_unit->addItem(QStringLiteral("Pixel"), UnitPixel);
    m_unit->addItem(QStringLiteral("Pourcentage"), UnitPercent);
    m_unit->setCurrentIndex(0);

    auto *teWidth = label(c, QStringLiteral("TE_WIDTH"), QStringLiteral("Longueur :"), QRect(8, 40, 60, 22));
    m_width = spin(c, QStringLiteral("EF_WIDTH"), QRect(72, 38, 104, 24));
    teWidth->setBuddy(m_width);
    m_oriWidth = spin(c, QStringLiteral("EF_ORIWIDTH"), QRect(180, 38, 62, 24));
    m_widthCoeff = label(c, QStringLiteral("TE_WIDTHCOEFF"), QStringLiteral("(coefficient)"), QRect(246, 40, 70, 22));

    auto *teHeight = label(c, QStringLiteral("TE_HEIGHT"), QStringLiteral("Hauteur :"), QRect(8, 70, 60, 22));
    m_height = spin(c, QStringLiteral("EF_HEIGHT"), QRect(72, 68, 104, 24));
    teHeight->setBuddy(m_height);
    m_oriHeight = spin(c, QStringLiteral("EF_ORIHEIGHT"), QRect(180, 68, 62, 24));
    m_heightCoeff = label(c, QStringLiteral("TE_HEIGHTCOEFF"), QStringLiteral("(coefficient)"), QRect(246, 70, 70, 22));

    // The bracket joining the two rows to the proportion box.
    line(c, QStringLiteral("OBJ_L11"), QRect(316, 50, 10, 1));
    line(c, QStringLiteral("OBJ_L21"), QRect(316, 80, 10, 1));
    line(c, QStringLiteral("OBJ_L12"), QRect(325, 50, 1, 8));
    line(c, QStringLiteral("OBJ_L22"), QRect(325, 73, 1, 8));
    m_keep = new QCheckBox(c);
    m_keep->setObjectName(QStringLiteral("CHK_KEEPPROP"));
    m_keep->setToolTip(QStringLiteral("Cocher afin de conserver la proportionnalité entre longueur et hauteur"));
    m_keep->setGeometry(318, 57, 20, 18);
    m_keep->setChecked(true);

    m_slider = new QSlider(Qt::Horizontal, c);
    m_slider->setObjectName(QStringLiteral("OBJ_SLIDER"));
    m_slider->setGeometry(72, 98, 244, 22);
    m_slider->setRange(1, 6);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(1);
    m_slider->setTickPosition(QSlider::TicksBelow);
    m_slider->setTickInterval(1);
    // Step 4 is 100 %, the size the dialog starts from; the signal is not yet connected, so this
    // does not switch the unit to percent.
    m_slider->setValue(4);
    m_slider->setToolTip(QStringLiteral("10 %, 20 %, 50 %, 100 %, 200 %, 500 %"));

    for (QDoubleSpinBox *s : { m_oriWidth, m_oriHeight }) {
        s->setReadOnly(true);
        s->setButtonSymbols(QAbstractSpinBox::NoButtons);
        s->setFocusPolicy(Qt::NoFocus);
        s->setStyleSheet(QStringLiteral("QDoubleSpinBox { background: palette(window); }"));
    }
    searchButton()->hide();
    newButton()->hide();
    deleteButton()->hide();

    connect(m_width, &QDoubleSpinBox::valueChanged, this, [this] { dimensionChanged(true); });
    connect(m_height, &QDoubleSpinBox::valueChanged, this, [this] { dimensionChanged(false); });
    connect(m_unit, &QComboBox::currentIndexChanged, this, [this] {
        unitChanged();
        MarkModified();
    });
    connect(m_keep, &QCheckBox::toggled, this, [this] { MarkModified(); });
    connect(m_slider, &QSlider::valueChanged, this, &ResizeDialog::sliderChanged);
    connect(validateButton(), &QPushButton::clicked, this, &ResizeDialog::validate);
}

void ResizeDialog::showEvent(QShowEvent *event)
{
    EditingDialog::showEvent(event);
    // Until this first show sliderChanged() returns at once, so a slider value set beforehand
    // changes neither the unit nor the fields.
    m_loading = false;
}

int ResizeDialog::slidePercent(int step)
{
    switch (step) {
    case 1:
        return 10;
    case 2:
        return 20;
    case 3:
        return 50;
    case 4:
        return 100;
    case 5:
        return 200;
    case 6:
        return 500;
    default:
        return 100;
    }
}

void ResizeDialog::setPixelMode(QDoubleSpinBox *edit, int value)
{
    // Signals stay blocked because a new number of decimals, range or value can emit valueChanged
    // and start dimensionChanged() halfway through the switch. Decimals and range come before the
    // value, which is rounded and clipped to them.
    const QSignalBlocker block(edit);
    edit->setDecimals(0);
    // 0 can be typed so that the check can name the faulty field instead of silently changing it.
    edit->setRange(0, 1000000);
    edit->setSingleStep(1);
    edit->setSuffix(QStringLiteral(" px"));
    edit->setValue(value);
}

void ResizeDialog::setPercentMode(QDoubleSpinBox *edit, double value)
{
    const QSignalBlocker block(edit);
    edit->setDecimals(2);
    edit->setRange(0, 10000);
    edit->setSingleStep(1);
    edit->setSuffix(QStringLiteral(" %"));
    edit->setValue(value);
}

void ResizeDialog::initialise(int height, int width)
{
    m_startHeight = height;
    m_startWidth = width;
    setPixelMode(m_height, height);
    setPixelMode(m_oriHeight, height);
    setPixelMode(m_width, width);
    setPixelMode(m_oriWidth, width);
    // Filling the fields emitted nothing, so the calculation is called directly; without it the
    // results would stay at -1 until the first entry.
    computeAll();
    OnCheckValidity = [this](bool &valid) { checkValidity(valid); };
    SetFormCaption(QString(), 2);
}

int ResizeDialog::unitCode() const
{
    return m_unit->currentData().toInt();
}

void ResizeDialog::computeOne(QDoubleSpinBox *request, int start, QLabel *label, int &result)
{
    // A zero starting size would divide by zero; `result` keeps its previous value.
    if (start == 0) {
        label->setText(QStringLiteral("(n.a.)"));
        return;
    }
    const qint64 v = hundredths(request);
    if (unitCode() == UnitPixel) {
        // `v` is 100 times the pixels, so v / start is already a percentage: 500 px of 2000 gives
        // 50000 / 2000 = 25.00 %.
        label->setText(QLocale().toString(double(v) / start, 'f', 2) + QStringLiteral(" %"));
        result = int(v / 100);
    } else if (unitCode() == UnitPercent) {
        // start × v / 100 rounded up, v being in hundredths of a percent.
        const qint64 r = (qint64(start) * v + 9999) / 10000;
        // For 50 % of 2001 px, v is 5000 and r is (10005000 + 9999) / 10000 = 1001. Rounding up
        // keeps a tiny, non-zero percentage at one pixel at least.
        label->setText(QString::number(r) + QStringLiteral(" px"));
        result = int(r);
    }
}

void ResizeDialog::computeAll()
{
    computeOne(m_height, m_startHeight, m_heightCoeff, m_resultHeight);
    computeOne(m_width, m_startWidth, m_widthCoeff, m_resultWidth);
}

void ResizeDialog::dimensionChanged(bool widthChanged)
{
    // Setting the other field emits valueChanged and comes back here; the flag stops that inner
    // call from rewriting the field being typed in, so it only marks the dialog as modified.
    if (!m_inChange) {
        m_inChange = true;
        QDoubleSpinBox *changed = widthChanged ? m_width : m_height;
        QDoubleSpinBox *other = widthChanged ? m_height : m_width;
        const int oriChanged = int(widthChanged ? m_oriWidth->value() : m_oriHeight->value());
        const int oriOther = int(widthChanged ? m_oriHeight->value() : m_oriWidth->value());
        bool stopped = false;
        if (m_keep->isChecked() && oriChanged != 0) {
            if (unitCode() == UnitPixel) {
                const qint64 v = qint64(changed->value());
                // Rounded up, in 64 bits: for a 2000 x 1000 page, a width of 501 gives a height of
                // (501000 + 1999) / 2000 = 251.
                other->setValue(double((v * oriOther + oriChanged - 1) / oriChanged));
            } else if (unitCode() == UnitPercent) {
                other->setValue(changed->value());
            } else {
                ShowConditionFailed(QStringLiteral("Unité inconnue : %1").arg(unitCode()));
                stopped = true;
            }
        }
        if (!stopped)
            computeAll();
        m_inChange = false;
    }
    MarkModified();
}

void ResizeDialog::unitChanged()
{
    // A change of unit goes back to the starting size, or 100 %, and drops what was typed; the
    // fields change without signals, hence the computeAll() at the end.
    if (unitCode() == UnitPixel) {
        setPixelMode(m_height, m_startHeight);
        setPixelMode(m_width, m_startWidth);
    } else if (unitCode() == UnitPercent) {
        setPercentMode(m_height, 100);
        setPercentMode(m_width, 100);
    } else {
        ShowConditionFailed(QStringLiteral("Unité inconnue : %1").arg(unitCode()));
    }
    computeAll();
}

void ResizeDialog::sliderChanged(int step)
{
    if (m_loading)
        return;
    {
        // The unit box is blocked so that unitChanged() runs once, by the direct call below, which
        // sets the percent range before the preset is written.
        const QSignalBlocker block(m_unit);
        m_unit->setCurrentIndex(m_unit->findData(UnitPercent));
    }
    unitChanged();
    m_keep->setChecked(true);
    const int percent = slidePercent(step);
    {
        // With both fields blocked, one preset does not pass through dimensionChanged() twice;
        // step 5 on an 800 x 600 page gives 200 % and results of 1600 x 1200.
        const QSignalBlocker bw(m_width);
        const QSignalBlocker bh(m_height);
        m_width->setValue(percent);
        m_height->setValue(percent);
    }
    computeAll();
    MarkModified();
}

void ResizeDialog::checkValidity(bool &valid)
{
    // `valid` is only ever cleared here. The height is checked first and one box is shown even
    // when both fields are 0, with the focus on the field concerned; 0.01 % counts as 1 and
    // passes.
    if (hundredths(m_height) == 0) {
        ShowControlMessage(m_height, QStringLiteral("La hauteur demandée pour la mise à l'échelle est incorrecte."), -1,
            QStringLiteral("Hauteur invalide !"));
        m_height->setFocus();
        valid = false;
    } else if (hundredths(m_width) == 0) {
        ShowControlMessage(m_width, QStringLiteral("La longueur demandée pour la mise à l'échelle est incorrecte."), -1,
            QStringLiteral("Longueur invalide !"));
        m_width->setFocus();
        valid = false;
    }
}

void ResizeDialog::validate()
{
    if (!ValidateChanges())
        return;
    SetModified(false);
    done(QDialog::Accepted);
}

std::optional<TResizeDimensions> AskResizeDimensions(QWidget *parent, int height, int width)
{
    ResizeDialog dialog(parent);
    dialog.initialise(height, width);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return TResizeDimensions { dialog.resultHeight(), dialog.resultWidth() };
}
