#include "app/app_wiring.h"
#include "app_version.h"

#include "core/common/desktop_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/app_events.h"
#include "ui/documents/document_operations.h"
#include "ui/documents/export_document.h"
#include "ui/import/image_import.h"
#include "ui/scanning/acquisition_service.h"
#include "ui/scanning/scan_documents.h"
#include "ui/scanning/scanner_startup.h"

void InstallApplicationWiring()
{
    TVL20W001::Hooks &h = TVL20W001::hooks();

    h.RegisterImageFormats = [] { RegisterImageFormats(); };

    // Scanning service.
    h.TwainInit = [] { return InitScanningService(QStringLiteral(VL_APP_VERSION)) ? 1 : 0; };
    h.TwainResolve = [](int &index, QString &name) {
        // After the first look, the user has been asked to plug the scanner back in: read the
        // list of sources again before looking once more.
        static bool firstLook = true;
        if (!firstLook)
            KYXXNTWAIN_Enumerate();
        firstLook = false;
        return KYXXNTWAIN_Resolve(index, name, false);
    };
    h.TwainSourceName = [](int index) { return KYXXNTWAIN_SourceName(index); };
    h.TwainSourceDetails = [](int index) { return KYXXNTWAIN_SourceDetails(index); };
    h.TwainSelect = [](int &index) {
        index = -1;
        QString name;
        return KYXXNTWAIN_Select(index, name, true);
    };

    // Ribbon commands.
    h.ScanDocuments = [] { ScanNewDocumentsCommand(); };
    h.ScanBlockToPdf = [] { ScanBlockToPdfCommand(); };
    h.Photocopy = [] { PhotocopyCommand(); };
    h.ImportImage = [] { ImportImageCommand(); };
    h.ImportPdfPage = [] { ImportPdfPageCommand(); };

    // What the scan commands hand their pages to.
    TVLScanHooks scan = ScanHooks();
    scan.openBitmapDocument = [](const QString &title, const TDibGraphic &bitmap, bool startHintTimer, bool printMode,
                                 bool showSaveHint) {
        return int(OpenBitmapDocument(title, bitmap, startHintTimer, printMode, showSaveHint));
    };
    scan.printBitmapDocument = [](const TDibGraphic &bitmap) { return int(PrintBitmapDocument(bitmap)); };
    scan.openFileWithShell = [](const QString &file) {
        QString error;
        OpenFileWithShell(file, QStringLiteral("open"), error);
    };
    scan.refreshScanner = [] { PostRefreshScanner(); };
    SetScanHooks(scan);

    // Export commands of the document windows.
    InstallExportCommands();
}

void AttachDocumentsTo(TVL20W001 &window)
{
    SetDocumentArea(window.mdiArea());
}
