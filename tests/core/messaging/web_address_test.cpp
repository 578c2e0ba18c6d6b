/*
 * Drives OpenWebAddress through its outcomes with a shell that records the addresses it is given
 * and a callback that answers whether the machine is online. One shell serves the whole test, so
 * the count of opened addresses runs on from step to step.
 */
#include "core/messaging/web_address.h"

#include "core/common/desktop_shell.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class UrlShell : public DesktopShell
{
public:
    // The address is recorded before the answer is given, so a refused address counts as well.
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return answer;
    }
    bool startDetached(const QString &, const QStringList &) override { return false; }
    int execute(const QString &, const QStringList &, int) override { return -2; }
    QList<QUrl> opened;
    bool answer = true;
};

TEST(OpenWebAddress, OnlineOfflineAndNonWebAddresses)
{
    auto shell = std::make_shared<UrlShell>();
    setDesktopShell(shell);
    EXPECT_TRUE(OpenWebAddress(QStringLiteral("https://www.vellumio.fr/"), [] { return true; }));
    ASSERT_EQ(shell->opened.size(), 1);

    const Outcome offline = OpenWebAddress(QStringLiteral("https://www.vellumio.fr/"), [] { return false; });
    ASSERT_FALSE(offline);
    EXPECT_EQ(offline.kind(), FailureKind::Unavailable);
    EXPECT_EQ(offline.detail(), QStringLiteral("Échec : <-1>"));
    const Outcome file = OpenWebAddress(QStringLiteral("file:///etc/passwd"), [] { return true; });
    ASSERT_FALSE(file);
    // The online callback says true here, so the refusal comes from the file scheme and not from
    // the connection.
    EXPECT_EQ(file.kind(), FailureKind::Unsupported);
    shell->answer = false;
    const Outcome refused = OpenWebAddress(QStringLiteral("http://example.org"), [] { return true; });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.kind(), FailureKind::Unavailable);
    // Two addresses reached the shell: the first one and the refused one. The offline and file
    // attempts stopped earlier.
    EXPECT_EQ(shell->opened.size(), 2);
    setDesktopShell(nullptr);
}

} // namespace
