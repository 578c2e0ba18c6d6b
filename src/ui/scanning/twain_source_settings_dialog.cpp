/*
 * Builds a settings form from what the device offers and reads it back as a ScanSettings. Controls
 * for a missing capability are not created, and settings() then keeps the value it was given. With
 * a previewer, the dialog also shows the glass, and the format list and the drawn area are kept in
 * step both ways: the list sets the area through setArea(), and a drawing comes back through
 * showArea(). The format list is what settings() reads for the area.
 */
#include "ui/scanning/twain_source_settings_dialog.h"

#include "core/scanning/twain_component.h"
#include "ui/common/look_helpers.h"
#include "ui/scanning/scan_preview_area.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Resolutions offered when the device gives a range instead of a list.
const double CommonResolutions[] = { 75, 100, 150, 200, 300, 400, 600, 1200 };

// The range is set before the value, which would otherwise be cut to the spin box's default
// limits. Without a value the middle is shown, such as -25 for a range of -100 to 50, and
// settings() then returns that number.
QDoubleSpinBox *makeSpin(QWidget *parent, const char *name, double min, double max, const std::optional<double> &value)
{
    auto *spin = new QDoubleSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(min, max);
    spin->setDecimals(0);
    spin->setValue(value ? *value : (min + max) / 2);
    return spin;
}

} // namespace

