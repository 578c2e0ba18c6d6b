/*
 * Recognises the French text of one image and writes it to standard output. run() reads the image,
 * passes it to RunOcr() and converts the result to UTF-8. Only recognised text reaches standard
 * output; messages go to standard error.
 */
#include "cli/cli_command.h"
#include "cli/cli_support.h"

#include "core/ocr/text_recognition.h"

#include <QFileInfo>

#include <cstdio>

namespace {

int run(const QStringList &args)
{
    const cli::Arguments a = cli::parse(args, false);
    if (!a.error.isEmpty())
        return cli::fail(CliRefused, a.error);
    if (a.positional.size() != 1)
        return cli::fail(CliRefused, QStringLiteral("ocr attend un fichier image."));
    TDibGraphic image;
    QString error;
    if (!cli::readImage(a.positional[0], image, &error))
        return cli::fail(CliError, error);
    const Result<OcrText> result = RunOcr(
        QFileInfo(a.positional[0]).fileName(), image, kOcrEngineTesseract, QStringLiteral("FRA"), {}, clBlue, 0, 100);
    if (!result)
        return cli::fail(CliError, QStringLiteral("échec de l'OCR : %1").arg(result.detail()));
    const QString &text = result->text;
    // Trimming serves this test alone; the text written below keeps its leading and trailing
    // blanks. An image without text is a success with empty output, so a script must look at the
    // output, not the exit code, to notice it.
    if (text.trimmed().isEmpty()) {
        cli::err(QStringLiteral("Aucun texte détecté."));
        return CliDone;
    }
    // The text as a text file of this system: lines ended by LF.
    const QByteArray bytes = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
    return CliDone;
}

} // namespace

CliCommand ocrCommand()
{
    return { QStringLiteral("ocr"), QStringLiteral("Reconnaît le texte français d'une image"),
        QStringLiteral("Utilisation : vellumio-cli ocr IMAGE\n\n"
                       "Reconnaît les caractères de l'image (BMP, JPEG, PNG, TIFF...) avec le moteur Tesseract\n"
                       "et les données de langue françaises, et écrit le texte trouvé sur la sortie standard.\n"
                       "Les données sont cherchées dans le dossier du programme, puis dans celui du système."),
        run };
}
