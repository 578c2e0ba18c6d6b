#include "core/messaging/web_address.h"

#include "core/common/desktop_shell.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class UrlShell : public DesktopShell
{
public:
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
    QString status;
    EXPECT_EQ(OpenWebAddress(QStringLiteral("https://www.vellumio.fr/"), &status, [] { return true; }), 1);
    EXPECT_EQ(status, QStringLiteral("Réussi"));
    ASSERT_EQ(shell->opened.size(), 1);

    EXPECT_EQ(OpenWebAddress(QStringLiteral("https://www.vellumio.fr/"), &status, [] { return false; }), -1);
    EXPECT_EQ(status, QStringLiteral("Échec : <-1>"));
    EXPECT_EQ(OpenWebAddress(QStringLiteral("file:///etc/passwd"), &status, [] { return true; }), -1);
    shell->answer = false;
    EXPECT_EQ(OpenWebAddress(QStringLiteral("http://example.org"), &status, [] { return true; }), -1);
    EXPECT_EQ(shell->opened.size(), 2);
    setDesktopShell(nullptr);
}

} // namespace
