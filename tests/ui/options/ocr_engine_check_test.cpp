/*
 * Runs the OCR engine check for an installed language, then for one whose data is absent, then for
 * that same language once a data file stands in the TESSDATA_PREFIX directory.
 */
#include "ui/options/ocr_engine_check.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// The French data comes with the system's recognition engine here.
TEST(OcrEngineCheckTest, FindsTheLanguageDataOrSaysWhatIsMissing)
{
    QString description, error;
    ASSERT_TRUE(CheckOcrEngine(QStringLiteral("FRA"), description, error)) << error.toStdString();
    EXPECT_TRUE(description.contains(QStringLiteral("fra.traineddata"))) << description.toStdString();
    EXPECT_TRUE(error.isEmpty());

    // Both strings are reused from the successful call, so a description left over from it would
    // fail here.
    EXPECT_FALSE(CheckOcrEngine(QStringLiteral("XYZ"), description, error));
    EXPECT_TRUE(description.isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("xyz.traineddata"))) << error.toStdString();

    // TESSDATA_PREFIX is searched first.
    QTemporaryDir dir;
    QFile data(dir.filePath(QStringLiteral("xyz.traineddata")));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    // The content is filler, so the check accepts data that Tesseract could not load.
    data.write(QByteArray(4096, 'x'));
    data.close();
    qputenv("TESSDATA_PREFIX", dir.path().toUtf8());
    EXPECT_TRUE(CheckOcrEngine(QStringLiteral("XYZ"), description, error));
    EXPECT_TRUE(description.contains(dir.path())) << description.toStdString();
    qunsetenv("TESSDATA_PREFIX");
}
