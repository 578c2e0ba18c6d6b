#include "pdf_page_converter.h"

#include "convert_prompts.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace vlcnv {
namespace {

const QString kSuccessText = QStringLiteral("Conversion réussie");

// Shows the busy cursor while it lives (when the process has a GUI).
class BusyCursor
{
public:
    BusyCursor()
    {
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
            m_active = true;
        }
    }
    ~BusyCursor()
    {
        if (m_active)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    bool m_active = false;
};

QString loadErrorText(QPdfDocument::Error error)
{
    switch (error) {
    case QPdfDocument::Error::FileNotFound:
        return QStringLiteral("Impossible d'ouvrir le fichier PDF");
    case QPdfDocument::Error::InvalidFileFormat:
        return QStringLiteral("Le fichier n'est pas un document PDF valide ou il est endommagé");
    case QPdfDocument::Error::IncorrectPassword:
        return QStringLiteral("Le document PDF est protégé par un mot de passe");
    case QPdfDocument::Error::UnsupportedSecurityScheme:
        return QStringLiteral("Le mode de protection du document PDF n'est pas pris en charge");
    default:
        return QStringLiteral("Erreur inconnue au chargement du document PDF");
    }
}

// Page number typed in the prompt: its integer value, 0 when it is not an integer.
int typedPageNumber(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

struct Failure {
    QString text;
};

VlcnvBitmap *renderPage(QPdfDocument &document, int pageNo)
{
    const int index = pageNo - 1;
    const QSizeF points = index >= 0 ? document.pagePointSize(index) : QSizeF();
    if (index < 0 || !points.isValid())
        throw Failure { QStringLiteral("Numéro de page invalide (%1)").arg(pageNo) };

    const double w = std::round(points.width() * kRenderDpi / 72.0);
    const double h = std::round(points.height() * kRenderDpi / 72.0);
    if (!(w >= 1.0 && h >= 1.0))
        throw Failure { QStringLiteral("La page %1 n'a pas de surface à convertir").arg(pageNo) };
    const double bytes = double(sizeof(VlcnvBitmap)) + w * h * 4.0;
    if (bytes > double(kMaxBitmapBytes))
        throw Failure { QStringLiteral("La page %1 est trop grande pour être convertie (%2 x %3 pixels)")
                            .arg(pageNo)
                            .arg(qint64(w))
                            .arg(qint64(h)) };

    const int width = int(w);
    const int height = int(h);
    const qsizetype bytesPerLine = qsizetype(width) * 4;
    auto *block = static_cast<VlcnvBitmap *>(std::malloc(sizeof(VlcnvBitmap) + size_t(bytesPerLine) * size_t(height)));
    if (!block)
        throw std::bad_alloc();
    block->width = width;
    block->height = height;
    block->bytesPerLine = int32_t(bytesPerLine);
    block->format = VLCNV_FORMAT_RGB32;

    try {
        const QImage rendered = document.render(index, QSize(width, height));
        if (rendered.isNull() || rendered.size() != QSize(width, height))
            throw Failure { QStringLiteral("Le rendu de la page %1 a échoué").arg(pageNo) };

        // The engine leaves the paper transparent: lay the page on white paper.
        QImage paper(VlcnvBitmapPixels(block), width, height, bytesPerLine, QImage::Format_RGB32);
        paper.fill(Qt::white);
        QPainter painter(&paper);
        painter.drawImage(0, 0, rendered);
        painter.end();
    } catch (...) {
        std::free(block);
        throw;
    }
    return block;
}

} // namespace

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

bool copyUtf8(const QString &text, char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return false;
    const QByteArray bytes = text.toUtf8();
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
    if (!info.isFile()) {
        outcome.code = VLCNV_ERROR;
        outcome.message = QStringLiteral("Fichier PDF inexistant");
        return outcome;
    }

    try {
        const QString fullName = info.absoluteFilePath();
        if (QFile::encodeName(fullName).size() > VLCNV_FILENAME_SIZE - 1)
            throw Failure {
                QStringLiteral("Le nom complet du fichier dépasse %1 octets").arg(VLCNV_FILENAME_SIZE - 1)
            };

        QPdfDocument document;
        int pageCount = 0;
        {
            BusyCursor busy;
            const QPdfDocument::Error error = document.load(fullName);
            if (error != QPdfDocument::Error::None)
                throw Failure { loadErrorText(error) };
            pageCount = document.pageCount();
        }

        int pageNo = pageNoIn;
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
        VlcnvBitmap *bitmap = renderPage(document, pageNo);
        document.close();
        outcome.code = VLCNV_OK;
        outcome.fileName = fullName;
        outcome.pageNo = pageNo;
        outcome.bitmap = bitmap;
    } catch (const Failure &failure) {
        outcome.code = VLCNV_ERROR;
        outcome.message = failure.text;
    } catch (const std::bad_alloc &) {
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
