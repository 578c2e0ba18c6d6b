/*
 * Builds the program's long-lived services and ties them together with lambdas, so that the main
 * window, the scan commands and the document windows reach each other only through function
 * objects. The services are made before the main window exists; the lambdas that need it share one
 * link, which stays null until `Attach` fills it. A scan command runs on the acquisition service
 * and hands its pages to the workspace through the scan targets. The lambdas hold plain pointers
 * to the services, which therefore have to outlive the main window.
 */
#include "app/app_wiring.h"
#include "app_version.h"

#include "core/scanning/acquisition_service.h"
#include "core/scanning/sane_twain_component.h"
#include "core/settings/app_settings.h"
#include "core/update/update_check.h"
#include "ui/app/main_window.h"
#include "ui/common/app_events.h"
#include "ui/common/open_file_on_desktop.h"
#include "ui/documents/append_to_pdf_command.h"
#include "ui/documents/clipboard_copy.h"
#include "ui/documents/document_properties.h"
#include "ui/documents/document_recovery.h"
#include "ui/documents/document_window.h"
#include "ui/documents/document_workspace.h"
#include "ui/documents/export_document.h"
#include "ui/documents/image_formats.h"
#include "ui/documents/mail_document.h"
#include "ui/documents/open_with_dialog.h"
#include "ui/documents/print_document.h"
#include "ui/import/image_import.h"
#include "ui/ocr/document_ocr.h"
#include "ui/options/ocr_engine_check.h"
#include "ui/options/options_dialog.h"
#include "ui/options/update_announcer.h"
#include "ui/output/assemble_dialog.h"
#include "ui/output/block_assembly.h"
#include "ui/output/save_documents_dialog.h"
#include "ui/scanning/acquisition_user_interface.h"
#include "ui/scanning/scan_documents.h"
#include "ui/scanning/scanner_startup.h"
#include "ui/tools/frame_tools.h"

#include <QFileInfo>
#include <QTimer>

namespace {

// The main window once it is made, for the services made before it (null before and after).
using MainWindowLink = std::shared_ptr<QPointer<MainWindow>>;

// One update check announcing through the main window of `window`; `done(check)` runs when it
// ends, and the check goes with `context`.
void StartUpdateCheck(
    const MainWindowLink &window, bool manual, QObject *context, const std::function<void(const UpdateCheck &)> &done)
{
    // Without a main window or its settings, the check still runs with the built-in version and a
    // page address looked up from the settings key.
    TUpdateCheckSettings settings;
    if (AppSettings *general = *window ? (*window)->General() : nullptr) {
        settings = TUpdateCheckSettings::From(*general);
    } else {
        settings.appVersion = QStringLiteral(VL_APP_VERSION);
        settings.pageUrl = UpdatePageUrl(QStringLiteral("Software\\KYP\\Vellumio\\"));
    }
    // The check is given the announcer by reference, so the slot connected below captures the
    // shared pointer and keeps it alive until that connection goes. Each callback looks the window
    // up again when it runs, as the window may close while the check is under way.
    auto announcer = std::make_shared<ProgramUpdateAnnouncer>(
        [window](const QString &caption, const QString &text) {
            if (MainWindow *w = *window)
                w->ShowAlert(caption, text);
        },
        [window](const QString &text, bool autoReset) {
            if (MainWindow *w = *window)
                w->SetStatusText(text, autoReset);
        });
    auto *check = new UpdateCheck(std::move(settings), *announcer, context);
    // `done` gets a reference that is good only during the call: it has to copy out what it wants
    // to keep. The check is deleted later, not at once, because it is still emitting its signal
    // here.
    QObject::connect(check, &UpdateCheck::checked, check, [check, announcer, done](int, bool) {
        done(*check);
        check->deleteLater();
    });
    // Started after the connection is made, so that even a check that ends during this call
    // reaches `done`.
    check->CheckForUpdates(manual);
}

} // namespace

