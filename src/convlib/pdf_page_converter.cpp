/*
 * Turns one page of a PDF file into a bitmap held in a single malloc block. convertPdfPage()
 * settles the file name, opens the file in a RenderProcess, settles the page number and calls
 * renderPage(), which asks for the page size, allocates the block and has it filled. Errors on
 * that path are thrown and end as a code and a French message in the ConvertOutcome. Two helpers
 * copy text into fixed buffers without splitting a UTF-8 character.
 */
#include "pdf_page_converter.h"

#include "convert_prompts.h"
#include "render_process.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace vlcnv {
namespace {

const QString kSuccessText = QStringLiteral("Conversion réussie");

// Shows the busy cursor while it lives (when the process has a GUI). Called off the GUI
// thread, the cursor is changed there, in order.
class BusyCursor
{
public:
    BusyCursor()
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            onGuiThread([] { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); });
            // Remembers that a cursor was set, so the destructor restores one only in that case.
            m_active = true;
        }
    }
    ~BusyCursor()
    {
        if (m_active)
            onGuiThread([] { QGuiApplication::restoreOverrideCursor(); });
    }
    // A copy would restore the cursor a second time.
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    // Queued, not blocking: a worker does not wait for the GUI thread. Calls posted from one
    // thread to the same object arrive in order, so the restore follows its set.
    template <typename F> static void onGuiThread(F change)
    {
        QCoreApplication *app = QCoreApplication::instance();
        if (QThread::currentThread() == app->thread())
            change();
        else
            QMetaObject::invokeMethod(app, change, Qt::QueuedConnection);
    }
    bool m_active = false;
};

// Page number typed in the prompt: its integer value, 0 when it is not an integer.
int typedPageNumber(const QString &text)
{
    bool ok = false;
    // " 12 " gives 12, while "3a" and an empty text give 0, which convertPdfPage() refuses.
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// Thrown for errors that have a message ready for the user; convertPdfPage() catches it and copies
// the text.
struct Failure {
    QString text;
};

// The caller owns the returned block and releases it with free(). Every failure is thrown, so the
// result is not null.
VlcnvBitmap *renderPage(RenderProcess &renderer, int pageNo)
{
    QSizeF points;
    bool badPage = false;
    QString error;
    if (!renderer.pageSize(pageNo, points, badPage, error))
        throw Failure { badPage ? QStringLiteral("Numéro de page invalide (%1)").arg(pageNo) : error };

    // A point is 1/72 inch: at 144 dpi, a page 595 points wide would become 1190 pixels.
    const double w = std::round(points.width() * kRenderDpi / 72.0);
    const double h = std::round(points.height() * kRenderDpi / 72.0);
    // Written as a negated test so that a NaN size is refused too.
    if (!(w >= 1.0 && h >= 1.0))
        throw Failure { QStringLiteral("La page %1 n'a pas de surface à convertir").arg(pageNo) };
    // Worked out in double, where a huge page cannot wrap around to a small number, and checked
    // before the sizes are cast to int.
    const double bytes = double(sizeof(VlcnvBitmap)) + w * h * 4.0;
    if (bytes > double(kMaxBitmapBytes))
        throw Failure { QStringLiteral("La page %1 est trop grande pour être convertie (%2 x %3 pixels)")
                            .arg(pageNo)
                            .arg(qint64(w))
                            .arg(qint64(h)) };

    const int width = int(w);
    const int height = int(h);
    const qsizetype bytesPerLine = qsizetype(width) * 4;
    // Header and pixels share one block, so one free() releases both. At 1190 x 1684 pixels the
    // lines take 4760 bytes each, 8,015,840 in all.
    auto *block = static_cast<VlcnvBitmap *>(std::malloc(sizeof(VlcnvBitmap) + size_t(bytesPerLine) * size_t(height)));
    if (!block)
        throw std::bad_alloc();
    block->width = width;
    block->height = height;
    block->bytesPerLine = int32_t(bytesPerLine);
    block->format = VLCNV_FORMAT_RGB32;
    if (!renderer.render(width, height, VlcnvBitmapPixels(block), bytesPerLine, error)) {
        // Nothing else owns the block yet, so it must be freed before the throw.
        std::free(block);
        throw Failure { error };
    }
    return block;
}

} // namespace

