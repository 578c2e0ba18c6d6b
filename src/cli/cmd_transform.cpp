/*
 * Turns the arguments of "transform" into an ordered list of steps, then reads one image, passes
 * it through the steps and saves the outcome. run() looks each name up in cleanupStep() first and
 * in operationFor() next, and both kinds end up as a Step, so the loop treats them alike. Every
 * name and the output's extension are checked before the image is read, so a typing mistake costs
 * no processing. Two images alternate as source and destination, and the output is saved only
 * after every step has succeeded.
 */
#include "cli/cli_command.h"
#include "cli/cli_support.h"

#include "core/cleanup/border_trim.h"
#include "core/cleanup/cleanup_operations.h"
#include "core/cleanup/orientation_detection.h"
#include "core/cleanup/page_straightening.h"
#include "core/imaging/image_transforms.h"
#include "core/imaging/image_writer_registry.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// Largest width times height that "resize" accepts: 20000 x 20000 is exactly the limit and passes,
// 20001 x 20000 is refused. As both sides are at least 1, neither can exceed this number, so both
// fit in an int.
constexpr qint64 kMaxResizePixels = 400'000'000;

struct NamedOperation {
    const char *name;
    TTransformParams params;
};

// Sets the kind alone; brightness(), contrast() and operationFor() fill in the amount or the size
// that their kind needs.
TTransformParams params(TTransformKind kind)
{
    TTransformParams p;
    p.kind = kind;
    return p;
}

// The direction is in the sign: the table passes 3 for "brightness+" and -3 for "brightness-".
TTransformParams brightness(int percent)
{
    TTransformParams p = params(TTransformKind::Brightness);
    p.percent = percent;
    return p;
}

TTransformParams contrast(bool increase)
{
    TTransformParams p = params(TTransformKind::Contrast);
    // The amount is the same both ways; unlike brightness, the direction is in the flag and not in
    // a sign.
    p.factor = 5;
    p.increase = increase;
    return p;
}

// The operations by name, with the steps the document window uses.
const QList<NamedOperation> &operations()
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. The names point to string literals, which last as long.
    static const QList<NamedOperation> ops {
        { "rotate90", params(TTransformKind::Rotate90) },
        { "rotate270", params(TTransformKind::Rotate270) },
        { "flip-h", params(TTransformKind::MirrorLeftRight) },
        { "flip-v", params(TTransformKind::MirrorTopBottom) },
        { "brightness+", brightness(3) },
        { "brightness-", brightness(-3) },
        { "contrast+", contrast(true) },
        { "contrast-", contrast(false) },
        { "despeckle", params(TTransformKind::Despeckle) },
        { "emboss-dark", params(TTransformKind::EmbossDark) },
        { "emboss-light", params(TTransformKind::EmbossLight) },
        { "sharpen-more", params(TTransformKind::SharpenMore) },
        { "sharpen-less", params(TTransformKind::SharpenLess) },
        { "smooth", params(TTransformKind::Smooth) },
        { "negative", params(TTransformKind::Negative) },
        { "grey", params(TTransformKind::GreyLevels) },
    };
    return ops;
}

// Reads one operation name; false with a message when it is unknown or malformed.
bool operationFor(const QString &name, TTransformParams &out, QString *error)
{
    // The comparison is exact and case-sensitive: "Grey" does not find "grey" and ends as an
    // unknown operation.
    for (const NamedOperation &op : operations()) {
        if (name == QLatin1String(op.name)) {
            out = op.params;
            return true;
        }
    }
    // At most nine digits a side keeps the product below 10^18, which a qint64 holds, so the check
    // below cannot overflow. A side of ten digits does not match and is reported as an unknown
    // operation, not as a refused size.
    static const QRegularExpression resize(QStringLiteral("^resize=(\\d{1,9})x(\\d{1,9})$"));
    const QRegularExpressionMatch m = resize.match(name);
    if (m.hasMatch()) {
        const qint64 w = m.captured(1).toLongLong();
        const qint64 h = m.captured(2).toLongLong();
        // The pattern lets zero through, so "resize=0x100" is refused here; "resize=800x600" gives
        // 480,000 pixels and passes.
        if (w < 1 || h < 1 || w * h > kMaxResizePixels) {
            *error = QStringLiteral("taille de redimensionnement refusée : %1 x %2.").arg(w).arg(h);
            return false;
        }
        out = params(TTransformKind::Resize);
        out.width = int(w);
        out.height = int(h);
        return true;
    }
    *error = QStringLiteral("opération inconnue : %1 (voir « vellumio-cli transform --help »).").arg(name);
    return false;
}

