/*
 * Reads one image and saves it under another name, the extension of the output choosing the
 * format. run() fills the writer registry, checks the extension against it, and only then reads
 * the image and saves it.
 */
#include "cli/cli_command.h"
#include "cli/cli_support.h"

#include "core/imaging/image_writer_registry.h"

#include <QFileInfo>

namespace {

int run(const QStringList &args)
{
    const cli::Arguments a = cli::parse(args, true);
    if (!a.error.isEmpty())
        return cli::fail(CliRefused, a.error);
    if (a.positional.size() != 1 || a.output.isEmpty())
        return cli::fail(CliRefused, QStringLiteral("convert attend une image et -o SORTIE.EXT."));
    cli::registerWriters();
    const QString extension = QFileInfo(a.output).suffix();
    // Checked before the image is read, so an unsupported format is refused without decoding
    // anything. suffix() takes what follows the last dot: "page.v2.png" gives "png".
    if (!ImageWriterRegistry::isRegistered(extension))
        return cli::fail(CliRefused, unsupportedFormatMessage(extension));
    TDibGraphic image;
    QString error;
    if (!cli::readImage(a.positional[0], image, &error))
        return cli::fail(CliError, error);
    if (const Outcome saved = SaveImageToFile(image, a.output); !saved)
        return cli::fail(CliError, saved.detail());
    cli::out(QStringLiteral("%1 : image écrite.").arg(a.output));
    return CliDone;
}

} // namespace

CliCommand convertCommand()
{
    return { QStringLiteral("convert"), QStringLiteral("Enregistre une image dans un autre format"),
        QStringLiteral("Utilisation : vellumio-cli convert IMAGE -o SORTIE.EXT\n\n"
                       "Enregistre l'image avec l'écriture du format de l'extension de SORTIE : BMP, JPG,\n"
                       "JPEG, PNG, TIF, TIFF ou PDF (une page). La résolution de l'image est conservée."),
        run };
}
