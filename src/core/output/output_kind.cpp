/*
 * Gives each kind of output file its extension, save filter, caption and setting value, and finds
 * the kind again from a caption or a setting. One table feeds it all, the caption being cut from
 * the filter. The reverse lookups walk the kinds in table order and compare freshly made texts, so
 * no second table has to be kept in step.
 */
#include "core/output/output_kind.h"

#include "core/settings/app_settings.h"

namespace {

struct KindText {
    OutputKind kind;
    const char *extension;
    const char *filter;
};

// Row order is the order of outputKinds() and settles which kind wins when a setting fits several
// captions; the first row is also textOf's fallback.
const KindText kKinds[] = {
    { OutputKind::Pdf, ".PDF", "Documents PDF (*.PDF)|*.PDF|" },
    { OutputKind::SearchablePdf, ".PDF", "Documents PDF avec texte (*.PDF)|*.PDF|" },
    { OutputKind::Bmp, ".BMP", "Images bitmap (*.BMP)|*.BMP|" },
    { OutputKind::Jpeg, ".JPG", "Images JPEG (*.JPG)|*.JPG|" },
    { OutputKind::Png, ".PNG", "Images PNG (*.PNG)|*.PNG|" },
    { OutputKind::Tiff, ".TIF", "Images TIF (*.TIF)|*.TIF|" },
};

const KindText &textOf(OutputKind kind)
{
    for (const KindText &k : kKinds)
        if (k.kind == kind)
            return k;
    return kKinds[0];
}

} // namespace

const QList<OutputKind> &outputKinds()
{
    static const QList<OutputKind> kinds = [] {
        QList<OutputKind> list;
        for (const KindText &k : kKinds)
            list.append(k.kind);
        return list;
    }();
    return kinds;
}

QString outputExtension(OutputKind kind)
{
    return QString::fromLatin1(textOf(kind).extension);
}

QString outputSaveFilter(OutputKind kind)
{
    return QString::fromUtf8(textOf(kind).filter);
}

QString outputCaption(OutputKind kind)
{
    return outputSaveFilter(kind).section(QLatin1Char('|'), 0, 0);
}

std::optional<OutputKind> outputKindOfCaption(const QString &caption)
{
    for (OutputKind kind : outputKinds())
        if (outputCaption(kind) == caption)
            return kind;
    return std::nullopt;
}

bool outputNeedsOcr(OutputKind kind)
{
    return kind == OutputKind::SearchablePdf;
}

QString outputSettingValue(OutputKind kind)
{
    // Both PDF kinds end in ".PDF", so without its own value the searchable one would be read back
    // as the plain PDF.
    return kind == OutputKind::SearchablePdf ? kSearchablePdfSaveFormat : outputExtension(kind);
}

std::optional<OutputKind> outputKindOfSetting(const QString &value)
{
    for (OutputKind kind : outputKinds())
        if (outputSettingValue(kind) == value)
            return kind;
    return std::nullopt;
}

std::optional<OutputKind> outputKindShownForSetting(const QString &value)
{
    // Every caption contains the empty string, so an empty value would otherwise mark the first
    // kind.
    if (value.isEmpty())
        return std::nullopt;
    if (const auto exact = outputKindOfSetting(value))
        return exact;
    // The first match in table order wins: "Images" fits four captions and gives Bmp.
    for (OutputKind kind : outputKinds())
        if (kind != OutputKind::SearchablePdf && outputCaption(kind).contains(value, Qt::CaseSensitive))
            return kind;
    return std::nullopt;
}
