/*
 * Lists the scanners, or scans pages and writes them to one PDF file, through the acquisition
 * service. CommandLineScanning is the side the service calls back: it answers from the parsed
 * options and keeps failures and notices, from which the commands choose their message and exit
 * code. cliScan() parses everything before it touches a scanner, then calls acquire() once and
 * getPage() for the following pages. Pages stay in memory until the end, so a scan that fails part
 * way writes no file.
 */
#include "cli/scan_cli.h"

#include "core/pdf/pdf_error.h"
#include "core/pdf/pdf_graphic.h"
#include "core/scanning/acquisition_service.h"
#include "core/scanning/sane_twain_component.h"

#include <QEventLoop>

#include <cstdio>
#include <memory>

namespace {

// Flushed after each line, so that a program reading through a pipe sees each page as it is
// scanned and not all of them at the end.
void out(const QString &line)
{
    // The temporary byte array lives until the end of the statement, so the pointer is valid
    // during the call. Keeping constData() in a variable for later use would leave it dangling.
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Hands its code back, so that a caller can print the reason and leave in one return statement.
// Standard output stays free for results.
int exitWith(int code, const QString &text)
{
    std::fputs((QStringLiteral("vellumio-cli : ") + text + QLatin1Char('\n')).toUtf8().constData(), stderr);
    return code;
}

// The command line's side of the acquisition service: the source's settings come from the
// arguments, nothing is asked, and a run reads the source's events in a local event loop.
// Failures are kept for the command to print.
class CommandLineScanning : public AcquisitionUserInterface
{
public:
    // Empty means that the option was not given; editSettings() then falls back to colour, the
    // device's first paper source and 300 dpi.
    std::optional<ScanColorMode> mode;
    std::optional<ScanPaperSource> source;
    std::optional<double> dpi;
    // Notices that are not failures. cliScan() shows them only when no page was obtained, and they
    // lead to exit code 1.
    QStringList messages;
    QString failure; // set when the command ends with exit code 2

    // Makes no choice: cliScan() finds the index of the source itself and passes it to acquire().
    int selectSource(const QList<TwainIdentity> &, int) override { return -1; }
    bool editSettings(const TwainIdentity &, const ScanDeviceOptions &options, ScanSettings &s) override
    {
        s.colorMode = mode.value_or(ScanColorMode::Color);
        // The value asked for goes through the device's options, so the scan may use another
        // resolution than the one given with --dpi.
        s.resolution = options.nearestResolution(dpi.value_or(300));
        // When the option is absent and the device lists no paper source, the value already in s
        // is left alone.
        if (source)
            s.paperSource = *source;
        else if (!options.paperSources.isEmpty())
            s.paperSource = options.paperSources.first();
        // A4, or the whole area of a smaller device.
        QRectF a4(0, 0, 210, 297);
        // A device of 216 x 356 mm gives 210 x 297; one of 148 x 210 gives its own 148 x 210, if
        // both areas start at the origin. An empty device area would make the intersection empty,
        // so A4 is used as it is.
        s.areaMm = options.maxAreaMm.isEmpty() ? a4 : a4.intersected(options.maxAreaMm);
        return true;
    }
    void sourceNotice(TwainNotice notice) override
    {
        switch (notice) {
        case TwainNotice::EmptyFeeder:
            messages << QStringLiteral("Chargeur vide ! Aucune feuille n'a été trouvée dans le chargeur de documents.\n"
                                       "Placez les feuilles dans le chargeur puis recommencez.");
            break;
        }
    }

    TwainMissingSourceAction missingSource(const QString &) override { return TwainMissingSourceAction::Abandon; }
    void reconnectSource() override { }
    bool keepMissingStoredSource(const QString &) override { return false; }
    // Only records the sentence; the command prints it and exits with code 2. A later problem
    // replaces an earlier one.
    void reportProblem(TwainProblem problem, const QString &detail) override
    {
        switch (problem) {
        case TwainProblem::LibraryNotLoaded:
            failure = QStringLiteral("bibliothèque de numérisation introuvable : %1").arg(detail);
            break;
        case TwainProblem::SourceManagerNotLoaded:
        case TwainProblem::AccessError:
            failure = QStringLiteral("liste des scanneurs illisible : %1").arg(detail);
            break;
        case TwainProblem::ScannerNotFound:
            failure = QStringLiteral("scanneur introuvable : %1").arg(detail);
            break;
        }
    }

    // Runs one whole acquisition and returns either all its pages or a failure. Where a reason is
    // known it is also put in the failure member, because that is what cliScan() reads.
    Result<TwainPageList> runAcquisition(
        TwainComponent &component, const ScanSource &source, TwainTransferMode, bool) override
    {
        if (const Outcome loaded = component.loadSource(source.index); !loaded) {
            failure = QStringLiteral("connexion au scanneur impossible : %1").arg(loaded.detail());
            return fail(FailureKind::DeviceError, loaded.detail());
        }
        TwainPageList pages;
        QStringList problems;
        // The loop is also the context object of the connections below. It is destroyed before the
        // lists declared above it, on early returns too, which cuts the connections: no handler
        // can run later with references to dead variables.
        QEventLoop loop;
        QObject::connect(&component, &TwainComponent::imageAcquired, &loop, [&](int, const QImage &image) {
            // Dots per metre to dots per inch: 11811 x 0.0254 is 299.9994, rounded to 300. The
            // bounds keep the value within 16 bits and turn a missing resolution of 0 into 1.
            const quint16 x = quint16(qBound(1, qRound(image.dotsPerMeterX() * 0.0254), 65535));
            const quint16 y = quint16(qBound(1, qRound(image.dotsPerMeterY() * 0.0254), 65535));
            // The name is made before the page is added, so the first one is "1"; the line printed
            // next counts after the addition and shows the same number.
            pages << qMakePair(QString::number(pages.size() + 1), TDibGraphic::fromImage(image, x, y));
            out(QStringLiteral("Page %1 numérisée (%2 × %3 pixels).")
                    .arg(pages.size())
                    .arg(image.width())
                    .arg(image.height()));
        });
        // Cancellation and errors are only noted here. The loop goes on until the source is
        // disabled.
        QObject::connect(&component, &TwainComponent::acquireCancel, &loop,
            [&] { problems << QStringLiteral("numérisation interrompue par le scanneur"); });
        QObject::connect(&component, &TwainComponent::acquireError, &loop, [&](int, int code, int more) {
            if (more == int(ScanDeviceStatus::LinkLost))
                problems
                    << QStringLiteral("la liaison avec le scanner a été perdue après %1 page(s)").arg(pages.size());
            else if (more == int(ScanDeviceStatus::Busy))
                problems << QStringLiteral("le scanner est occupé par une autre tâche ; réessayez dans un instant");
            else
                problems << QStringLiteral("erreur du scanneur %1-%2").arg(code).arg(more);
        });
        // The only signal that ends the loop. Like the others it is connected before the source is
        // enabled, so that no event from the start of the scan is missed.
        QObject::connect(&component, &TwainComponent::sourceDisable, &loop, &QEventLoop::quit);
        // An exception is turned into a failure here, with its text kept for the user, and the
        // event loop is not entered.
        try {
            component.enableSource(true);
        } catch (const std::exception &e) {
            failure = QStringLiteral("accès au scanneur impossible : %1").arg(QString::fromUtf8(e.what()));
            return fail(FailureKind::DeviceError, QString::fromUtf8(e.what()));
        }
        loop.exec();
        component.disableSource();
        // One problem voids the whole run: if the link is lost after five pages, those five are
        // dropped and the message says that no file was written.
        if (!problems.isEmpty()) {
            failure = problems.join(QStringLiteral(" ; ")) + QStringLiteral(" ; aucun fichier écrit.");
            return fail(FailureKind::DeviceError, problems.join(QStringLiteral(" ; ")));
        }
        // No page and no problem, as with an empty feeder: failure stays empty, so cliScan() ends
        // with code 1 and not 2.
        if (pages.isEmpty())
            return fail(FailureKind::Refused);
        return pages;
    }
};

} // namespace

int cliDevices(const QStringList &args)
{
    if (!args.isEmpty())
        return exitWith(1, QStringLiteral("devices n'attend aucun argument."));
    // Declared before the service that reports to it, so that it is destroyed after the service.
    CommandLineScanning answers;
    AcquisitionService service(std::make_unique<SaneTwainComponent>(), answers);
    if (!service.checkReady())
        return exitWith(2, answers.failure);
    const TwainComponent &component = *service.Component();
    const int count = component.sourceCount();
    // Finding no scanner is a valid answer to a listing, hence code 0; the same situation ends
    // cliScan() with code 2.
    if (count == 0) {
        out(QStringLiteral("Aucun scanneur n'a été trouvé."));
        return 0;
    }
    QList<TwainIdentity> sources;
    for (int i = 0; i < count; ++i)
        sources << component.source(i);
    // Worked out from the complete list, because whether a name is distinct depends on the others.
    const QStringList names = distinctSourceNames(sources);
    for (int i = 0; i < count; ++i) {
        const TwainIdentity &id = sources[i];
        // Both forms start with the device name and a tab, so a script can cut the line there and
        // pass the first part to --device.
        if (id.isNetwork())
            out(QStringLiteral("%1\t%2").arg(id.deviceName, names[i]));
        else
            out(QStringLiteral("%1\t%2 (%3)").arg(id.deviceName, id.displayName(), id.productFamily.trimmed()));
    }
    return 0;
}

int cliScan(const QStringList &args)
{
    QString device, output;
    CommandLineScanning settings;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Takes the argument after the option and moves i past it, so that the loop does not read
        // it as an option. Returns false, leaving the variable unchanged, when the option comes
        // last.
        const auto value = [&](QString &into) {
            if (i + 1 >= args.size())
                return false;
            into = args[++i];
            return true;
        };
        QString v;
        if (a == QLatin1String("--device")) {
            if (!value(device))
                return exitWith(1, QStringLiteral("--device attend un nom de scanneur."));
        } else if (a == QLatin1String("-o")) {
            if (!value(output))
                return exitWith(1, QStringLiteral("-o attend un nom de fichier."));
        } else if (a == QLatin1String("--source")) {
            if (!value(v) || (v != QLatin1String("vitre") && v != QLatin1String("chargeur")))
                return exitWith(1, QStringLiteral("--source attend vitre ou chargeur."));
            settings.source = v == QLatin1String("vitre") ? ScanPaperSource::Flatbed : ScanPaperSource::Feeder;
        } else if (a == QLatin1String("--dpi")) {
            bool ok = false;
            // ok stays false when the value is missing, so a missing value, "abc" and "5" all end
            // in the same message. 10 and 4800 are themselves accepted.
            const int dpi = value(v) ? v.toInt(&ok) : 0;
            if (!ok || dpi < 10 || dpi > 4800)
                return exitWith(1, QStringLiteral("--dpi attend une résolution entre 10 et 4800."));
            settings.dpi = dpi;
        } else if (a == QLatin1String("--mode")) {
            if (!value(v))
                return exitWith(1, QStringLiteral("--mode attend couleur, gris ou nb."));
            if (v == QLatin1String("couleur"))
                settings.mode = ScanColorMode::Color;
            else if (v == QLatin1String("gris"))
                settings.mode = ScanColorMode::Gray;
            else if (v == QLatin1String("nb"))
                settings.mode = ScanColorMode::BlackWhite;
            else
                return exitWith(1, QStringLiteral("--mode attend couleur, gris ou nb."));
        } else {
            // There are no positional arguments: a file name without -o in front of it is refused
            // here.
            return exitWith(1, QStringLiteral("argument inconnu : %1").arg(a));
        }
    }
    if (output.isEmpty())
        return exitWith(1, QStringLiteral("scan attend -o SORTIE.pdf."));

