/*
 * Runs the acquisition service once, then hands its pages one by one to the callbacks in
 * ScanTargets or to the caller's list. ScanDocuments does the shared work and the three commands
 * wrap it with their own messages and follow-up. When cleaning is on, a ScanPagePipeline takes
 * pages during the run and returns them in the same order afterwards, so the loop must take
 * exactly one result per acquired page. The settings object supplies the source, transfer mode and
 * cleaning options, and receives the source index back after the run.
 */
#include "ui/scanning/scan_documents.h"

#include "core/cleanup/scan_page_cleaning.h"
#include "core/scanning/acquisition_service.h"
#include "core/settings/app_settings.h"
#include "ui/common/message_dialogs.h"

#include <QCoreApplication>
#include <QEvent>

#include <memory>

namespace {

// The refresh notice of the scanner panel (WM_USER + 101).
const QEvent::Type RefreshScannerEvent = QEvent::Type(QEvent::User + 101);

// The event is allocated with new because postEvent takes ownership of it; without an application
// object nothing is posted.
void refreshScanner(const ScanTargets &targets)
{
    if (targets.refreshScanner)
        targets.refreshScanner();
    else if (QCoreApplication::instance())
        QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(RefreshScannerEvent));
}

// Copies the options once, so a pipeline rebuilt after the run cleans by the same choices as the
// first one.
TScanCleanup scanCleanupOf(const AppSettings &general)
{
    TScanCleanup cleanup;
    cleanup.straighten = general.ScanStraighten();
    cleanup.trimBorders = general.ScanTrimBorders();
    cleanup.removeBlankPages = general.ScanRemoveBlankPages();
    cleanup.upright = general.ScanUprightPages();
    return cleanup;
}

} // namespace

