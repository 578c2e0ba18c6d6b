#include "ui/scanning/scan_documents.h"

#include "core/scanning/acquisition_service.h"
#include "core/settings/app_settings.h"
#include "ui/common/message_dialogs.h"

#include <QCoreApplication>
#include <QEvent>

namespace {

// The refresh notice of the scanner panel (WM_USER + 101).
const QEvent::Type RefreshScannerEvent = QEvent::Type(QEvent::User + 101);

void refreshScanner(const ScanTargets &targets)
{
    if (targets.refreshScanner)
        targets.refreshScanner();
    else if (QCoreApplication::instance())
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(RefreshScannerEvent));
}

} // namespace

int ScanDocuments(AcquisitionService &service, const ScanTargets &targets, ScanMode mode, BlockPageList *pages)
{
    AppSettings *general = appSettings();
    if (!general) {
        ShowConditionFailed(QStringLiteral("ScanDocuments : objet de paramètres absent"));
        return 2;
    }
    const AcquisitionRun run = service.acquire(
        ScanSource { general->NumScanner(), QString() }, general->ScannerTransferMode(), general->ScanDebug());
    general->SetNumScanner(run.source.index);
    refreshScanner(targets);
    if (!run.firstPage)
        return 2;

    TDibGraphic bitmap = run.firstPage->page;
    bool morePages = run.firstPage->morePages;
    int result = 0;
    int pageNumber = 1;
    for (;;) {
        switch (mode) {
        case vlscanNewDocuments: {
            const QString title = QStringLiteral("(")
                + QStringLiteral("Document non enregistré n° %1").arg(general->NumDocument()) + QStringLiteral(")");
            result = targets.openBitmapDocument
                ? targets.openBitmapDocument(title, bitmap, true, false, pageNumber == 1)
                : int(xxresERROR);
            break;
        }
        case vlscanPhotocopy:
            result = targets.printBitmapDocument ? targets.printBitmapDocument(bitmap) : int(xxresERROR);
            break;
        case vlscanBlock:
            if (pages)
                pages->append(qMakePair(QStringLiteral("Page %1").arg(pageNumber), bitmap));
            bitmap = TDibGraphic();
            result = 0;
            break;
        }
        if (!morePages)
            break;
        const Result<AcquiredPage> next = service.getPage(pageNumber);
        if (!next)
            break; // not reached: morePages says the page is there
        bitmap = next->page;
        morePages = next->morePages;
        ++pageNumber;
    }
    return result;
}

void ScanNewDocumentsCommand(AcquisitionService &service, const ScanTargets &targets)
{
    if (targets.hideBalloon)
        targets.hideBalloon();
    ScanDocuments(service, targets, vlscanNewDocuments);
}

void ScanBlockToPdfCommand(AcquisitionService &service, const ScanTargets &targets)
{
    BlockPageList pages;
    if (ScanDocuments(service, targets, vlscanBlock, &pages) != 0 || !targets.concatenerBloc)
        return;
    QString fileName, message;
    if (targets.concatenerBloc(pages, fileName, message) != 0)
        return;
    ShowTaskMessage(tmkInformation, QStringLiteral("Numérisation réussie !"),
        QStringLiteral("La numérisation par bloc a été réalisée avec succès."), fileName);
    const AppSettings *general = appSettings();
    if (general && general->ConcatAutoOpen() && targets.openFileWithShell)
        targets.openFileWithShell(fileName);
}

void PhotocopyCommand(AcquisitionService &service, const ScanTargets &targets)
{
    if (targets.hideBalloon)
        targets.hideBalloon();
    const int result = ScanDocuments(service, targets, vlscanPhotocopy);
    if (result == 0)
        return;
    if (result == 1)
        ShowTaskMessage(tmkWarning, QStringLiteral("Photocopie annulée !"),
            QStringLiteral("La photocopie du document a été annulée par l'utilisateur."));
    else
        ShowTaskMessage(tmkError, QStringLiteral("Erreur durant la photocopie !"),
            QStringLiteral("Une erreur inattendue est survenue."));
}
