// The "ocr" command of vellumio-cli, run as a user runs it.

#include "support/french_page.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct OcrRun {
    int code = -1;
    QString out, err;
};

OcrRun runOcr(const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VL_CLI_PATH), QStringList { QStringLiteral("ocr") } + args);
    OcrRun r;
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace

// Started without the thread limit, the tool restarts itself with it: the engine's runtime then
// reports the limit of 1 (OMP_DISPLAY_ENV makes it print its settings as it loads).
TEST(CliOcrTest, PrintsTheTextAndRunsTheEngineWithOneThread)
{
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("page.png"));
    ASSERT_TRUE(testenv::renderFrenchPage(2480, 700, 300).save(image));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("OMP_THREAD_LIMIT"));
    env.insert(QStringLiteral("OMP_DISPLAY_ENV"), QStringLiteral("true"));
    const OcrRun r = runOcr({ image }, env);
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("Le comité de lecture a examiné la première édition")))
        << r.out.toStdString();
    EXPECT_FALSE(r.out.contains(QLatin1Char('\r')));
    const qsizetype last = r.err.lastIndexOf(QStringLiteral("OMP_THREAD_LIMIT = '"));
    ASSERT_GE(last, 0) << r.err.toStdString();
    EXPECT_EQ(r.err.mid(last, 22), QStringLiteral("OMP_THREAD_LIMIT = '1'")) << r.err.toStdString();
}

TEST(CliOcrTest, RefusesBadArgumentsAndReportsUnreadableImages)
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    EXPECT_EQ(runOcr({}, env).code, 1);
    QTemporaryDir dir;
    const OcrRun r = runOcr({ dir.filePath(QStringLiteral("absent.png")) }, env);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("vellumio-cli : "))) << r.err.toStdString();
}
