#include "cli/cli_command.h"
#include "cli/cli_support.h"

#include "core/common/clock.h"
#include "core/ocr/text_recognition.h"
#include "core/pdf/pdf_error.h"
#include "core/pdf/pdf_graphic.h"
#include "core/pdf/pdf_page_encoder.h"

#include <QFile>
#include <QFileInfo>

#include <optional>
#include <vector>

namespace {

// One page of the document: page `index` (from 0) of an image file.
struct Source {
    QString path;
    int index = 0;
    bool onlyPage = true; // the file's first page, when it is not one of several
};

// Makes one page of the document from an image file, on a worker thread: a JPEG file the PDF
// shows as it is gets carried byte for byte; any other image is read and encoded. With `ocr`,
// the page's words are recognised for its text layer.
TPdfEncodedPage makePage(const Source &source, bool ocr)
{
    const QString &path = source.path;
    TPdfEncodedPage page;
    bool carried = false;
    if (source.onlyPage) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly) && file.peek(2) == QByteArray("\xFF\xD8", 2))
            carried = pdfpage::carryJpeg(file.readAll(), page);
        // The archival document's colours are those of its sRGB output intent: a CMYK picture is
        // converted there.
        if (carried && ocr && page.cmyk) {
            carried = false;
            page = TPdfEncodedPage();
        }
    }
    TDibGraphic image;
    if (!carried || ocr) {
        QString error;
        const bool read = source.onlyPage ? cli::readImage(path, image, &error)
                                          : cli::readImagePage(path, source.index, image, &error);
        if (!read)
            throw EPdfError(error);
        // The words' boxes are in pixels of the image read: its own pixels must be what is shown.
        if (!carried || image.Width() != page.pixelWidth || image.Height() != page.pixelHeight)
            page = ocr ? pdfpage::encodeSearchable(image) : pdfpage::encode(image);
    }
    if (ocr) {
        Result<TRecognizedWords> words = RecognizeWords(image, QStringLiteral("FRA"));
        if (!words)
            throw EPdfError(QStringLiteral("échec de l'OCR de « %1 » : %2").arg(path, words.detail()));
        page.words = std::move(words).value();
    }
    return page;
}

int run(const QStringList &args)
{
    // "--ocr" is this command's own option; the others are the common ones.
    QStringList rest;
    bool ocr = false;
    bool optionsEnded = false;
    for (const QString &arg : args) {
        if (!optionsEnded && arg == QLatin1String("--ocr")) {
            ocr = true;
            continue;
        }
        if (arg == QLatin1String("--"))
            optionsEnded = true;
        rest.append(arg);
    }
    const cli::Arguments a = cli::parse(rest, true);
    if (!a.error.isEmpty())
        return cli::fail(CliRefused, a.error);
    if (a.positional.isEmpty() || a.output.isEmpty())
        return cli::fail(CliRefused, QStringLiteral("topdf attend au moins une image et -o FICHIER.pdf."));
    if (ocr) {
        // Missing language data is said once, before any page is read.
        if (const auto data = FindOcrLanguageData(QStringLiteral("FRA")); !data)
            return cli::fail(CliError, data.detail());
    }
    // Every page of a TIFF file of several pages becomes a page, in order.
    std::vector<Source> sources;
    for (const QString &path : a.positional) {
        const int pages = cli::documentPages(path);
        for (int index = 0; index < pages; ++index)
            sources.push_back(Source { path, index, pages == 1 });
    }
    const std::optional<TOcrEngineKeeper> engines = ocr ? std::make_optional<TOcrEngineKeeper>() : std::nullopt;
    try {
        // Pages are made two at a time, one on each core (each with its own engine when the text
        // is recognised); a file that cannot be read stops the whole document, and the output
        // file is then left as it was.
        const TPdfPageJobSource jobs = [&](int no) -> TPdfPageJob {
            return [source = sources[size_t(no - 1)], ocr] { return makePage(source, ocr); };
        };
        // With the text, the document is the searchable one the program exports: archival, its
        // black-and-white pages lossless.
        if (ocr)
            pdfwriting::writeArchiveDocumentFile(
                a.output, int(sources.size()), jobs, { QFileInfo(a.output).completeBaseName(), appClock().now() }, 2);
        else
            pdfwriting::writeDocumentFile(a.output, int(sources.size()), jobs, appClock().now(), false, 2);
    } catch (const EPdfError &e) {
        return cli::fail(CliError, e.message());
    }
    cli::out(QStringLiteral("%1 : %2 page(s) écrite(s).").arg(a.output).arg(sources.size()));
    return CliDone;
}

} // namespace

CliCommand topdfCommand()
{
    return { QStringLiteral("topdf"), QStringLiteral("Assemble des images en un document PDF, une page par image"),
        QStringLiteral("Utilisation : vellumio-cli topdf [--ocr] IMAGE... -o SORTIE.pdf\n\n"
                       "Écrit un document PDF dont chaque page montre une image, dans l'ordre donné.\n"
                       "La taille de chaque page suit la résolution de son image (96 ppp quand le fichier\n"
                       "n'en indique pas). Les fichiers JPEG (gris, couleur ou CMJN) sont repris tels quels,\n"
                       "sans perte ; les autres images sont converties en JPEG. Chaque page d'un fichier TIFF\n"
                       "en devient une du document ; d'une animation (GIF, PNG, WebP), seule la première image\n"
                       "est reprise.\n"
                       "Avec --ocr, le texte français de chaque page est reconnu et ajouté en couche de texte\n"
                       "invisible : le document peut alors être cherché, et son texte sélectionné et copié.\n"
                       "Un fichier existant n'est remplacé qu'une fois le document écrit."),
        run };
}
