#include "cli/cli_command.h"
#include "cli/cli_support.h"

#include "core/pdf/pdf_error.h"
#include "core/pdf/pdf_graphic.h"

namespace {

int run(const QStringList &args)
{
    const cli::Arguments a = cli::parse(args, true);
    if (!a.error.isEmpty())
        return cli::fail(CliRefused, a.error);
    if (a.positional.isEmpty() || a.output.isEmpty())
        return cli::fail(CliRefused, QStringLiteral("topdf attend au moins une image et -o FICHIER.pdf."));
    try {
        TPdfGraphic pdf;
        // Pages are read one at a time as the writer asks for them; a file that cannot be read
        // stops the whole document, and the output file is then left as it was.
        pdf.MultiSaveToFile(a.output, int(a.positional.size()), [&](int no, bool &freeGraphic) {
            auto *image = new TDibGraphic;
            QString error;
            if (!cli::readImage(a.positional[no - 1], *image, &error)) {
                delete image;
                throw EPdfError(error);
            }
            freeGraphic = true;
            return image;
        });
    } catch (const EPdfError &e) {
        return cli::fail(CliError, e.message());
    }
    cli::out(QStringLiteral("%1 : %2 page(s) écrite(s).").arg(a.output).arg(a.positional.size()));
    return CliDone;
}

} // namespace

CliCommand topdfCommand()
{
    return { QStringLiteral("topdf"), QStringLiteral("Assemble des images en un document PDF, une page par image"),
        QStringLiteral("Utilisation : vellumio-cli topdf IMAGE... -o SORTIE.pdf\n\n"
                       "Écrit un document PDF dont chaque page montre une image, dans l'ordre donné.\n"
                       "La taille de chaque page suit la résolution de son image (96 ppp quand le fichier\n"
                       "n'en indique pas). Un fichier existant n'est remplacé qu'une fois le document écrit."),
        run };
}