    // The settings of the command line are not remembered as the source's last values.
    auto sane = std::make_unique<SaneTwainComponent>();
    // Has to come before the move below, after which this pointer is null.
    sane->setRememberSettings(false);
    AcquisitionService service(std::move(sane), settings);
    if (!service.checkReady())
        return exitWith(2, settings.failure);
    const TwainComponent &component = *service.Component();
    // Without --device the first scanner is taken; -1 means that none has been found yet.
    int index = component.sourceCount() > 0 && device.isEmpty() ? 0 : -1;
    // Stops at the first match. When two scanners share a model name, the earlier one is used, and
    // only the device name or a distinct display name reaches the other.
    for (int i = 0; index < 0 && i < component.sourceCount(); ++i) {
        const TwainIdentity id = component.source(i);
        if (id.deviceName == device || id.displayName() == device || id.productName == device)
            index = i;
    }
    if (index < 0)
        return exitWith(2,
            device.isEmpty() ? QStringLiteral("aucun scanneur n'a été trouvé.")
                             : QStringLiteral("scanneur introuvable : %1").arg(device));

    QList<TDibGraphic> pages;
    // After the first page is stored the list holds one, so getPage(1) asks for the next. A failed
    // result ends the loop without a message; the reason is looked up in settings.failure
    // afterwards.
    for (Result<AcquiredPage> page = service.acquire(ScanSource { index, QString() }, ttmMemory, false).firstPage; page;
         page = service.getPage(int(pages.size()))) {
        pages << page->page;
        // Leaves before asking for a page past the last one.
        if (!page->morePages)
            break;
    }
    // Tested before the page list, so that a failure is reported with code 2 even when some pages
    // had already arrived.
    if (!settings.failure.isEmpty())
        return exitWith(2, settings.failure);
    if (pages.isEmpty())
        return exitWith(1,
            settings.messages.isEmpty() ? QStringLiteral("aucune page n'a été numérisée.")
                                        : settings.messages.join(QLatin1Char(' ')));
    try {
        TPdfGraphic pdf;
        // The writer asks for pages by a number starting at 1, hence the index no - 1.
        pdf.MultiSaveToFile(output, int(pages.size()), [&](int no, bool &freeGraphic) {
            // The list owns the pages, so the writer must not free them. The pointers stay valid
            // because the list does not change while the file is being written.
            freeGraphic = false;
            return &pages[no - 1];
        });
    } catch (const EPdfError &e) {
        return exitWith(2, e.message());
    }
    out(QStringLiteral("%1 : %2 page(s) écrite(s).").arg(output).arg(pages.size()));
    return 0;
}