std::unique_ptr<AcquisitionService> CreateScanningService()
{
    // A static local, because the service is given the dialogs by reference: they have to last
    // longer than the service returned to the caller.
    static TwainQtUserInterface dialogs;
    return std::make_unique<AcquisitionService>(std::make_unique<SaneTwainComponent>(), dialogs);
}

std::unique_ptr<DocumentWorkspace> CreateDocumentWorkspace()
{
    auto workspace = std::make_unique<DocumentWorkspace>();
    DocumentWorkspace::Commands &commands = workspace->commands();
    AddExportCommands(commands);
    AddOcrCommands(commands);
    AddPrintCommands(commands);
    AddClipboardCommands(commands);
    AddPropertiesCommands(commands);
    AddOpenCommands(commands);
    AddMailCommands(commands);
    AddAppendToPdfCommands(commands);
    DocumentWorkspace *documents = workspace.get();
    // The command is stored inside the workspace it uses, so a plain pointer is enough and stays
    // good when the owning pointer moves to the caller. The top-level window around the document
    // window is passed on, not the document window itself.
    commands.saveBloc = [documents](DocumentWindow *window) { SaveDocumentsCommand(*documents, window->window()); };
    return workspace;
}

std::unique_ptr<DocumentRecovery> CreateDocumentRecovery(DocumentWorkspace &documents, const QString &root)
{
    auto recovery = std::make_unique<DocumentRecovery>(root);
    // The workspace gets a plain pointer only; ownership goes to the caller with the return value.
    documents.setRecovery(recovery.get());
    return recovery;
}