// One step of the command: reads the page, writes the result; a failure's detail is the message.
using Step = std::function<Outcome(const TDibGraphic &source, TDibGraphic &dest)>;

Step transformStep(const TTransformParams &params)
{
    // The parameters are captured by copy: the step runs after the caller's variable has gone out
    // of scope.
    return [params](const TDibGraphic &source, TDibGraphic &dest) { return ApplyTransform(source, dest, params); };
}

// The page-cleaning steps by name. `verbose` makes deskew print the angle it found.
bool cleanupStep(const QString &name, bool verbose, Step &step)
{
    if (name == QLatin1String("deskew")) {
        step = [verbose](const TDibGraphic &source, TDibGraphic &dest) -> Outcome {
            // One call does both jobs: it writes the page to dest and returns the estimate, which
            // is needed only for the printed angle.
            const Result<TSkewEstimate> skew = StraightenPage(source, dest);
            if (!skew)
                return wordedCleanupFailure(skew.failure());
            if (verbose) {
                // Rounded first, so that a tiny negative angle does not print as "-0.00".
                const double shown = std::round(skew->degrees * 100) / 100;
                // For -0.004 degrees the rounding gives -0.0, which compares equal to 0 and is
                // replaced by a plain 0.0, printed "0.00"; -2.304 prints "-2.30".
                cli::out(QStringLiteral("angle : %1").arg(shown == 0 ? 0.0 : shown, 0, 'f', 2));
            }
            return {};
        };
        return true;
    }
    if (name == QLatin1String("autocrop")) {
        step = [](const TDibGraphic &source, TDibGraphic &dest) -> Outcome {
            // The rectangle is used only to tell success from failure; the next step works on
            // dest.
            const Result<QRect> area = TrimBorders(source, dest);
            if (!area)
                return wordedCleanupFailure(area.failure());
            return {};
        };
        return true;
    }
    if (name == QLatin1String("upright")) {
        // A std::function must be copyable, so the detector is held by a shared pointer: copies of
        // the step use the same one, and it lives until the last copy is gone.
        auto detector = std::make_shared<TOrientationDetector>();
        step = [detector](const TDibGraphic &source, TDibGraphic &dest) -> Outcome {
            const Result<TPageOrientation> orientation = UprightPage(*detector, source, dest);
            if (!orientation)
                return wordedCleanupFailure(orientation.failure());
            return {};
        };
        return true;
    }
    // Not an error yet: run() then tries the name as a plain operation, and the message for an
    // unknown name comes from there.
    return false;
}

