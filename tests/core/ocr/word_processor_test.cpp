/*
 * Follows recognised text on its way to LibreOffice Writer: finding the program, writing a
 * template, starting the program on it, and cleaning up. Most tests set PATH to a temporary
 * folder, either empty or holding a small script named soffice, so the outcome does not depend on
 * what is installed. TxxMsWord2010 opens its log and purges old ones when constructed, and deletes
 * its template when destroyed, so scopes decide when the checks are valid. The last test converts
 * a template with the real program if there is one.
 */
#include "core/ocr/word_processor.h"

#include "core/common/file_utils.h"
#include "core/ocr/open_document_text.h"
#include "open_document_reader.h"
#include "support/scoped_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <utime.h>

namespace {

// The text of a recognised page: accents, blanks, an empty line, CR LF between lines.
const QString kText
    = QStringLiteral("Le comité a examiné l'été  dernier\r\nÀ bientôt, Noël !\r\n\r\n\tFin « ici »\r\n");

// A stand-in "soffice": answers --version, and for "-n FILE" copies FILE beside itself and
// records its arguments.
QString writeStandIn(const QString &folder)
{
    const QString script = folder + QStringLiteral("/soffice");
    QFile file(script);
    file.open(QIODevice::WriteOnly);
    // The tools are called by absolute path because PATH holds just the script's folder during the
    // tests. The arguments go to a temporary name and are renamed last, so once args.txt exists,
    // both it and received.ott are complete.
    file.write("#!/bin/sh\n"
               "if [ \"$1\" = \"--version\" ]; then echo 'LibreOffice 7.4.7.2 40(Build:2)'; exit 0; fi\n"
               "dir=$(/usr/bin/dirname \"$0\")\n"
               "printf '%s\\n' \"$@\" > \"$dir/args.tmp\"\n"
               "/bin/cp \"$2\" \"$dir/received.ott\"\n"
               "/bin/mv \"$dir/args.tmp\" \"$dir/args.txt\"\n");
    file.close();
    // Without the execute permission the search on the PATH would pass over the script.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return script;
}

// An unreadable file gives an empty list, which the size assertions catch. Text that ends with CR
// LF gives an empty last element.
QStringList readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
}

void setAge(const QString &path, int days)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
    file.close();
    // The time is set after the file is closed, because writing would set it back to now. For 91
    // days it goes back 91 x 86400 = 7,862,400 seconds.
    const time_t when = time(nullptr) - time_t(days) * 86400;
    utimbuf times { when, when };
    utime(QFile::encodeName(path).constData(), &times);
}

} // namespace

TEST(WordProcessorTest, LabelTakesTheVersionTheProgramReports)
{
    // The label keeps the version number alone: the build suffix and the line end are dropped, and
    // an empty answer gives "(n.c.)".
    EXPECT_EQ(
        WordProcessorLabel(QStringLiteral("LibreOffice 7.4.7.2 40(Build:2)\n")), QStringLiteral("Writer 7.4.7.2"));
    EXPECT_EQ(WordProcessorLabel(QStringLiteral("LibreOffice 24.2.1.2 d2ac37")), QStringLiteral("Writer 24.2.1.2"));
    EXPECT_EQ(WordProcessorLabel(QString()), QStringLiteral("Writer (n.c.)"));
}

TEST(WordProcessorTest, NoWordProcessorOnThePath)
{
    QTemporaryDir empty;
    // With an empty folder as the whole PATH, a LibreOffice installed on the machine cannot be
    // found.
    testenv::ScopedEnv path("PATH", QFile::encodeName(empty.path()));
    const Result<WordProcessorInfo> info = GetWordInfo();
    ASSERT_FALSE(info);
    EXPECT_EQ(info.kind(), FailureKind::Unavailable);
    EXPECT_EQ(info.detail(), QStringLiteral("LibreOffice Writer n'est pas installé"));
}

