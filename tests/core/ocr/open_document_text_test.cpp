/*
 * Writes text as an OpenDocument template and reads it back, once in memory and once as a file on
 * disk. The in-memory test compares the paragraphs returned by ReadOpenDocumentParagraphs with the
 * text put in. The file test looks at the raw archive bytes, lets unzip check the whole archive
 * when it is installed, and then tries a folder that does not exist.
 */
#include "core/ocr/open_document_text.h"

#include "open_document_reader.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Blanks, tabs, markup characters, accents, an empty line.
const QString kAwkward = QStringLiteral("  Début à l'écart  \r\nA <b> & \"c\"\tfin\r\n\r\nÉté   brûlant\r\nfin");

} // namespace

TEST(OpenDocumentTextTest, ParagraphsHoldTheTextExactly)
{
    struct Case {
        QString text, expected;
    };
    // A lone LF or CR ends a line just as CR LF does, and the reader joins paragraphs with CR LF,
    // so "un\ndeux\rtrois" comes back with two CR LF pairs.
    const Case cases[] = {
        { kAwkward, kAwkward },
        { QStringLiteral("un\ndeux\rtrois"), QStringLiteral("un\r\ndeux\r\ntrois") },
        // A final line break ends the last line.
        { QStringLiteral("ligne\r\n"), QStringLiteral("ligne") },
        { QString(), QString() },
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_EQ(ReadOpenDocumentParagraphs(MakeOpenDocumentText(c.text, true), &error), c.expected)
            << c.text.toStdString() << " " << error.toStdString();
    }
}

TEST(OpenDocumentTextTest, ArchiveIsAValidOpenDocumentTemplate)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("modele.ott"));
    const Outcome written = WriteOpenDocumentText(path, kAwkward, true);
    ASSERT_TRUE(written) << written.detail().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // "mimetype" first and stored, as the format requires.
    EXPECT_EQ(bytes.mid(30, 8), QByteArray("mimetype"));
    // A ZIP local header has 30 fixed bytes, then the 8-byte name, so the content starts at byte
    // 38 as long as there is no extra field. The media type is 48 characters long and readable
    // here because it is not compressed.
    EXPECT_EQ(bytes.mid(38, 48), QByteArray("application/vnd.oasis.opendocument.text-template"));
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        GTEST_SKIP() << "unzip is not installed";
    QProcess unzip;
    // The -t option makes unzip read and check the entries without extracting them; exit code 0
    // means it found no error.
    unzip.start(QStringLiteral("unzip"), { QStringLiteral("-tq"), path });
    ASSERT_TRUE(unzip.waitForFinished(10000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAll().toStdString();

    // The parent folder does not exist: the write must fail, and the message must name the path.
    const Outcome refused = WriteOpenDocumentText(dir.filePath(QStringLiteral("absent/modele.ott")), kAwkward, true);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.detail().contains(QStringLiteral("absent/modele.ott")));
}
