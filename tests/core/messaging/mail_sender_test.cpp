/*
 * Checks how a mail request turns into a call of xdg-email, with a recording shell in place of the
 * desktop. SetUp installs that shell and writes a small attachment, the tests call
 * SendMailWithAttachments, then compare what the shell recorded, and TearDown takes the shell out
 * again. The shell's exit code is the lever for simulating a program that fails or is absent.
 */
#include "core/messaging/mail_sender.h"

#include "core/common/desktop_shell.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class RecordingShell : public DesktopShell
{
public:
    bool openUrl(const QUrl &) override { return false; }
    bool startDetached(const QString &, const QStringList &) override { return false; }
    // The test sets exitCode beforehand, so the sender sees whatever result the case needs.
    // Programs accumulate in calls, while lastArguments keeps the latest list.
    int execute(const QString &program, const QStringList &arguments, int) override
    {
        calls.append(program);
        lastArguments = arguments;
        return exitCode;
    }
    QStringList calls;
    QStringList lastArguments;
    int exitCode = 0;
};

class MailSenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // attachment.
        ASSERT_TRUE(dir.isValid());
        setDesktopShell(shell);
        // Blanks, quotes, a semicolon and $(...) would be split or expanded by a command shell;
        // the name must arrive as one unchanged argument.
        attachment = dir.filePath(QStringLiteral("page;$(rm -rf x) 'a'.jpg"));
        QFile f(attachment);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    void TearDown() override { setDesktopShell(nullptr); }

    std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
    QTemporaryDir dir;
    QString attachment;
};

TEST_F(MailSenderTest, ArgumentsAreSeparateAndAnEmptySubjectIsNone)
{
    TMailRequest r;
    r.attachments = { attachment };
    r.body = QStringLiteral("Bonjour");
    r.recipient = QStringLiteral("a@b.fr");
    const Outcome sent = SendMailWithAttachments(r, QString());
    EXPECT_TRUE(sent) << sent.detail().toStdString();
    EXPECT_EQ(shell->calls, QStringList({ "xdg-email" }));
    EXPECT_EQ(shell->lastArguments,
        QStringList({ "--utf8", "--subject", "(Aucun)", "--body", "Bonjour", "--attach", attachment, "a@b.fr" }));
}

TEST_F(MailSenderTest, FailuresAreExplainedAndNoted)
{
    // All four cases share this file. The exact comparison at the end of the loop therefore also
    // shows that a new failure replaces the previous note instead of being added to it.
    const QString note = dir.filePath(QStringLiteral("kylog.txt"));
    struct Case {
        int exitCode;
        QString recipient;
        QString attachment;
        const char *reasonStart;
        // True for the two cases that fail through the exit code; the option-like recipient and
        // the absent attachment must be refused before any program is called.
        bool called;
    } cases[] = {
        { 3, {}, attachment, "Aucun programme de messagerie", true },
        { -2, {}, attachment, "Le programme « xdg-email » est introuvable", true },
        { 0, QStringLiteral("--attach=/etc/passwd"), attachment, "L'adresse", false },
        { 0, {}, dir.filePath(QStringLiteral("absent.jpg")), "La pièce jointe", false },
    };
    for (const Case &c : cases) {
        // The shell outlives the iteration, so a call left from the previous case would spoil the
        // check of c.called.
        shell->calls.clear();
        shell->exitCode = c.exitCode;
        TMailRequest r;
        r.subject = QStringLiteral("S");
        r.recipient = c.recipient;
        r.attachments = { c.attachment };
        const Outcome sent = SendMailWithAttachments(r, note);
        ASSERT_FALSE(sent) << c.reasonStart;
        EXPECT_TRUE(sent.failure().isError());
        const QString error = sent.detail();
        EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.reasonStart))) << error.toStdString();
        EXPECT_EQ(!shell->calls.isEmpty(), c.called);
        QFile f(note);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(f.readAll()), error + QStringLiteral("\r\n"));
    }
}

} // namespace
