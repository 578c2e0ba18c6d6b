/*
 * Writes a series of page images into one PDF, either as plain pages pulled one by one from a
 * source or as pages carrying their words. Both ways hand the PDF writer a callback and run it
 * inside runWriter, which turns whatever is thrown into an Outcome. A stop travels the same way:
 * the callback throws WriteStopped through the writer. In the searchable case the page jobs also
 * share one progress state, which adds up their percentages and remembers that a stop was asked.
 */
#include "core/output/page_assembly.h"

#include "core/common/clock.h"
#include "core/ocr/text_recognition.h"
#include "core/pdf/pdf_error.h"

#include <QFileInfo>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

// Thrown through the writer when the caller asks to stop.
struct WriteStopped {
};

// Runs a writer: done when it returns, Cancelled when the caller stopped it, otherwise the
// failure with the writer's reason. The PDF code's exceptions end here.
template <typename Write> Outcome runWriter(Write write)
{
    try {
        write();
        return Done {};
    } catch (const WriteStopped &) {
        return fail(FailureKind::Cancelled);
    } catch (const EPdfError &e) {
        return fail(FailureKind::WriteFailed, e.message());
    } catch (const std::bad_alloc &) {
        // Must stay ahead of std::exception, its base class, or running out of memory would be
        // reported as Internal.
        return fail(FailureKind::OutOfMemory, QStringLiteral("Mémoire insuffisante."));
    } catch (const std::exception &e) {
        return fail(FailureKind::Internal, QString::fromLocal8Bit(e.what()));
    }
}

} // namespace

TDibGraphic *TMyGetPageToConcatener::GetPage(int ImageNo, bool &FreeGraphic)
{
    // Page numbers start at 1, so 0 and anything past the list give null, with FreeGraphic left as
    // the caller set it.
    if (ImageNo < 1 || ImageNo > FPages.size())
        return nullptr;
    FreeGraphic = true;
    return new TDibGraphic(FPages[ImageNo - 1].second);
}

TGetGraphicMethod TMyGetPageToConcatener::method()
{
    return [this](int ImageNo, bool &FreeGraphic) { return GetPage(ImageNo, FreeGraphic); };
}

Outcome WritePagesToPdf(const QString &fileName, int count, const TGetGraphicMethod &source,
    const TPageStartedFn &onPage, const TPdfClock &clock)
{
    if (count < 1)
        return fail(FailureKind::Internal, QStringLiteral("Aucune page à enregistrer."));
    if (!source)
        return fail(FailureKind::Internal, QStringLiteral("Aucune source de pages."));
    return runWriter([&] {
        TPdfGraphic writer;
        if (clock)
            writer.setClock(clock);
        writer.MultiSaveToFile(fileName, count, [&](int ImageNo, bool &FreeGraphic) -> TDibGraphic * {
            // Asked before the source is called, so a page refused here is never fetched.
            if (onPage && !onPage(ImageNo))
                throw WriteStopped();
            return source(ImageNo, FreeGraphic);
        });
    });
}

Outcome WritePagesToPdf(
    const QString &fileName, const TConcatPageList &pages, const TPageStartedFn &onPage, const TPdfClock &clock)
{
    TMyGetPageToConcatener getter(pages);
    return WritePagesToPdf(fileName, int(pages.size()), getter.method(), onPage, clock);
}

Outcome WriteSearchablePdf(const QString &fileName, const QList<TSearchablePage> &pages,
    const std::function<bool(int percent)> &progress, const TPdfClock &clock)
{
    if (pages.isEmpty())
        return fail(FailureKind::Internal, QStringLiteral("Aucune page à enregistrer."));

    // Each page counts for 100 points: its recognition (or nothing, when its words are known).
    struct Progress {
        std::mutex mutex;
        std::vector<int> done;
        // Atomic because the page jobs read it without taking the mutex.
        std::atomic<bool> stopped { false };
    };
    auto state = std::make_shared<Progress>();
    state->done.assign(size_t(pages.size()), 0);
    const qsizetype count = pages.size();
    // Stores one page's percentage and reports the mean over all pages: with three pages at 100,
    // 50 and 0, 150 / 3 gives 50. The lock is held during the call to `progress`, which keeps the
    // calls one at a time, so the callback must not wait for another page to report. After a
    // refusal `progress` is not called again.
    const auto report = [state, progress, count](qsizetype index, int percent) {
        std::lock_guard lock(state->mutex);
        state->done[size_t(index)] = percent;
        int total = 0;
        for (int d : state->done)
            total += d;
        if (progress && !state->stopped && !progress(int(total / count)))
            state->stopped = true;
    };

    TOcrEngineKeeper engines;
    return runWriter([&] {
        const TPdfArchiveDescription description { QFileInfo(fileName).completeBaseName(),
            clock ? clock() : appClock().now() };
        pdfwriting::writeArchiveDocumentFile(
            fileName, int(count),
            [&](int no) -> TPdfPageJob {
                const qsizetype index = no - 1;
                // The job may run after the enclosing call has returned, so the index, the state
                // and `report` are captured by value. `pages` is held by reference and must
                // outlive the write.
                return [&pages, index, state, report]() {
                    const TSearchablePage &source = pages[index];
                    TPdfEncodedPage encoded = pdfpage::encodeSearchable(source.page);
                    if (source.words) {
                        encoded.words = *source.words;
                    } else {
                        // Recognition is capped at 99, so a page reaches 100 only once its words
                        // are stored.
                        Result<TRecognizedWords> words = RecognizeWords(
                            source.page, QStringLiteral("FRA"), [&](int p) { report(index, std::min(p, 99)); },
                            [state] { return state->stopped.load(); });
                        // Tested before the failure below, so that a stop ends as Cancelled and
                        // not as a page whose recognition failed.
                        if (words.cancelled() || state->stopped)
                            throw WriteStopped();
                        if (!words)
                            throw EPdfError(
                                QStringLiteral("La reconnaissance des caractères de la page %1 a échoué : %2")
                                    .arg(index + 1)
                                    .arg(words.detail()));
                        encoded.words = std::move(words).value();
                    }
                    report(index, 100);
                    // The report just above may itself have brought the refusal, and for a page
                    // with known words this is the job's only stop test.
                    if (state->stopped)
                        throw WriteStopped();
                    return encoded;
                };
            },
            description);
    });
}