// Returns CliRefused for anything wrong in the arguments, CliError when reading, a step or saving
// fails, and CliDone otherwise.
int run(const QStringList &args)
{
    // -v (or --verbose) may stand anywhere among the arguments.
    QStringList rest;
    bool verbose = false;
    for (const QString &arg : args) {
        if (arg == QLatin1String("-v") || arg == QLatin1String("--verbose"))
            verbose = true;
        else
            rest << arg;
    }
    const cli::Arguments a = cli::parse(rest, true);
    if (!a.error.isEmpty())
        return cli::fail(CliRefused, a.error);
    // The first positional argument is the image and the others are operations, hence at least
    // two.
    if (a.positional.size() < 2 || a.output.isEmpty())
        return cli::fail(
            CliRefused, QStringLiteral("transform attend une image, au moins une opération et -o SORTIE."));
    // steps[i] comes from positional[i + 1]; the error message in the loop below relies on this,
    // so no name may be skipped when the list is built.
    QList<Step> steps;
    QString error;
    for (const QString &name : a.positional.mid(1)) {
        Step step;
        if (!cleanupStep(name, verbose, step)) {
            TTransformParams p;
            if (!operationFor(name, p, &error))
                return cli::fail(CliRefused, error);
            step = transformStep(p);
        }
        steps.append(step);
    }
    // The writers have to be registered before the extension is looked up. suffix() takes what
    // follows the last dot and is empty for a name without one.
    cli::registerWriters();
    const QString extension = QFileInfo(a.output).suffix();
    if (!ImageWriterRegistry::isRegistered(extension))
        return cli::fail(CliRefused, unsupportedFormatMessage(extension));

    TDibGraphic image;
    if (!cli::readImage(a.positional[0], image, &error))
        return cli::fail(CliError, error);
    // Empty for the first step only. From the second on, it comes in holding the source of the
    // step before, so a step must replace its contents and not build on them.
    TDibGraphic result;
    for (int i = 0; i < steps.size(); ++i) {
        // The message starts with the name the user typed: in "page.tif grey deskew", a failure of
        // steps[1] names positional[2], "deskew".
        if (const Outcome done = steps[i](image, result); !done)
            return cli::fail(CliError, QStringLiteral("%1 : %2").arg(a.positional[i + 1], done.detail()));
        std::swap(image, result); // the old image's buffer serves the next step
    }
    // The last swap has put the final result in image; result now holds the source of the last
    // step.
    if (const Outcome saved = SaveImageToFile(image, a.output); !saved)
        return cli::fail(CliError, saved.detail());
    cli::out(
        QStringLiteral("%1 : image écrite (%2 x %3 pixels).").arg(a.output).arg(image.Width()).arg(image.Height()));
    return CliDone;
}

} // namespace

CliCommand transformCommand()
{
    // In order: the command's name, its one-line summary, its help text and the function that runs
    // it. A new operation needs a line in this help as well as an entry in operations() or
    // cleanupStep().
    return { QStringLiteral("transform"), QStringLiteral("Applique des retouches à une image"),
        QStringLiteral("Utilisation : vellumio-cli transform IMAGE OPÉRATION... -o SORTIE [-v]\n\n"
                       "Applique les opérations dans l'ordre donné puis enregistre le résultat dans le format\n"
                       "de l'extension de SORTIE. Opérations :\n"
                       "  rotate90, rotate270        quart de tour à droite, à gauche\n"
                       "  flip-h, flip-v             miroir gauche-droite, haut-bas\n"
                       "  brightness+, brightness-   luminosité plus ou moins\n"
                       "  contrast+, contrast-       contraste plus ou moins\n"
                       "  despeckle                  suppression des points isolés (noir et blanc)\n"
                       "  emboss-dark, emboss-light  estampage sombre, clair\n"
                       "  sharpen-more, sharpen-less netteté forte, légère\n"
                       "  smooth                     adoucissement\n"
                       "  negative                   négatif\n"
                       "  grey                       niveaux de gris\n"
                       "  resize=LxH                 redimensionnement à L x H pixels\n"
                       "  deskew                     redressement d'une page numérisée de travers (jusqu'à 15°)\n"
                       "  autocrop                   suppression des bords sombres laissés par le scanner\n"
                       "  upright                    remise à l'endroit d'une page tournée d'un quart ou d'un\n"
                       "                             demi-tour (d'après son texte)\n\n"
                       "Avec -v, deskew écrit l'angle trouvé en degrés sur une ligne « angle : -2.30 »\n"
                       "(positif : page tournée dans le sens des aiguilles d'une montre). Une page sans\n"
                       "défaut à corriger est laissée telle quelle."),
        run };
}
