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
    const cli::Arguments a = cli::parse(args, true);
    if (!a.error.isEmpty())
        return cli::fail(CliRefused, a.error);
    if (a.positional.size() != 2 || a.output.isEmpty())
        return cli::fail(CliRefused, QStringLiteral("extract attend un fichier PDF, un numéro de page et -o IMAGE."));
    bool ok = false;
    const int page = a.positional[1].toInt(&ok);
    if (!ok || page < 1)
        return cli::fail(CliRefused, QStringLiteral("numéro de page incorrect : %1").arg(a.positional[1]));
    cli::registerWriters();
    const QString extension = QFileInfo(a.output).suffix();
    if (!ImageWriterRegistry::isRegistered(extension))
        return cli::fail(CliRefused, unsupportedFormatMessage(extension));

    QFile file(a.positional[0]);
    if (!file.open(QIODevice::ReadOnly))
        return cli::fail(CliError,
            QStringLiteral("impossible d'ouvrir le fichier « %1 » : %2").arg(a.positional[0], file.errorString()));
    TPdfGraphic pdf;
    try {
        const int count = pdf.GetImageCount(file);
        if (page > count)
            return cli::fail(
                CliRefused, QStringLiteral("la page %1 n'existe pas : le document en compte %2.").arg(page).arg(count));
        file.seek(0);
        pdf.SingleLoadFromStream(file, page);
    } catch (const EPdfError &e) {
        return cli::fail(CliError, e.message());
    }
    QString error;
    if (SaveImageToFile(pdf, a.output, &error) != xxresOK)
        return cli::fail(CliError, error);
    cli::out(QStringLiteral("%1 : page %2 (%3 x %4 pixels, %5 x %6 ppp) écrite.")
                 .arg(a.output)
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
