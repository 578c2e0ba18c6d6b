/*
 * Draws one PDF page as an image at 120 dots per inch and saves it. run() checks the arguments,
 * calls the C library vlcnv, and has pageOf() copy the returned block into a TDibGraphic. The
 * block belongs to run(), which frees it as soon as the copy exists.
 */
#include "cli/cli_command.h"
#include "cli/cli_support.h"

#include "core/imaging/image_writer_registry.h"
#include "vlcnv.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The block is released with std::free(), so a plain unique_ptr, which uses delete, would not do.
struct FreeBlock {
    void operator()(void *p) const { std::free(p); }
};

// The library's block (RGB32 rows, top first, at 120 dots per inch) as a true-colour page, in one
// pass into one new buffer. Null when that buffer cannot be had.
TDibGraphic pageOf(VlcnvBitmap *header)
{
    TDibGraphic page(header->width, header->height, ifTrueColor, 120, 120);
    if (page.isNull())
        return page;
    QImage &pixels = page.mutableImage();
    const uchar *rows = VlcnvBitmapPixels(header);
    for (int y = 0; y < header->height; ++y) {
        // Rows are found through bytesPerLine, not the width, and the offset is computed in
        // qsizetype so that a large page does not overflow an int. With 4000 bytes per line, row 2
        // starts at byte 8000.
        const auto *in = reinterpret_cast<const QRgb *>(rows + qsizetype(y) * header->bytesPerLine);
        uchar *out = pixels.scanLine(y);
        for (int x = 0; x < header->width; ++x, out += 3) {
            out[0] = uchar(qRed(in[x]));
            out[1] = uchar(qGreen(in[x]));
            out[2] = uchar(qBlue(in[x]));
        }
    }
    return page;
}

int run(const QStringList &args)
{
    QString pdfName, output;
    int page = 0;
    if (const int refused = cli::parsePdfPageArguments(args, QStringLiteral("render"), pdfName, page, output))
        return refused;

    const QByteArray name = QFile::encodeName(QFileInfo(pdfName).absoluteFilePath());
    // One byte is kept for the terminating zero, which comes from the zero-filled array: a name of
    // VLCNV_FILENAME_SIZE - 1 bytes fits, one byte more is refused.
    if (name.size() >= VLCNV_FILENAME_SIZE)
        return cli::fail(CliRefused, QStringLiteral("nom de fichier trop long : %1").arg(pdfName));
    char fileName[VLCNV_FILENAME_SIZE] = {};
    std::memcpy(fileName, name.constData(), size_t(name.size()));
    char message[VLCNV_MESSAGE_SIZE] = {};
    int32_t pageNo = page;
    void *block = nullptr;
    const int code = VL00NPDF_ConvertPDF(fileName, &pageNo, &block, message);
    // Owned before the result is tested, so a block returned along with an error code is freed
    // too.
    std::unique_ptr<void, FreeBlock> owned(block);
    if (code != VLCNV_OK || !block)
        return cli::fail(code == VLCNV_CANCELLED ? CliRefused : CliError, QString::fromUtf8(message));

    const TDibGraphic image = pageOf(static_cast<VlcnvBitmap *>(block));
    // Released before saving, so that the page's pixels are not held twice while the file is
    // written.
    owned.reset();
    if (image.isNull())
        return cli::fail(CliError, QStringLiteral("mémoire insuffisante pour la page %1").arg(pageNo));

    QString error;
    if (const Outcome saved = SaveImageToFile(image, output); !saved)
        return cli::fail(CliError, saved.detail());
    cli::out(QStringLiteral("%1 : page %2 (%3 x %4 pixels, 120 ppp) écrite.")
                 .arg(output)
                 .arg(pageNo)
                 .arg(image.Width())
                 .arg(image.Height()));
    return CliDone;
}

} // namespace

CliCommand renderCommand()
{
    return { QStringLiteral("render"), QStringLiteral("Rend une page d'un PDF en image à 120 ppp"),
        QStringLiteral("Utilisation : vellumio-cli render FICHIER.pdf PAGE -o IMAGE\n\n"
                       "Rend la page PAGE (comptée à partir de 1) à 120 points par pouce, quel que soit son\n"
                       "contenu, et l'enregistre dans le format donné par l'extension de IMAGE (BMP, JPG,\n"
                       "JPEG, PNG, TIF, TIFF ou PDF). Aucune question n'est posée."),
        run };
}
