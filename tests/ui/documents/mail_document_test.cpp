/*
 * Sends pages by mail against a fake xdg-email script and checks the command line it received or
 * the error that follows a failing exit code. The fixture puts the script at the head of PATH and
 * passes it a log path and an exit code through environment variables, and mailArguments() reads
 * that log back. Scripted prompts stand in for dialogs and record the boxes shown. Mailing is
 * checked directly after the call returns, whereas an export first has to be waited for.
 */
#include "ui/documents/mail_document.h"

#include "core/common/app_environment.h"
#include "core/imaging/image_writer_registry.h"
#include "ui/common/scripted_prompts.h"
#include "ui/documents/document_window.h"
#include "ui/documents/export_document.h"
#include "ui/documents/image_view.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A stand-in xdg-email first on PATH: it records its arguments, one a line, and exits with the
// code in VL_FAKE_MAIL_EXIT.
class MailDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // An environment is made only when none exists yet, so the fixture destroys only one that
        // it created itself.
        if (!appEnvironment())
            general = std::make_unique<AppEnvironment>();
        RegisterStandardImageWriters();
        installed = std::make_unique<TxxScopedPrompts>(&prompts);
        const QString script = dir.filePath(QStringLiteral("xdg-email"));
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The log is emptied before the loop, so it holds the arguments of the last run only.
        // Quoting "$@" and "$a" keeps an argument with spaces, such as the subject, on one line.
        f.write(
            "#!/bin/sh\n: > \"$VL_FAKE_MAIL_LOG\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$VL_FAKE_MAIL_LOG\"; "
            "done\nexit ${VL_FAKE_MAIL_EXIT:-0}\n");
        f.close();
        // Without the execute bit the PATH lookup would pass over this script and could reach a
        // real xdg-email.
        f.setPermissions(f.permissions() | QFile::ExeOwner);
        oldPath = qgetenv("PATH");
        qputenv("PATH", dir.path().toLocal8Bit() + ":" + oldPath);
        qputenv("VL_FAKE_MAIL_LOG", dir.filePath(QStringLiteral("args.txt")).toLocal8Bit());
        qputenv("VL_FAKE_MAIL_EXIT", "0");
    }
    // The two VL_ variables stay set after a test; SetUp gives them fresh values before the next
    // one.
    void TearDown() override { qputenv("PATH", oldPath); }

    // Reads the log and deletes it, so a later call cannot return the arguments of an earlier
    // mail. Empty lines are dropped, which removes the one after the last newline but would also
    // hide an empty argument.
    QStringList mailArguments() const
    {
        QFile f(dir.filePath(QStringLiteral("args.txt")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        lines.removeAll(QString());
        f.remove();
        return lines;
    }

    std::unique_ptr<AppEnvironment> general;
    // Declared before installed, so that it is destroyed after the object that points to it.
    TxxScriptedPrompts prompts;
    QTemporaryDir dir;
    std::unique_ptr<TxxScopedPrompts> installed;
    QByteArray oldPath;
    DocumentWorkspace workspace;
};

TEST_F(MailDocumentTest, ScannedPageGoesAsTemporaryJpegThenTheSameFile)
{
    ClassicDocumentWindow w(workspace);
    TDibGraphic page(120, 80, ifTrueColor, 200, 200);
    page.mutableImage().fill(qRgb(10, 200, 30));
    w.loadPage(page);

    ASSERT_EQ(SendDocumentByMail(*w.document()), xxresOK);
    const QStringList first = mailArguments();
    // Five lines are three options, the subject text and the attached path.
    ASSERT_EQ(first.size(), 5) << first.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(first.mid(0, 4), QStringList({ "--utf8", "--subject", "Envoi d'un document Vellumio", "--attach" }));
    const QString attached = first[4];
    EXPECT_TRUE(attached.endsWith(QStringLiteral(".JPG"))) << attached.toStdString();
    EXPECT_EQ(QImageReader(attached).format(), QByteArray("jpeg"));
    EXPECT_TRUE(prompts.tasks().isEmpty());

    // Edited in between: the second mail reuses the file written for the first.
    TDibGraphic edited = w.document()->page();
    edited.mutableImage().fill(Qt::white);
    w.document()->applyEdit(edited, {});
    ASSERT_EQ(SendDocumentByMail(*w.document()), xxresOK);
    EXPECT_EQ(mailArguments().value(4), attached);
}

TEST_F(MailDocumentTest, ExportedPageGoesAsTheExportedFile)
{
    ClassicDocumentWindow w(workspace);
    w.loadPage(TDibGraphic(60, 40, ifTrueColor));
    const QString png = dir.filePath(QStringLiteral("export.PNG"));
    prompts.saveAs(png);
    // Stays empty until the callback runs, which tells an unfinished export from one that ended
    // with an error.
    std::optional<TxxResult> exported;
    ExportDocument(&w, OutputKind::Png, [&](TxxResult r, const QString &) { exported = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return exported.has_value(); }, 20000));
    ASSERT_EQ(*exported, xxresOK);
    ASSERT_EQ(SendDocumentByMail(*w.document()), xxresOK);
    EXPECT_EQ(mailArguments().value(4), png);
}

TEST_F(MailDocumentTest, ClientFailureIsShownAndNoted)
{
    ClassicDocumentWindow w(workspace);
    w.loadPage(TDibGraphic(60, 40, ifTrueColor));
    // Set after SetUp has written 0 and before sending, because the script reads it when it
    // starts.
    qputenv("VL_FAKE_MAIL_EXIT", "3");
    EXPECT_EQ(SendDocumentByMail(*w.document()), xxresERROR);
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].kind, 2);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Une erreur est survenue"));
    EXPECT_TRUE(prompts.tasks()[0].content.startsWith(
        QStringLiteral("Le mèl n'a pu être envoyé pour la raison suivante :\nAucun programme de messagerie")));
    // The whole file is compared, so kylog.txt must hold this one message and nothing else.
    QFile note(appEnvironment()->LogDir() + QStringLiteral("kylog.txt"));
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(note.readAll()).trimmed(),
        QStringLiteral("Aucun programme de messagerie n'est configuré sur ce poste."));
}

} // namespace
