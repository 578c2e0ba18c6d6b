#pragma once

// The kinds of file a document can be written as, in the order every list of them shows: what
// each one's file ends with, how a save dialog offers it, the value that names it in the
// settings, and whether its pages need their text recognised.

#include <QList>
#include <QString>

#include <optional>

enum class OutputKind {
    Pdf,
    SearchablePdf, // a PDF whose pages carry their recognised text as an invisible layer
    Bmp,
    Jpeg,
    Png,
    Tiff,
};

// Every kind, in list order.
const QList<OutputKind> &outputKinds();

// ".PDF" (both PDF kinds), ".BMP", ".JPG", ".PNG", ".TIF".
QString outputExtension(OutputKind kind);

// The save-dialog filter ("description|pattern|"): "Documents PDF (*.PDF)|*.PDF|", "Documents
// PDF avec texte (*.PDF)|*.PDF|", "Images bitmap (*.BMP)|*.BMP|", "Images JPEG (*.JPG)|*.JPG|",
// "Images PNG (*.PNG)|*.PNG|", "Images TIF (*.TIF)|*.TIF|".
QString outputSaveFilter(OutputKind kind);
// The description of that filter, as lists and menus show it ("Images JPEG (*.JPG)").
QString outputCaption(OutputKind kind);
// The kind whose caption is exactly `caption`.
std::optional<OutputKind> outputKindOfCaption(const QString &caption);

// The pages' text is recognised (unless known) and written with them.
bool outputNeedsOcr(OutputKind kind);

// The DefaultSaveFormat setting that names the kind: its extension, or kSearchablePdfSaveFormat
// for the searchable PDF (whose extension is the plain PDF's).
QString outputSettingValue(OutputKind kind);
// The kind a DefaultSaveFormat setting names, exactly as written (".tif" or "TIF" name none).
std::optional<OutputKind> outputKindOfSetting(const QString &value);
// The kind a list marks as the default one for a DefaultSaveFormat setting: the kind it names
// exactly, else the first other than the searchable PDF whose caption contains it (so "TIF"
// marks the TIF images); none for an empty value.
std::optional<OutputKind> outputKindShownForSetting(const QString &value);