MainWindow::Services MakeMainWindowServices(
    AcquisitionService &scanning, DocumentWorkspace &documents, DocumentRecovery &recovery)
{
    MainWindow::Services h;
    DocumentWorkspace *workspace = &documents;
    // Every lambda below copies the shared pointer, not the window pointer in it, so one
    // assignment in `Attach` reaches them all. The inner QPointer turns null by itself when the
    // window is destroyed.
    const MainWindowLink window = std::make_shared<QPointer<MainWindow>>();
    // The recovery's problems show in the main window's alert.
    recovery.setProblemHandler([window](const QString &text) {
        if (MainWindow *w = *window)
            w->ShowAlert(QStringLiteral("Copie de secours"), text);
    });
    // The calendar, calculator and about box behind the dialogs' menu and shortcuts.
    InstallFrameTools();

    h.RegisterImageFormats = [] { RegisterImageFormats(); };

    // Scanning service.
    AcquisitionService *service = &scanning;
    h.TwainInit = [service] { return InitScanningService(*service, QStringLiteral(VL_APP_VERSION)) ? 1 : 0; };
    // The stored-scanner check, questions about a missing scanner included.
    h.TwainResolve = [service](int &index, QString &name) {
        // Both arguments go in as the stored scanner and come out as the one found. On failure
        // they are overwritten too, with the values of a default ScanSource, so the caller cannot
        // go on using the old ones.
        const Result<ScanSource> found = service->checkStoredScanner(ScanSource { index, name });
        const ScanSource source = found ? *found : ScanSource {};
        index = source.index;
        name = source.name;
        return found ? 1 : 0;
    };
    h.TwainSourceName = [service](int index) { return service->sourceName(index); };
    h.TwainSourceDetails = [service](int index) { return service->sourceDetails(index); };
    h.TwainSelect = [service](int &index) {
        // Three results: 1 with the index of the chosen source, -1 for a failure that counts as an
        // error, and 0 for any other failure. In both failure cases the index is set to -1.
        const Result<ScanSource> chosen = service->selectSource(ScanSource {}, true);
        index = chosen ? chosen->index : -1;
        return chosen ? 1 : (chosen.failure().isError() ? -1 : 0);
    };

    // What the scan commands hand their pages to.
    ScanTargets scan;
    scan.openBitmapDocument = [workspace](const QString &title, const TDibGraphic &bitmap, bool startHintTimer,
                                  bool printMode, bool showSaveHint) {
        return int(workspace->OpenBitmapDocument(title, bitmap, startHintTimer, printMode, showSaveHint));
    };
    scan.printBitmapDocument
        = [workspace](const TDibGraphic &bitmap) { return int(workspace->PrintBitmapDocument(bitmap)); };
    scan.openFileWithShell = [](const QString &file) { OpenFileOnDesktop(file); };
    scan.refreshScanner = [] { PostRefreshScanner(); };
    scan.concatenerBloc = [workspace](BlockPageList &pages, QString &fileName, QString &message) {
        return ConcatenerBlocOrOpenPages(pages, fileName, message, *workspace);
    };
    // The blank pages a scan leaves out stay in the recovery folder; their count shows in the status bar.
    DocumentRecovery *kept = &recovery;
    scan.keepRemovedPage
        = [kept](const TDibGraphic &page, const QString &title) { kept->keepRemovedPage(page, title); };
    scan.showStatus = [window](const QString &text) {
        if (MainWindow *w = *window)
            w->SetStatusText(text, true);
    };

    // Ribbon commands.
    h.ScanDocuments = [service, scan] { ScanNewDocumentsCommand(*service, scan); };
    // `scan` is captured by value, as the local ends with this function while the commands live on
    // in the returned services.
    h.ScanBlockToPdf = [service, scan] { ScanBlockToPdfCommand(*service, scan); };
    h.Photocopy = [service, scan] { PhotocopyCommand(*service, scan); };
    // The window is read from the link at the time of the command; read here, it would still be
    // null.
    h.Assemble = [workspace, window] { AssembleDocumentsCommand(*workspace, window->data()); };
    h.ImportImage = [workspace] { ImportImageCommand(*workspace); };
    h.ImportPdfPage = [workspace] { ImportPdfPageCommand(*workspace); };

    // Update check and options.
    h.CheckForUpdates = [window](bool manual, const std::function<void(bool)> &done) {
        // `done` is called even when no check can start, so that a caller waiting for the answer
        // gets one.
        if (!*window || !(*window)->General()) {
            done(false);
            return;
        }
        // The main window is the check's parent: closing the program during a check destroys the
        // check, and `done` is then not called.
        StartUpdateCheck(window, manual, *window, [done](const UpdateCheck &check) { done(check.Found()); });
    };
    h.ShowOptionsDialog = [window] {
        AppSettings *general = *window ? (*window)->General() : nullptr;
        if (!general)
            return;
        OptionsDialog::Services options;
        // The context comes from the caller here, so a check started from the dialog can end with
        // an object of the dialog's choosing and not with the main window.
        options.CheckForUpdates = [window](
                                      QObject *context, const std::function<void(int, bool, const QString &)> &done) {
            StartUpdateCheck(window, true, context, [done](const UpdateCheck &check) {
                // The error text goes along only when the fetch result is 2; otherwise the string
                // is null.
                done(check.CheckResult(), check.Found(), check.FetchResult() == 2 ? check.ErrorText() : QString());
            });
        };
        options.CheckOcr = [](const QString &language, QString &description, QString &error) {
            return CheckOcrEngine(language, description, error);
        };
        ShowOptionsDialog(*general, std::move(options), *window);
    };

    // Called with the finished main window. Until then the workspace has no area from here, and
    // the lambdas above skip their window calls.
    h.Attach = [workspace, window](MainWindow &made) {
        workspace->setArea(made.mdiArea());
        *window = &made;
    };
    return h;
}

void OpenFilesFromCommandLine(DocumentWorkspace &documents, const QStringList &files)
{
    // Names are made absolute against the current directory: started in /home/a, "scan.png"
    // becomes "/home/a/scan.png". Order and duplicates are kept.
    QStringList absolute;
    for (const QString &file : files)
        absolute << QFileInfo(file).absoluteFilePath();
    OpenStartupFiles(documents, absolute);
}