// Pages come in two passes: acquire() runs to its end while the signal feeds the pipeline, then
// the loop walks the service's stored pages. The result is overwritten by each treated page, and
// stays 0 if blank removal left none to treat.
int ScanDocuments(AcquisitionService &service, const ScanTargets &targets, ScanMode mode, BlockPageList *pages)
{
    AppSettings *general = appSettings();
    if (!general) {
        ShowConditionFailed(QStringLiteral("ScanDocuments : objet de paramètres absent"));
        return 2;
    }
    // The pages are cleaned on a worker thread as the source delivers them, while it goes on. A
    // photocopy gives the sheets as they are.
    const TScanCleanup cleanup = scanCleanupOf(*general);
    // Stays null when no cleaning applies; the code below tests it to choose between cleaned and
    // raw pages.
    std::unique_ptr<ScanPagePipeline> pipeline;
    QMetaObject::Connection delivered;
    if (cleanup.any() && mode != vlscanPhotocopy) {
        pipeline = std::make_unique<ScanPagePipeline>(cleanup);
        // The lambda holds the local pipeline by reference, so the connection must not outlive
        // this function. Without a component nothing is submitted here, and the count check after
        // the run feeds the pages instead.
        if (service.Component())
            delivered = QObject::connect(service.Component(), &TwainComponent::imageAcquired,
                [&pipeline](int, const QImage &image) { pipeline->submit(image); });
    }
    const AcquisitionRun run = service.acquire(
        ScanSource { general->NumScanner(), QString() }, general->ScannerTransferMode(), general->ScanDebug());
    // Cut before the pipeline can be replaced or destroyed, since the lambda refers to it.
    QObject::disconnect(delivered);
    // Stored before the test for a first page, so the source used is remembered even when the run
    // gave no page.
    general->SetNumScanner(run.source.index);
    refreshScanner(targets);
    if (!run.firstPage)
        return 2;
    // The n-th cleaned result must belong to the n-th stored page. If 5 images were delivered but
    // the service holds 4, the results would slip against the pages, so a new pipeline starts over
    // with those 4.
    if (pipeline && pipeline->submitted() != service.pageCount()) {
        // The run kept other pages than those delivered: its own pages are cleaned.
        pipeline = std::make_unique<ScanPagePipeline>(cleanup);
        for (int i = 0; i < service.pageCount(); ++i)
            if (const Result<AcquiredPage> page = service.getPage(i))
                pipeline->submit(page->page);
    }

    // The first page comes with the run itself and is page 0 of the service, which is why
    // `acquired`, the index of the next page to fetch, starts at 1.
    TDibGraphic bitmap = run.firstPage->page;
    bool morePages = run.firstPage->morePages;
    int result = 0;
    int pageNumber = 1; // of the pages treated
    int acquired = 1;
    int removed = 0;
    // Of three pages with a blank second one, the first and third are treated with pageNumber 1
    // and 2, while `acquired` reaches 3 and `removed` 1.
    for (;;) {
        bool leftOut = false;
        if (pipeline) {
            // Called for blank pages too, to stay in step with the service's pages. If no cleaned
            // result comes, the page goes on as it was scanned.
            if (Result<TCleanedPage> cleaned = pipeline->takeNext()) {
                leftOut = cleaned->blank;
                // Must run before `bitmap` is replaced: what is kept is the page as scanned, not
                // its cleaned form.
                if (leftOut && targets.keepRemovedPage)
                    targets.keepRemovedPage(bitmap, QStringLiteral("(Page blanche retirée n° %1)").arg(removed + 1));
                bitmap = std::move(cleaned->page);
            }
        }
        if (leftOut) {
            ++removed;
            bitmap = TDibGraphic();
        } else {
            switch (mode) {
            case vlscanNewDocuments: {
                const QString title = QStringLiteral("(")
                    + QStringLiteral("Document non enregistré n° %1").arg(general->NumDocument()) + QStringLiteral(")");
                // The save hint is asked for only with the first page treated, even if blank pages
                // came before it. A missing callback counts as an error.
                result = targets.openBitmapDocument
                    ? targets.openBitmapDocument(title, bitmap, true, false, pageNumber == 1)
                    : int(xxresERROR);
                break;
            }
            case vlscanPhotocopy:
                result = targets.printBitmapDocument ? targets.printBitmapDocument(bitmap) : int(xxresERROR);
                break;
            case vlscanBlock:
                // Titles use the count of treated pages, so they have no gap where a blank page
                // was left out.
                if (pages)
                    pages->append(qMakePair(QStringLiteral("Page %1").arg(pageNumber), bitmap));
                bitmap = TDibGraphic();
                result = 0;
                break;
            }
            ++pageNumber;
        }
        if (!morePages)
            break;
        // Pages are fetched by position in the service, which counts the blank ones as well.
        const Result<AcquiredPage> next = service.getPage(acquired);
        if (!next)
            break; // not reached: morePages says the page is there
        bitmap = next->page;
        morePages = next->morePages;
        ++acquired;
    }
    if (removed > 0 && targets.showStatus)
        targets.showStatus(removedBlankPagesText(removed));
    return result;
}

void ScanNewDocumentsCommand(AcquisitionService &service, const ScanTargets &targets)
{
    if (targets.hideBalloon)
        targets.hideBalloon();
    ScanDocuments(service, targets, vlscanNewDocuments);
}

// The PDF is written only after a scan that returned 0; any other result ends the command without
// a message from here.
void ScanBlockToPdfCommand(AcquisitionService &service, const ScanTargets &targets)
{
    BlockPageList pages;
    if (ScanDocuments(service, targets, vlscanBlock, &pages) != 0 || !targets.concatenerBloc)
        return;
    QString fileName, message;
    // Cancelling and failing both stop here; the success message needs the file name that a
    // successful call fills in.
    if (targets.concatenerBloc(pages, fileName, message) != 0)
        return;
    ShowTaskMessage(tmkInformation, QStringLiteral("Numérisation réussie !"),
        QStringLiteral("La numérisation par bloc a été réalisée avec succès."), fileName);
    const AppSettings *general = appSettings();
    if (general && general->ConcatAutoOpen() && targets.openFileWithShell)
        targets.openFileWithShell(fileName);
}

// Only 1, a cancelled printer dialog, is told as a cancellation. Other non-zero results, including
// the 2 of an acquisition without pages, show the error message.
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
