// JPEG files through libjpeg-turbo's libjpeg interface, which lets the reader count the scans of
// a progressive file (a forged one can hold thousands, each a pass over the whole image), cap the
// decoder's memory, and keep what it could read of a file whose end is missing.

#include "core/imaging/image_reader.h"

#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>

namespace imagefile::detail {
namespace {

// Why onProgress() gave up; libjpeg has no error code for these two, so explain() reads them from
// here.
enum class Stop { None, TooManyScans, TooMuchWork };

// libjpeg hands its callbacks only a pointer to `pub`, which they cast back to the whole
// structure. `pub` must therefore stay the first member.
struct ErrorManager {
    jpeg_error_mgr pub {};
    std::jmp_buf jump {};
    int firstCode = 0;
    bool truncated = false;
    Stop stop = Stop::None;
};

// Found again from `pub` by the same cast as ErrorManager, so `pub` stays first here too. The
// limits are copied in because the callback has no other way to reach them.
struct Progress {
    jpeg_progress_mgr pub {};
    int maxScans = 0;
    qint64 maxScanPixels = 0;
};

// Replaces libjpeg's default handler, which would end the process. The code is kept for explain(),
// which picks the failure kind from it.
void onError(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    char text[JMSG_LENGTH_MAX] = {};
    cinfo->err->format_message(cinfo, text);
    logLibraryMessage(QStringLiteral("libjpeg"), QString::fromUtf8(text));
    if (!err->firstCode)
        err->firstCode = cinfo->err->msg_code;
    // libjpeg requires that this handler never return. The temporaries of the log line are already
    // destroyed, so the jump skips no destructor here.
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return; // trace messages
    // Truncation is noted before the warning count is looked at, so it is caught even when other
    // warnings came first.
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    if (cinfo->err->msg_code == JWRN_JPEG_EOF)
        err->truncated = true;
    // Log each kind of warning once: a damaged file can raise thousands.
    if (cinfo->err->num_warnings++ == 0) {
        char text[JMSG_LENGTH_MAX] = {};
        cinfo->err->format_message(cinfo, text);
        logLibraryMessage(QStringLiteral("libjpeg"), QString::fromUtf8(text));
    }
}

// Called by libjpeg while it works through the data, which makes it the place to stop a file whose
// scans cost too much. The work is counted as scans times pixels: scan 5 of a 10000 x 10000 image
// counts as 500,000,000.
void onProgress(j_common_ptr cinfo)
{
    auto *progress = reinterpret_cast<Progress *>(cinfo->progress);
    auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (!cinfo->is_decompressor)
        return;
    const qint64 pixels = qint64(d->image_width) * d->image_height;
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    if (d->input_scan_number > progress->maxScans)
        err->stop = Stop::TooManyScans;
    else if (qint64(d->input_scan_number) * pixels > progress->maxScanPixels)
        err->stop = Stop::TooMuchWork;
    // Jumps to the same point as onError(), but leaves `firstCode` alone: the reason is in `stop`.
    if (err->stop != Stop::None)
        std::longjmp(err->jump, 1);
}

// Frees what libjpeg allocated on each way out of readJpeg(), including the return after a jump.
// `created` keeps the destructor off a structure that was never set up.
struct Decompressor {
    jpeg_decompress_struct cinfo {};
    bool created = false;
    ~Decompressor()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

Failure explain(const ErrorManager &err, const Limits &limits)
{
    // The stop reasons are tested first because they come without a libjpeg code; by code alone
    // they would fall through to the general "damaged" failure.
    if (err.stop == Stop::TooManyScans)
        return fail(FailureKind::TooLarge,
            QStringLiteral("Image JPEG refusée : elle compte plus de %1 passes de décodage, ce qu'aucune image "
                           "réelle ne demande (fichier piégé ou endommagé).")
                .arg(limits.maxJpegScans));
    if (err.stop == Stop::TooMuchWork)
        return fail(FailureKind::TooLarge,
            QStringLiteral("Image JPEG refusée : ses passes de décodage sur toute l'image demanderaient un travail "
                           "démesuré (fichier piégé ou endommagé)."));
    const QString tooMuchMemory = QStringLiteral("Image JPEG refusée : son décodage demanderait trop de mémoire.");
    switch (err.firstCode) {
    case JERR_OUT_OF_MEMORY:
        return fail(FailureKind::OutOfMemory, tooMuchMemory);
    // Past the decoder's memory limit, libjpeg asks for a backing store it does not have.
    case JERR_NO_BACKING_STORE:
    case JERR_TFILE_CREATE:
        return fail(FailureKind::TooLarge, tooMuchMemory);
    case JERR_NO_SOI:
        return fail(FailureKind::Damaged, QStringLiteral("Image JPEG illisible : ce n'est pas un fichier JPEG."));
    case JERR_INPUT_EMPTY:
    case JERR_INPUT_EOF:
        return fail(FailureKind::Damaged, QStringLiteral("Image JPEG illisible : le fichier est incomplet."));
    case JERR_CONVERSION_NOTIMPL:
    case JERR_BAD_J_COLORSPACE:
    case JERR_NOT_COMPILED:
    case JERR_ARITH_NOTIMPL:
        return fail(FailureKind::Unsupported,
            QStringLiteral("Image JPEG illisible : ce type de codage n'est pas pris en charge."));
    default:
        break;
    }
    return fail(FailureKind::Damaged, QStringLiteral("Image JPEG illisible : le fichier est endommagé."));
}

} // namespace

// Errors inside libjpeg come back to the setjmp() below as a jump, not as a return value. Objects
// with destructors are declared before that point, so that a jump does not skip their destruction
// and the normal return cleans them up.
Result<Page> readJpeg(const QByteArray &data, const Limits &limits)
{
    Decompressor d;
    ErrorManager err;
    Progress progress;
    Page page;
    std::vector<uchar> row;
    j_decompress_ptr cinfo = &d.cinfo;
    // jpeg_std_error() fills in the whole table, so the two handlers must be replaced after it.
    cinfo->err = jpeg_std_error(&err.pub);
    err.pub.error_exit = &onError;
    err.pub.emit_message = &onMessage;
    progress.pub.progress_monitor = &onProgress;
    progress.maxScans = limits.maxJpegScans;
    progress.maxScanPixels = limits.maxJpegScanPixels;
    // Set before the first libjpeg call that can fail, since onError() jumps here; the second
    // return, with 1, leads to explain().
    if (setjmp(err.jump))
        return explain(err, limits);
    // This clears the structure except for `err` and creates its memory manager, so `progress` and
    // the memory limit can only be set afterwards.
    jpeg_create_decompress(cinfo);
    d.created = true;
    cinfo->progress = &progress.pub;
    cinfo->mem->max_memory_to_use = long(limits.maxWorkBytes);
    jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char *>(data.constData()), (unsigned long)data.size());
    jpeg_save_markers(cinfo, JPEG_APP0 + 14, 16);
    jpeg_read_header(cinfo, TRUE);
    // The header gives the size, and the check comes before jpeg_start_decompress() takes working
    // memory for it.
    const qint64 pixels = qint64(cinfo->image_width) * cinfo->image_height;
    if (pixels > limits.maxPixels)
        return fail(FailureKind::TooLarge,
            QStringLiteral("Image JPEG refusée : ses dimensions (%1 x %2 pixels) dépassent la taille admise.")
                .arg(cinfo->image_width)
                .arg(cinfo->image_height));
    const bool grey = cinfo->num_components == 1;
    const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    // Must be chosen between reading the header and starting. libjpeg turns YCCK into CMYK but not
    // CMYK into RGB, so the last step is done in the loop below.
    cinfo->out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
    // For a file with several scans this already reads them all, so the scan limits mostly act
    // here.
    jpeg_start_decompress(cinfo);
    QImage &image = page.image;
    image = QImage(
        int(cinfo->output_width), int(cinfo->output_height), grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image.isNull())
        return fail(FailureKind::OutOfMemory, QStringLiteral("Image JPEG refusée : mémoire insuffisante."));
    if (cmyk)
        row.resize(size_t(cinfo->output_width) * 4);
    // CMYK files are written by Adobe's convention, inverted (255 - ink), as other readers assume.
    const bool inverted = true;
    while (cinfo->output_scanline < cinfo->output_height) {
        const int y = int(cinfo->output_scanline);
        // Grey and RGB rows are decoded straight into the page; CMYK rows, with four bytes a
        // pixel, go through `row` first.
        JSAMPROW target = cmyk ? row.data() : image.scanLine(y);
        if (jpeg_read_scanlines(cinfo, &target, 1) != 1)
            break;
        if (cmyk) {
            uchar *dst = image.scanLine(y);
            for (JDIMENSION x = 0; x < cinfo->output_width; ++x) {
                const uchar *s = row.data() + 4 * x;
                // Stored values count down from white, so colour and black multiply directly: 204
                // with a black value of 128 gives 204 * 128 / 255 = 102, and 255 with 255 stays
                // white.
                const unsigned white = inverted ? s[3] : 255u - s[3];
                for (int c = 0; c < 3; ++c) {
                    const unsigned paper = inverted ? s[c] : 255u - s[c];
                    dst[3 * x + c] = uchar(paper * white / 255);
                }
            }
        }
    }
    // Reads on to the end marker and can still raise the end-of-data warning, so `truncated` is
    // tested only after it.
    jpeg_finish_decompress(cinfo);
    if (cinfo->density_unit == 1 || cinfo->density_unit == 2) {
        // Unit 2 is dots per centimetre: 118 * 2.54 + 0.5 = 300.22, cut to 300.
        const double factor = cinfo->density_unit == 2 ? 2.54 : 1.0;
        page.xDotsPerInch = int(cinfo->X_density * factor + 0.5);
        page.yDotsPerInch = int(cinfo->Y_density * factor + 0.5);
    }
    if (err.truncated)
        page.warning = QStringLiteral("L'image est incomplète : la fin du fichier manque.");
    return page;
}

} // namespace imagefile::detail
