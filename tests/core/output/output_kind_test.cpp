/*
 * Holds the output kinds and the functions describing them to two literal tables. The first test
 * walks outputKinds() by index and goes from kind to caption and setting value and back again. The
 * second feeds setting strings, valid or not, to an exact lookup and to the looser one that picks
 * the entry to mark in a list. The French captions are compared as they stand, so rewording one
 * means changing the table as well.
 */
#include "core/output/output_kind.h"

#include "core/settings/app_settings.h"

#include <gtest/gtest.h>

TEST(OutputKind, EachKindInListOrderWithItsExtensionFilterAndOcr)
{
    const struct {
        OutputKind kind;
        const char *extension;
        const char *filter;
        bool ocr;
    } cases[] = {
        { OutputKind::Pdf, ".PDF", "Documents PDF (*.PDF)|*.PDF|", false },
        { OutputKind::SearchablePdf, ".PDF", "Documents PDF avec texte (*.PDF)|*.PDF|", true },
        { OutputKind::Bmp, ".BMP", "Images bitmap (*.BMP)|*.BMP|", false },
        { OutputKind::Jpeg, ".JPG", "Images JPEG (*.JPG)|*.JPG|", false },
        { OutputKind::Png, ".PNG", "Images PNG (*.PNG)|*.PNG|", false },
        { OutputKind::Tiff, ".TIF", "Images TIF (*.TIF)|*.TIF|", false },
    };
    // The loop indexes outputKinds() by the table's positions, so a different size has to stop the
    // test here.
    ASSERT_EQ(outputKinds().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.filter);
        EXPECT_EQ(outputKinds()[qsizetype(i)], c.kind);
        EXPECT_EQ(outputExtension(c.kind), QString::fromLatin1(c.extension));
        EXPECT_EQ(outputSaveFilter(c.kind), QString::fromUtf8(c.filter));
        // The caption is the filter up to its first bar: "Images JPEG (*.JPG)|*.JPG|" gives
        // "Images JPEG (*.JPG)".
        EXPECT_EQ(outputCaption(c.kind), QString::fromUtf8(c.filter).section(u'|', 0, 0));
        EXPECT_EQ(outputKindOfCaption(outputCaption(c.kind)), c.kind);
        EXPECT_EQ(outputNeedsOcr(c.kind), c.ocr);
        // The setting names the kind back; only the searchable PDF needs more than its extension.
        EXPECT_EQ(outputKindOfSetting(outputSettingValue(c.kind)), c.kind);
        EXPECT_EQ(outputSettingValue(c.kind),
            c.kind == OutputKind::SearchablePdf ? kSearchablePdfSaveFormat : QString::fromLatin1(c.extension));
    }
    // Without its "(*.JPG)" part the text is no caption: the lookup wants the whole of it.
    EXPECT_FALSE(outputKindOfCaption(QStringLiteral("Images JPEG")).has_value());
}

TEST(OutputKind, SettingsNameAKindExactlyAndListsMarkTheOneTheyContain)
{
    // "TIF" without its dot names no kind, yet a list marks Tiff for it. ".tif" gives nothing
    // either way, so case counts.
    const struct {
        const char *setting;
        std::optional<OutputKind> named;
        std::optional<OutputKind> shown;
    } cases[] = {
        { ".PDF", OutputKind::Pdf, OutputKind::Pdf },
        { "PDF avec texte (*.PDF)", OutputKind::SearchablePdf, OutputKind::SearchablePdf },
        { ".JPG", OutputKind::Jpeg, OutputKind::Jpeg },
        { "TIF", std::nullopt, OutputKind::Tiff },
        { "PDF", std::nullopt, OutputKind::Pdf },
        { ".tif", std::nullopt, std::nullopt },
        { ".GIF", std::nullopt, std::nullopt },
        { "", std::nullopt, std::nullopt },
        { "avec texte", std::nullopt, std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(outputKindOfSetting(QString::fromUtf8(c.setting)), c.named);
        EXPECT_EQ(outputKindShownForSetting(QString::fromUtf8(c.setting)), c.shown);
    }
}
