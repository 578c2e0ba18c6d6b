#include "app/app_wiring.h"

#include "core/common/desktop_shell.h"
#include "ui/app/main_window.h"
#include "ui/common/app_events.h"
#include "ui/documents/document_workspace.h"
#include "ui/documents/image_formats.h"
#include "ui/documents/export_document.h"
#include "ui/import/image_import.h"
#include "ui/ocr/document_ocr.h"
#include "ui/tools/frame_tools.h"
#include "core/scanning/acquisition_service.h"
#include "core/scanning/sane_twain_component.h"
#include "ui/scanning/acquisition_user_interface.h"
#include "ui/scanning/scan_documents.h"
#include "ui/scanning/scanner_startup.h"

std::unique_ptr<AcquisitionService> CreateScanningService()
{
    static TwainQtUserInterface dialogs;
    return std::make_unique<AcquisitionService>(std::make_unique<SaneTwainComponent>(), dialogs);
}

std::unique_ptr<DocumentWorkspace> CreateDocumentWorkspace()
{
    DocumentWorkspace::Commands commands;
    AddExportCommands(commands);
    AddOcrCommands(commands);
    return std::make_unique<DocumentWorkspace>(std::move(commands));
}

TVL20W001::Services MakeMainWindowServices(AcquisitionService &scanning, DocumentWorkspace &documents)
{
    TVL20W001::Services h;
    DocumentWorkspace *workspace = &documents;
    // The calendar, calculator and about box behind the dialogs' menu and shortcuts.
    InstallFrameTools();

    h.RegisterImageFormats = [] { RegisterImageFormats(); };

    // Scanning service.
    AcquisitionService *service = &scanning;
    h.TwainInit = [service] { return InitScanningService(*service, QStringLiteral(VL_APP_VERSION)) ? 1 : 0; };
    // The stored-scanner check, questions about a missing scanner included.
    h.TwainResolve = [service](int &index, QString &name) { return service->CheckStoredScanner(index, name); };
    h.TwainSourceName = [service](int index) { return service->KYXXNTWAIN_SourceName(index); };
    h.TwainSourceDetails = [service](int index) { return service->KYXXNTWAIN_SourceDetails(index); };
    h.TwainSelect = [service](int &index) {
        index = -1;
        QString name;
        return service->KYXXNTWAIN_Select(index, name, true);
    };

    // What the scan commands hand their pages to.
    TVLScanTargets scan;
    scan.openBitmapDocument = [workspace](const QString &title, const TDibGraphic &bitmap, bool startHintTimer,
                                          bool printMode, bool showSaveHint) {
        return int(workspace->OpenBitmapDocument(title, bitmap, startHintTimer, printMode, showSaveHint));
    };
    scan.printBitmapDocument = [workspace](const TDibGraphic &bitmap) {
        return int(workspace->PrintBitmapDocument(bitmap));
    };
    scan.openFileWithShell = [](const QString &file) {
        QString error;
        OpenFileWithShell(file, QStringLiteral("open"), error);
    };
    scan.refreshScanner = [] { PostRefreshScanner(); };

    // Ribbon commands.
    h.ScanDocuments = [service, scan] { ScanNewDocumentsCommand(*service, scan); };
    // The block scan and the photocopy stay disabled until their PDF assembly and printing exist:
    // without them a scanned batch would be lost.
    h.ImportImage = [workspace] { ImportImageCommand(*workspace); };
    h.ImportPdfPage = [workspace] { ImportPdfPageCommand(*workspace); };

    h.Attach = [workspace](TVL20W001 &window) { workspace->setArea(window.mdiArea()); };
    return h;
}