TwainSourceSettingsDialog::TwainSourceSettingsDialog(const TwainIdentity &source, const ScanDeviceOptions &options,
    const ScanSettings &settings, QWidget *parent, ScanPreviewer *previewer)
    : QDialog(parent)
    , m_initial(settings)
    , m_previewer(previewer)
{
    setObjectName(QStringLiteral("TwainSourceSettingsDialog"));
    setWindowTitle(QStringLiteral("Paramètres de numérisation"));
    setFont(GetUIFont());

    TE_SOURCE = new QLabel(source.displayName(), this);
    TE_SOURCE->setObjectName(QStringLiteral("TE_SOURCE"));
    QFont bold = TE_SOURCE->font();
    bold.setBold(true);
    TE_SOURCE->setFont(bold);

    auto *form = new QFormLayout;

    CB_MODE = new QComboBox(this);
    CB_MODE->setObjectName(QStringLiteral("CB_MODE"));
    // A device that lists no mode gets the current one as its only entry, and the box is disabled
    // since there is nothing to choose.
    QList<ScanColorMode> modes = options.colorModes;
    if (modes.isEmpty())
        modes << settings.colorMode;
    for (ScanColorMode m : modes)
        CB_MODE->addItem(colorModeLabel(m), int(m));
    // findData() gives -1 for a mode the device does not offer; the first entry is taken then.
    CB_MODE->setCurrentIndex(std::max(0, CB_MODE->findData(int(settings.colorMode))));
    CB_MODE->setEnabled(modes.size() > 1);
    form->addRow(QStringLiteral("Mode :"), CB_MODE);

    CB_RESOLUTION = new QComboBox(this);
    CB_RESOLUTION->setObjectName(QStringLiteral("CB_RESOLUTION"));
    // A device's own list is used as it stands. Otherwise the common values within its range are
    // offered: 100 to 600 gives 100, 150, 200, 300, 400 and 600. A maximum of 0 or less sets no
    // limit.
    QList<double> values = options.resolutions;
    if (values.isEmpty()) {
        for (double r : CommonResolutions)
            if (options.resolutionMax <= 0 || (r >= options.resolutionMin && r <= options.resolutionMax))
                values << r;
        // The current resolution is added if missing, 240 for instance, so that opening and
        // accepting the dialog does not alter it; sorting puts it between 200 and 300.
        if (!values.contains(settings.resolution))
            values << settings.resolution;
        std::sort(values.begin(), values.end());
    }
    for (double r : values)
        CB_RESOLUTION->addItem(QStringLiteral("%1 ppp").arg(r), r);
    // Picks the nearest entry when the exact one is not offered. On a tie the earlier stays, as
    // the comparison is strict: 250 between 200 and 300 selects 200.
    int best = 0;
    for (int i = 0; i < CB_RESOLUTION->count(); ++i)
        if (std::abs(CB_RESOLUTION->itemData(i).toDouble() - settings.resolution)
            < std::abs(CB_RESOLUTION->itemData(best).toDouble() - settings.resolution))
            best = i;
    CB_RESOLUTION->setCurrentIndex(best);
    form->addRow(QStringLiteral("Résolution :"), CB_RESOLUTION);

    // With a single paper source there is no box, and the source in the initial settings stays.
    if (options.paperSources.size() > 1) {
        CB_SOURCE = new QComboBox(this);
        CB_SOURCE->setObjectName(QStringLiteral("CB_SOURCE"));
        for (ScanPaperSource p : options.paperSources)
            CB_SOURCE->addItem(paperSourceLabel(p), int(p));
        CB_SOURCE->setCurrentIndex(std::max(0, CB_SOURCE->findData(int(settings.paperSource))));
        form->addRow(QStringLiteral("Source du document :"), CB_SOURCE);
    }

    CB_AREA = new QComboBox(this);
    CB_AREA->setObjectName(QStringLiteral("CB_AREA"));
    // The empty rectangle stands for the whole surface, and this entry must stay first: showArea()
    // selects it as index 0.
    CB_AREA->addItem(QStringLiteral("Surface entière"), QRectF());
    // -1 means that a given area has not yet been matched to an entry.
    int areaIndex = settings.areaMm.isEmpty() ? 0 : -1;
    for (const ScanPageSize &size : standardPageSizes()) {
        const QRectF rect(0, 0, size.widthMm, size.heightMm);
        // Half a millimetre of tolerance keeps sizes that a slightly short glass would exclude:
        // 210 wide still fits a 209.9 glass, 216 does not. Without a known maximum, no size is
        // dropped.
        if (!options.maxAreaMm.isEmpty()
            && (size.widthMm > options.maxAreaMm.width() + 0.5 || size.heightMm > options.maxAreaMm.height() + 0.5))
            continue;
        CB_AREA->addItem(QStringLiteral("%1 (%2 × %3 mm)").arg(size.name).arg(size.widthMm).arg(size.heightMm), rect);
        // The area must also start at the origin; a standard size placed 10 mm in is treated as a
        // custom area, so its position is not lost.
        if (areaIndex < 0 && std::abs(settings.areaMm.left()) < 0.5 && std::abs(settings.areaMm.top()) < 0.5
            && std::abs(settings.areaMm.width() - size.widthMm) < 0.5
            && std::abs(settings.areaMm.height() - size.heightMm) < 0.5)
            areaIndex = CB_AREA->count() - 1;
    }
    // The label shows only the rounded size, while the entry's data holds the exact rectangle with
    // its position. showArea() finds this entry by the first word of its label, so the two texts
    // must agree.
    if (areaIndex < 0) {
        CB_AREA->addItem(QStringLiteral("Personnalisée (%1 × %2 mm)")
                             .arg(std::round(settings.areaMm.width()))
                             .arg(std::round(settings.areaMm.height())),
            settings.areaMm);
        areaIndex = CB_AREA->count() - 1;
    }
    CB_AREA->setCurrentIndex(areaIndex);
    form->addRow(QStringLiteral("Format :"), CB_AREA);

    if (options.hasBrightness) {
        EF_BRIGHTNESS
            = makeSpin(this, "EF_BRIGHTNESS", options.brightnessMin, options.brightnessMax, settings.brightness);
        form->addRow(QStringLiteral("Luminosité :"), EF_BRIGHTNESS);
    }
    if (options.hasContrast) {
        EF_CONTRAST = makeSpin(this, "EF_CONTRAST", options.contrastMin, options.contrastMax, settings.contrast);
        form->addRow(QStringLiteral("Contraste :"), EF_CONTRAST);
    }

    PB_SCAN = new QPushButton(QStringLiteral("Numériser"), this);
    PB_SCAN->setObjectName(QStringLiteral("PB_SCAN"));
    PB_SCAN->setDefault(true);
    PB_CANCEL = new QPushButton(QStringLiteral("Annuler"), this);
    PB_CANCEL->setObjectName(QStringLiteral("PB_CANCEL"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(PB_SCAN);
    buttons->addWidget(PB_CANCEL);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TE_SOURCE);
    if (m_previewer) {
        auto *columns = new QHBoxLayout;
        auto *left = new QVBoxLayout;
        left->addLayout(form);
        PB_PREVIEW = new QPushButton(QStringLiteral("Aperçu"), this);
        PB_PREVIEW->setObjectName(QStringLiteral("PB_PREVIEW"));
        PB_PREVIEW->setToolTip(QStringLiteral("Numériser toute la vitre en basse résolution pour choisir la zone"));
        PB_WHOLE_GLASS = new QPushButton(QStringLiteral("Toute la vitre"), this);
        PB_WHOLE_GLASS->setObjectName(QStringLiteral("PB_WHOLE_GLASS"));
        PB_WHOLE_GLASS->setToolTip(QStringLiteral("Numériser de nouveau la vitre entière"));
        TE_PREVIEW_HINT = new QLabel(this);
        TE_PREVIEW_HINT->setObjectName(QStringLiteral("TE_PREVIEW_HINT"));
        TE_PREVIEW_HINT->setWordWrap(true);
        auto *previewButtons = new QHBoxLayout;
        previewButtons->addWidget(PB_PREVIEW);
        previewButtons->addWidget(PB_WHOLE_GLASS);
        left->addLayout(previewButtons);
        left->addWidget(TE_PREVIEW_HINT);
        left->addStretch();
        OBJ_PREVIEW = new ScanPreviewArea(this);
        // The glass goes first because setArea() clips to it.
        OBJ_PREVIEW->setGlass(options.maxAreaMm);
        OBJ_PREVIEW->setArea(settings.areaMm);
        columns->addLayout(left, 1);
        columns->addWidget(OBJ_PREVIEW, 1);
        layout->addLayout(columns, 1);
        resize(620, 460);

        // Connected after the boxes have been filled and set, so building the form triggers none
        // of these handlers.
        connect(PB_PREVIEW, &QPushButton::clicked, this, &TwainSourceSettingsDialog::startPreview);
        connect(PB_WHOLE_GLASS, &QPushButton::clicked, this, [this] { showArea(QRectF()); });
        connect(OBJ_PREVIEW, &ScanPreviewArea::areaChanged, this, &TwainSourceSettingsDialog::showArea);
        // setArea() emits no areaChanged, so this does not come back through showArea().
        connect(CB_AREA, &QComboBox::currentIndexChanged, this,
            [this] { OBJ_PREVIEW->setArea(CB_AREA->currentData().toRectF()); });
        if (CB_SOURCE)
            connect(CB_SOURCE, &QComboBox::currentIndexChanged, this, &TwainSourceSettingsDialog::updatePreviewState);
        updatePreviewState();
    } else {
        layout->addLayout(form);
        layout->addStretch();
    }
    layout->addLayout(buttons);
    setMinimumWidth(340);

    connect(PB_SCAN, &QPushButton::clicked, this, &QDialog::accept);
    connect(PB_CANCEL, &QPushButton::clicked, this, &QDialog::reject);
}

// Needs the preview widgets, so it is called only when a previewer was given. The choice of a
// feeder comes first: it disables the glass and its hint replaces the others, even while a preview
// runs.
void TwainSourceSettingsDialog::updatePreviewState()
{
    const bool feeder = CB_SOURCE && ScanPaperSource(CB_SOURCE->currentData().toInt()) != ScanPaperSource::Flatbed;
    PB_PREVIEW->setEnabled(!feeder && !m_previewRunning);
    PB_WHOLE_GLASS->setEnabled(!feeder);
    OBJ_PREVIEW->setEnabled(!feeder);
    if (feeder)
        TE_PREVIEW_HINT->setText(
            QStringLiteral("Pas d'aperçu avec le chargeur : il n'y a pas de vitre. Choisissez la vitre pour cadrer."));
    else if (m_previewRunning)
        TE_PREVIEW_HINT->setText(QStringLiteral("Aperçu en cours..."));
    else if (OBJ_PREVIEW->hasPreview())
        TE_PREVIEW_HINT->setText(QStringLiteral("Tracez sur l'aperçu la zone à numériser."));
    else
        TE_PREVIEW_HINT->setText(QStringLiteral("« Aperçu » montre la vitre pour y tracer la zone à numériser."));
}

// Scans the glass in the chosen colour mode and receives the image through a callback. Scanning
// proper is disabled until then, so the dialog cannot be accepted by its button in the middle of a
// preview.
void TwainSourceSettingsDialog::startPreview()
{
    if (m_previewRunning)
        return;
    // Set before the request, so that even an answer given during the call finds the flag and
    // clears it.
    m_previewRunning = true;
    PB_SCAN->setEnabled(false);
    updatePreviewState();
    m_previewer->startPreview(ScanColorMode(CB_MODE->currentData().toInt()), this, [this](Result<QImage> image) {
        m_previewRunning = false;
        PB_SCAN->setEnabled(true);
        // On failure the former preview image, if there was one, stays.
        if (image)
            OBJ_PREVIEW->setPreview(*image);
        updatePreviewState();
        // Comes after updatePreviewState(), which would overwrite the text. A failure that is not
        // an error leaves the ordinary hint.
        if (!image && image.failure().isError())
            TE_PREVIEW_HINT->setText(QStringLiteral("L'aperçu n'a pas pu être numérisé."));
    });
}

// Brings the preview and the format list to the same area, after a drag or a click on the
// whole-glass button.
void TwainSourceSettingsDialog::showArea(const QRectF &areaMm)
{
    OBJ_PREVIEW->setArea(areaMm);
    // Read back instead of using the argument, because setArea() may clip it or turn it into none:
    // 209.5 × 296.5 on a 210 × 297 glass comes back empty and selects the whole surface.
    const QRectF area = OBJ_PREVIEW->area();
    if (area.isEmpty()) {
        CB_AREA->setCurrentIndex(0);
        return;
    }
    // The drawn area is the custom entry of the list, made or brought up to date.
    const QString text
        = QStringLiteral("Personnalisée (%1 × %2 mm)").arg(std::round(area.width())).arg(std::round(area.height()));
    int custom = -1;
    for (int i = 0; i < CB_AREA->count(); ++i)
        if (CB_AREA->itemText(i).startsWith(QLatin1String("Personnalisée")))
            custom = i;
    // Keeps the box from announcing changes that only repeat the area the preview already holds;
    // it lasts until the function returns.
    const QSignalBlocker quiet(CB_AREA);
    if (custom < 0) {
        CB_AREA->addItem(text, area);
        custom = CB_AREA->count() - 1;
    } else {
        // The one custom entry is reused, so repeated drawing does not lengthen the list. Text and
        // data change together, since settings() reads the data and the user sees the text.
        CB_AREA->setItemText(custom, text);
        CB_AREA->setItemData(custom, area);
    }
    CB_AREA->setCurrentIndex(custom);
}

// Starts from the initial settings, so fields without a control pass through unchanged. The area
// is empty for the whole surface, whether it was chosen in the list or by the button.
ScanSettings TwainSourceSettingsDialog::settings() const
{
    ScanSettings s = m_initial;
    s.colorMode = ScanColorMode(CB_MODE->currentData().toInt());
    s.resolution = CB_RESOLUTION->currentData().toDouble();
    if (CB_SOURCE)
        s.paperSource = ScanPaperSource(CB_SOURCE->currentData().toInt());
    s.areaMm = CB_AREA->currentData().toRectF();
    if (EF_BRIGHTNESS)
        s.brightness = EF_BRIGHTNESS->value();
    if (EF_CONTRAST)
        s.contrast = EF_CONTRAST->value();
    return s;
}
