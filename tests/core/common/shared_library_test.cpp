#include "core/common/shared_library.h"
#include "support/result_assert.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// The zlib the tests link is also there to be loaded at run time.
const QString kZlib = QStringLiteral("libz.so.1");

TEST(SharedLibrary, ResolvesTheEntryPointsOfALoadedLibrary)
{
    SharedLibrary lib;
    ASSERT_TRUE(succeeded(lib.load(kZlib)));
    EXPECT_TRUE(lib.isLoaded());
    using VersionFn = const char *(*)();
    const auto version = reinterpret_cast<VersionFn>(lib.symbol("zlibVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), zlibVersion());
    EXPECT_EQ(lib.symbol("no_such_entry_point"), nullptr);

    lib.unload();
    EXPECT_FALSE(lib.isLoaded());
    EXPECT_EQ(lib.symbol("zlibVersion"), nullptr);
    // Loading again after unloading works.
    ASSERT_TRUE(succeeded(lib.load(kZlib)));
    EXPECT_NE(lib.symbol("zlibVersion"), nullptr);
}

TEST(SharedLibrary, AMissingLibraryGivesTheSystemsReason)
{
    QTemporaryDir dir;
    // A file that is there but holds no library.
    const QString junk = dir.filePath(QStringLiteral("libvellumio-junk.so"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library");
    file.close();
    const struct {
        QString name;
        FailureKind kind;
    } cases[] = {
        { QStringLiteral("libvellumio-none.so.9"), FailureKind::NotFound }, // searched for by the loader
        { dir.filePath(QStringLiteral("libvellumio-none.so.9")), FailureKind::NotFound },
        { junk, FailureKind::Unavailable },
    };
    for (const auto &c : cases) {
        SharedLibrary lib;
        const Outcome loaded = lib.load(c.name);
        ASSERT_FALSE(loaded) << c.name.toStdString();
        EXPECT_EQ(loaded.kind(), c.kind) << c.name.toStdString() << ": " << failureKindName(loaded.kind());
        EXPECT_TRUE(loaded.detail().contains(c.name)) << loaded.detail().toStdString();
        EXPECT_FALSE(lib.isLoaded());
        EXPECT_EQ(lib.symbol("zlibVersion"), nullptr);
    }
    // A failed load leaves no library behind, even one loaded before.
    SharedLibrary lib;
    ASSERT_TRUE(succeeded(lib.load(kZlib)));
    EXPECT_FALSE(lib.load(junk));
    EXPECT_FALSE(lib.isLoaded());
}

} // namespace