// Gives the longest length within `maxBytes` that ends between characters. For "né" (6E C3 A9) and
// a limit of 2, byte 2 is a continuation byte, so the cut moves back to 1 and leaves "n".
qsizetype utf8CutLength(const QByteArray &bytes, qsizetype maxBytes)
{
    if (bytes.size() <= maxBytes)
        return bytes.size();
    qsizetype cut = maxBytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the split character.
    while (cut > 0 && (uchar(bytes.at(cut)) & 0xC0) == 0x80)
        --cut;
    return cut;
}

// True only if the whole text fitted. A cut text is still copied and terminated; with no buffer or
// size 0 nothing is written.
bool copyUtf8(const QString &text, char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return false;
    const QByteArray bytes = text.toUtf8();
    // One byte is kept for the terminator, so a size of 1 gives an empty string.
    const qsizetype length = utf8CutLength(bytes, qsizetype(size) - 1);
    std::memcpy(buffer, bytes.constData(), size_t(length));
    buffer[length] = '\0';
    return length == bytes.size();
}

ConvertOutcome convertPdfPage(const QString &fileNameIn, int pageNoIn)
{
    ConvertOutcome outcome;
    outcome.message = kSuccessText;

    QString fileName = fileNameIn;
    if (fileName.isEmpty()) {
        if (!convertPrompts().askPdfFileName(fileName) || fileName.isEmpty()) {
            outcome.code = VLCNV_CANCELLED;
            return outcome;
        }
    }

    const QFileInfo info(fileName);
    // Refuses folders as well as missing files.
    if (!info.isFile()) {
        outcome.code = VLCNV_ERROR;
        outcome.message = QStringLiteral("Fichier PDF inexistant");
        return outcome;
    }

    try {
        const QString fullName = info.absoluteFilePath();
        // Measured in encoded bytes, as an accented letter can take more than one; the last byte
        // is left for the terminator.
        if (QFile::encodeName(fullName).size() > VLCNV_FILENAME_SIZE - 1)
            throw Failure {
                QStringLiteral("Le nom complet du fichier dépasse %1 octets").arg(VLCNV_FILENAME_SIZE - 1)
            };

        // The engine runs in a helper process under a deadline and a memory cap.
        RenderProcess renderer;
        int pageCount = 0;
        {
            // This scope ends the busy cursor before the page prompt may appear.
            BusyCursor busy;
            QString error;
            if (!renderer.open(fullName, pageCount, error))
                throw Failure { error };
        }

        int pageNo = pageNoIn;
        // With a single page the requested number is ignored: 7 or -1 becomes 1. With no pages, 1
        // exceeds the count and is refused below.
        if (pageCount <= 1) {
            pageNo = 1;
        } else if (pageNo == -1) {
            QString typed;
            if (!convertPrompts().askPageNumber(pageCount, typed)) {
                outcome.code = VLCNV_CANCELLED;
                return outcome;
            }
            pageNo = typedPageNumber(typed);
        }

        if (pageNo == 0)
            throw Failure { QStringLiteral("Le numéro de page demandé n'est pas valide.") };
        if (pageNo > pageCount)
            throw Failure { QStringLiteral(
                "Vous avez demandé l'exportation de la page %1 alors que le document PDF ne comprend que %2 pages.")
                                .arg(pageNo)
                                .arg(pageCount) };

        BusyCursor busy;
        VlcnvBitmap *bitmap = renderPage(renderer, pageNo);
        // Filled in only after renderPage() has returned, so a bitmap is present only together
        // with VLCNV_OK. Its ownership passes on with the outcome.
        outcome.code = VLCNV_OK;
        outcome.fileName = fullName;
        outcome.pageNo = pageNo;
        outcome.bitmap = bitmap;
    } catch (const Failure &failure) {
        outcome.code = VLCNV_ERROR;
        outcome.message = failure.text;
    } catch (const std::bad_alloc &) {
        // Caught ahead of std::exception, its base class, which would otherwise take it and lose
        // this message.
        outcome.code = VLCNV_ERROR;
        outcome.message = QStringLiteral("Mémoire insuffisante pour convertir la page");
    } catch (const std::exception &e) {
        outcome.code = VLCNV_ERROR;
        outcome.message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        outcome.code = VLCNV_ERROR;
        outcome.message = QStringLiteral("Erreur inattendue durant la conversion");
    }
    return outcome;
}

} // namespace vlcnv
