/*
 * Describes a PDF: its version, its number of pages, and the image and size of each page. run()
 * gives TPDFParser a view of the file's bytes and prints what it finds. When the parser gives up
 * on the document, the same bytes go to qpdfappend::pageCount(), which supplies the number of
 * pages alone.
 */
#include "cli/cli_command.h"
#include "cli/cli_support.h"

#include "core/pdf/pdf_error.h"
#include "core/pdf/pdf_parser.h"
#include "core/pdf/qpdf_append.h"

#include <QFile>

namespace {

// Ten significant digits hide the rounding noise of a subtraction: 841.8900000000001 prints as
// 841.89, and 612.0 as 612.
QString number(double v)
{
    return QString::number(v, 'g', 10);
}

int run(const QStringList &args)
{
    const cli::Arguments a = cli::parse(args, false);
    if (!a.error.isEmpty())
        return cli::fail(CliRefused, a.error);
    if (a.positional.size() != 1)
        return cli::fail(CliRefused, QStringLiteral("info attend un fichier PDF."));
    QFile file(a.positional[0]);
    if (!file.open(QIODevice::ReadOnly))
        return cli::fail(CliError,
            QStringLiteral("impossible d'ouvrir le fichier « %1 » : %2").arg(a.positional[0], file.errorString()));
    const qint64 size = file.size();
    // An empty file cannot be mapped; it goes through readAll(), like a file whose mapping fails.
    uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
    const QByteArray read = mapped ? QByteArray() : file.readAll();
    // `data` owns nothing: it points into the mapping or into `read`, so `file` and `read` must
    // both outlive the parser and the fallback below.
    const QByteArrayView data = mapped ? QByteArrayView(mapped, size) : QByteArrayView(read);
    try {
        TPDFParser parser(data);
        // Parsing comes before the first line of output, so when it fails the fallback starts with
        // nothing printed.
        parser.parse();
        cli::out(QStringLiteral("Fichier : %1").arg(a.positional[0]));
        cli::out(QStringLiteral("Version PDF : %1").arg(QString::number(parser.version(), 'f', 1)));
        cli::out(QStringLiteral("Pages : %1").arg(parser.pages().size()));
        for (int i = 0; i < parser.pages().size(); ++i) {
            const TPDFPage &page = parser.pages()[i];
            const QString box
                = QStringLiteral("page %1 x %2 points").arg(number(page.x2 - page.x1), number(page.y2 - page.y1));
            // Caught page by page: an unreadable image costs only its own description, and the
            // page's size is still printed. The parser counts pages from 0, the output from 1.
            try {
                const TPDFPageImage image = parser.pageImage(i);
                cli::out(QStringLiteral("Page %1 : image %2 x %3 pixels, %4, %5 bits, filtre %6, %7")
                             .arg(i + 1)
                             .arg(image.width)
                             .arg(image.height)
                             .arg(image.colorSpace.isEmpty() ? QStringLiteral("(espace de couleurs absent)")
                                                             : QString::fromLatin1(image.colorSpace))
                             .arg(image.bitsPerComponent)
                             .arg(image.filter.isEmpty() ? QStringLiteral("aucun") : QString::fromLatin1(image.filter))
                             .arg(box));
            } catch (const EPdfError &e) {
                cli::out(QStringLiteral("Page %1 : image illisible (%2), %3").arg(i + 1).arg(e.message(), box));
            }
        }
    } catch (const EPdfError &e) {
        // Files of other programs (cross-reference streams, ...): the PDF library still counts
        // their pages.
        const Result<int> pages = qpdfappend::pageCount(data);
        // When the second count fails too, the parser's own error is the one reported. When it
        // succeeds, the command ends with CliDone although no image is described.
        if (!pages)
            return cli::fail(CliError, e.userMessage());
        cli::out(QStringLiteral("Fichier : %1").arg(a.positional[0]));
        cli::out(QStringLiteral("Pages : %1").arg(*pages));
        cli::out(QStringLiteral("Images des pages non décrites : %1").arg(e.userMessage()));
    }
    return CliDone;
}

} // namespace

CliCommand infoCommand()
{
    return { QStringLiteral("info"), QStringLiteral("Décrit les pages d'un document PDF"),
        QStringLiteral("Utilisation : vellumio-cli info FICHIER.pdf\n\n"
                       "Affiche le nombre de pages et, pour chaque page, la taille de son image en pixels,\n"
                       "son espace de couleurs, ses bits par composante, son filtre et la taille de la page\n"
                       "en points, tels que le lecteur de PDF les voit."),
        run };
}
