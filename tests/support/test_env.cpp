/*
 * Gives a test process its own folder tree in place of the user's. isolateUserFolders builds the
 * tree on its first call and points the environment at it; g_root keeps it for privateRoot, which
 * is empty before that, and for later calls, which return the same path. dataDir stands apart:
 * VL_TEST_DATA wins when set, otherwise the source tree is used.
 */
#include "support/test_env.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace testenv {
namespace {
std::unique_ptr<QTemporaryDir> g_root;
}

QString isolateUserFolders()
{
    if (g_root)
        return g_root->path();
    g_root = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vellumio-test-XXXXXX"));
    const QString root = g_root->path();
    const char *names[] = { "config", "cache", "data", "runtime", "home" };
    for (const char *n : names)
        QDir(root).mkpath(QString::fromLatin1(n));
    // XDG asks for a runtime folder that its owner alone can enter.
    QFile::setPermissions(
        root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", QFile::encodeName(root + QStringLiteral("/home")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/cache")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/runtime")));
    return root;
}

QString privateRoot()
{
    return g_root ? g_root->path() : QString();
}

QString dataDir()
{
    const QByteArray env = qgetenv("VL_TEST_DATA");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return QStringLiteral(VL_SOURCE_DIR "/tests/data");
}

} // namespace testenv
