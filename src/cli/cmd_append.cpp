/*
 * Adds one image to the end of an existing PDF. run() takes the PDF first and the image second,
 * reads the image into memory and hands it to AppendImageToPdfFile(). Wrong arguments give
 * CliRefused, while a failure to read or append gives CliError.
 */
#include "cli/cli_command.h"
#include "cli/cli_support.h"

#include "core/pdf/pdf_graphic.h"

namespace {

int run(const QStringList &args)
{
    const cli::Arguments a = cli::parse(args, false);
    if (!a.error.isEmpty())
        return cli::fail(CliRefused, a.error);
    if (a.positional.size() != 2)
        return cli::fail(CliRefused, QStringLiteral("append attend un fichier PDF et une image."));
    TDibGraphic image;
    QString error;
    // The image is read before the PDF is touched, so an unreadable image ends the command with
    // the document unchanged.
    if (!cli::readImage(a.positional[1], image, &error))
        return cli::fail(CliError, error);
    if (const Outcome appended = AppendImageToPdfFile(image, a.positional[0]); !appended)
        return cli::fail(CliError, appended.detail());
    cli::out(QStringLiteral("%1 : page ajoutée.").arg(a.positional[0]));
    return CliDone;
}

} // namespace

CliCommand appendCommand()
{
    return { QStringLiteral("append"), QStringLiteral("Ajoute une image comme dernière page d'un PDF existant"),
        QStringLiteral("Utilisation : vellumio-cli append FICHIER.pdf IMAGE\n\n"
                       "Ajoute l'image comme nouvelle dernière page du document. Les pages JPEG du document\n"
                       "sont reprises telles quelles ; le fichier n'est remplacé qu'une fois le nouveau\n"
                       "document complet, et reste intact en cas d'erreur."),
        run };
}
