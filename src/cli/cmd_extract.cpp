/*
 * Saves the image of one PDF page to a file. run() leaves the checks of the arguments and of the
 * output format to parsePdfPageArguments(), then counts the pages, loads the one asked for into a
 * TPdfGraphic and saves that object like any other image.
 */
#include "cli/cli_command.h"
#include "cli/cli_support.h"

#include "core/imaging/image_writer_registry.h"
#include "core/pdf/pdf_error.h"
#include "core/pdf/pdf_graphic.h"

#include <QFile>
#include <QFileInfo>

namespace {

int run(const QStringList &args)
{
    QString pdfName, output;
    int page = 0;
    // A non-zero code means the reason has already been reported; this test relies on CliDone
    // being 0.
    if (const int refused = cli::parsePdfPageArguments(args, QStringLiteral("extract"), pdfName, page, output))
        return refused;

    QFile file(pdfName);
    if (!file.open(QIODevice::ReadOnly))
        return cli::fail(
            CliError, QStringLiteral("impossible d'ouvrir le fichier « %1 » : %2").arg(pdfName, file.errorString()));
    TPdfGraphic pdf;
    try {
        const int count = pdf.GetImageCount(file);
        // The lower bound was checked with the arguments, so only the upper one is left: page 4 of
        // a document of 3 is refused, not treated as a read error.
        if (page > count)
            return cli::fail(
                CliRefused, QStringLiteral("la page %1 n'existe pas : le document en compte %2.").arg(page).arg(count));
        // Counting has read from the same file, so loading must start again from its beginning.
        file.seek(0);
        pdf.SingleLoadFromStream(file, page);
    } catch (const EPdfError &e) {
        return cli::fail(CliError, e.userMessage());
    }
    if (const Outcome saved = SaveImageToFile(pdf, output); !saved)
        return cli::fail(CliError, saved.detail());
    cli::out(QStringLiteral("%1 : page %2 (%3 x %4 pixels, %5 x %6 ppp) écrite.")
                 .arg(output)
                 .arg(page)
                 .arg(pdf.Width())
                 .arg(pdf.Height())
                 .arg(pdf.XDotsPerInch())
                 .arg(pdf.YDotsPerInch()));
    return CliDone;
}

} // namespace

CliCommand extractCommand()
{
    return { QStringLiteral("extract"), QStringLiteral("Enregistre l'image d'une page d'un PDF"),
        QStringLiteral("Utilisation : vellumio-cli extract FICHIER.pdf PAGE -o IMAGE\n\n"
                       "Lit la première image de la page PAGE (comptée à partir de 1) et l'enregistre dans le\n"
                       "format donné par l'extension de IMAGE (BMP, JPG, JPEG, PNG, TIF, TIFF ou PDF). La\n"
                       "résolution de l'image est déduite de la taille de la page."),
        run };
}
