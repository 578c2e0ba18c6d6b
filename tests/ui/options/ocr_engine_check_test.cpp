#include "ui/options/ocr_engine_check.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The French data comes with the system's recognition engine here.
TEST(OcrEngineCheckTest, FindsTheLanguageDataOrSaysWhatIsMissing)
{
    QString description, error;
    ASSERT_TRUE(CheckOcrEngine(QStringLiteral("FRA"), description, error)) << error.toStdString();
    EXPECT_TRUE(description.contains(QStringLiteral("fra.traineddata"))) << description.toStdString();
    EXPECT_TRUE(error.isEmpty());

    EXPECT_FALSE(CheckOcrEngine(QStringLiteral("XYZ"), description, error));
    EXPECT_TRUE(description.isEmpty());
    EXPECT_TRUE(error.contains(QStringLiteral("xyz.traineddata"))) << error.toStdString();

    // The engine's search, TESSDATA_PREFIX in it: the file itself, in any case, and not a
    // "tessdata" folder under the prefix, which the engine does not read.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("tessdata")));
    QFile beneath(dir.filePath(QStringLiteral("tessdata/abc.traineddata")));
    ASSERT_TRUE(beneath.open(QIODevice::WriteOnly));
    beneath.write(QByteArray(4096, 'x'));
    beneath.close();
    QFile data(dir.filePath(QStringLiteral("Xyz.traineddata")));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write(QByteArray(4096, 'x'));
    data.close();
    qputenv("TESSDATA_PREFIX", dir.path().toUtf8());
    EXPECT_TRUE(CheckOcrEngine(QStringLiteral("XYZ"), description, error));
    EXPECT_TRUE(description.contains(dir.path())) << description.toStdString();
    EXPECT_FALSE(CheckOcrEngine(QStringLiteral("ABC"), description, error));
    EXPECT_TRUE(error.contains(QStringLiteral("abc.traineddata"))) << error.toStdString();
    qunsetenv("TESSDATA_PREFIX");
}
