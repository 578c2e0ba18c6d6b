#include "app/app_wiring.h"
#include "app/platform/process_platform.h"
#include "app/window_shown_report.h"
#include "app_version.h"
#include "core/imaging/image_reader.h"
#include "core/ocr/engine_thread_limit.h"
#include "core/recovery/recovery_folder.h"
#include "core/scanning/acquisition_service.h"
#include "ui/app/main_window.h"
#include "ui/documents/document_recovery.h"
#include "ui/documents/document_workspace.h"
#ifdef VL_TEST_HOOKS
#include "app/test_automation.h"
#endif

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QTimer>
#include <QTranslator>

int main(int argc, char **argv)
{
    // The OCR engine reads its thread limit once, when the process starts: start again with it.
    RestartWithEngineThreadLimit(argv);

    QApplication app(argc, argv);
    // What the image libraries say goes to the log, not to the terminal.
    imagefile::routeImageLibraryMessagesToLog();
    QApplication::setApplicationName(QStringLiteral("Vellumio"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vellumio"));
    QApplication::setApplicationVersion(QStringLiteral(VL_APP_VERSION));
    QApplication::setOrganizationName(QStringLiteral("KYP"));
    QApplication::setDesktopFileName(QStringLiteral("fr.vellumio.Vellumio"));

    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));

    // Image files named on the command line (the desktop's "Ouvrir avec") open as documents.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Numérisation et traitement de documents"));
    const QCommandLineOption help(
        { QStringLiteral("h"), QStringLiteral("help") }, QStringLiteral("Afficher cette aide et quitter."));
    parser.addOption(help);
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("fichiers"),
        QStringLiteral("Images ou fichiers PDF à ouvrir comme documents."), QStringLiteral("[fichiers...]"));
    parser.process(app);
    if (parser.isSet(help))
        parser.showHelp(0);

    // The scanning service lives from before the main window to after it.
    std::unique_ptr<AcquisitionService> scanning = CreateScanningService();
    std::unique_ptr<DocumentWorkspace> documents = CreateDocumentWorkspace();
    // Copies of the unsaved documents for after a crash; gone at a normal end.
    std::unique_ptr<DocumentRecovery> recovery = CreateDocumentRecovery(*documents, RecoveryFolder::defaultRoot());
#ifdef VL_TEST_HOOKS
    auto automation = LoadTestAutomation();
#endif
    int code = 0;
    {
        MainWindow window(MakeMainWindowServices(*scanning, *documents, *recovery));
        CloseOnTerminationRequest(&window);
        ReportWhenShown(window);
        window.show();
        window.activateWindow();
        // Once the window shows: the documents of a run that died are offered back, then the files
        // named on the command line open.
        const QStringList files = parser.positionalArguments();
        QTimer::singleShot(0, &window, [&, files] {
            recovery->offerAbandoned(*documents);
            if (!files.isEmpty())
                OpenFilesFromCommandLine(*documents, files);
#ifdef VL_TEST_HOOKS
            if (automation)
                RunTestAutomation(*automation, window, *documents, *recovery);
#endif
        });
        code = app.exec();
    }
    // A folder that cannot go is offered again at the next start; nothing is lost.
    if (const Outcome finished = recovery->finish(); !finished)
        qWarning("%s", qPrintable(finished.detail()));
    scanning.reset();
    return code;
}