TEST(WordProcessorTest, HandOverGivesTheStandInATemplateHoldingTheTextExactly)
{
    QTemporaryDir bin;
    writeStandIn(bin.path());
    testenv::ScopedEnv path("PATH", QFile::encodeName(bin.path()));
    const Result<WordProcessorInfo> info = GetWordInfo();
    ASSERT_TRUE(info) << info.detail().toStdString();
    EXPECT_EQ(info->label, QStringLiteral("Writer 7.4.7.2"));

    // Declared outside the block because both paths are checked after the object is destroyed.
    QString logFile, model;
    {
        TxxMsWord2010 word;
        logFile = word.LogFile();
        EXPECT_TRUE(QFileInfo(logFile).fileName().startsWith(QStringLiteral("word2010_")));
        EXPECT_TRUE(logFile.endsWith(QStringLiteral(".log")));
        const QStringList opened = readLines(logFile);
        ASSERT_GE(opened.size(), 5);
        EXPECT_EQ(opened[0], logFile);
        EXPECT_EQ(opened[1], QStringLiteral("Traces Word 2000"));
        EXPECT_EQ(opened[3], QString());
        EXPECT_TRUE(opened[4].endsWith(QStringLiteral(" : Ouverture des traces Word 2000"))) << opened[4].toStdString();

        const Outcome handedOver = word.NewDocumentWithText(QString(), kText);
        ASSERT_TRUE(handedOver) << handedOver.detail().toStdString();
        // The script may still be running when the call returns, so the test waits up to ten
        // seconds for its last file to appear.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return QFileInfo::exists(bin.filePath(QStringLiteral("args.txt"))); }, 10000));
        const QStringList args = QString::fromUtf8([&] {
            QFile f(bin.filePath(QStringLiteral("args.txt")));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }())
                                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(args.size(), 2);
        EXPECT_EQ(args[0], QStringLiteral("-n"));
        model = args[1];
        EXPECT_TRUE(model.endsWith(QStringLiteral(".ott")));
        EXPECT_EQ(word.TempFiles(), QStringList { model });

        // The script's own copy is read, as it is what the program found in the template when it
        // was started.
        QFile received(bin.filePath(QStringLiteral("received.ott")));
        ASSERT_TRUE(received.open(QIODevice::ReadOnly));
        QString readError;
        // kText ends with CR LF, which closes its last line without opening another paragraph, so
        // the two final characters do not come back.
        EXPECT_EQ(ReadOpenDocumentParagraphs(received.readAll(), &readError), kText.chopped(2))
            << readError.toStdString();
    }
    // Destroyed: the template is gone and the log closed.
    EXPECT_FALSE(QFileInfo::exists(model));
    const QStringList closed = readLines(logFile);
    ASSERT_GE(closed.size(), 3);
    // The log ends with CR LF, so the last element is empty and the closing entry is the one
    // before it.
    EXPECT_TRUE(closed[closed.size() - 2].endsWith(QStringLiteral(" : Fermeture des traces générales")));
}

TEST(WordProcessorTest, HandOverFailsWhenTheProgramCannotStart)
{
    QTemporaryDir bin;
    const QString script = writeStandIn(bin.path());
    QFile(script).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    testenv::ScopedEnv path("PATH", QFile::encodeName(bin.path()));
    // Constructed while the script still exists, so that the failure arises at the start of the
    // program.
    TxxMsWord2010 word;
    // The program disappears between the lookup and the start.
    QFile::remove(script);
    const Outcome opened = word.NewDocumentWithText(QString(), kText);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.kind(), FailureKind::Unavailable);
    EXPECT_FALSE(opened.detail().isEmpty());
    // The failure must also be the last log entry, carrying the " X " mark.
    EXPECT_TRUE(word.Log().last().startsWith(QStringLiteral(" X "))) << word.Log().last().toStdString();
}

TEST(WordProcessorTest, OldLogsArePurgedWhenTheConnectionOpens)
{
    QString logDir;
    {
        // Opened just to learn the log folder, and closed again before the aged files are put
        // there.
        TxxMsWord2010 first;
        logDir = first.LogDir();
    }
    ASSERT_FALSE(logDir.isEmpty());
    const QString old = logDir + QStringLiteral("word2010_old.log"),
                  recent = logDir + QStringLiteral("word2010_recent.log");
    // Ages of 91 and 89 days enclose the limit from both sides; the files must exist before the
    // second connection opens, since that is when the purge runs.
    setAge(old, 91);
    setAge(recent, 89);
    TxxMsWord2010 second;
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(recent));
}

// The real word processor reads the hand-over file back as the same text.
TEST(WordProcessorTest, RealLibreOfficeReadsTheTemplateAsTheSameText)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    QTemporaryDir dir;
    const QString model = dir.filePath(QStringLiteral("ocr.ott"));
    const Outcome written = WriteOpenDocumentText(model, kText, true);
    ASSERT_TRUE(written) << written.detail().toStdString();
    QProcess convert;
    // A profile of its own keeps the conversion apart from the user's settings and from a
    // LibreOffice that is already running.
    convert.start(soffice,
        { QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
            QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("txt:Text (encoded):UTF8"),
            QStringLiteral("--outdir"), dir.filePath(QStringLiteral("out")), model });
    // Up to three minutes, since a first start has to build the new profile.
    ASSERT_TRUE(convert.waitForFinished(180000));
    ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
    QFile txt(dir.filePath(QStringLiteral("out/ocr.txt")));
    ASSERT_TRUE(txt.open(QIODevice::ReadOnly)) << convert.readAllStandardOutput().toStdString();
    QString read = QString::fromUtf8(txt.readAll());
    // The UTF-8 export may begin with a byte order mark, which is not part of the text.
    if (read.startsWith(QChar(0xfeff)))
        read.remove(0, 1);
    // Line ends are reduced to LF on both sides, so the comparison covers the characters and line
    // breaks but not the platform's style.
    read.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QString expected = kText;
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_EQ(read, expected);
}
