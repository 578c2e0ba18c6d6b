/*
 * Loads zlib at run time through SharedLibrary, looks up entry points, unloads and loads again,
 * and checks that a failed load gives a reason and leaves nothing loaded.
 */
#include "core/common/shared_library.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// The zlib the tests link is also there to be loaded at run time.
const QString kZlib = QStringLiteral("libz.so.1");

TEST(SharedLibrary, ResolvesTheEntryPointsOfALoadedLibrary)
{
    SharedLibrary lib;
    QString error;
    ASSERT_TRUE(lib.load(kZlib, error)) << error.toStdString();
    EXPECT_TRUE(lib.isLoaded());
    using VersionFn = const char *(*)();
    const auto version = reinterpret_cast<VersionFn>(lib.symbol("zlibVersion"));
    ASSERT_NE(version, nullptr);
    // Calling the pointer proves more than a non-null address: the loaded zlib must report the
    // version of the linked one.
    EXPECT_STREQ(version(), zlibVersion());
    EXPECT_EQ(lib.symbol("no_such_entry_point"), nullptr);

    lib.unload();
    EXPECT_FALSE(lib.isLoaded());
    // After unloading, a name that was found before gives null.
    EXPECT_EQ(lib.symbol("zlibVersion"), nullptr);
    // Loading again after unloading works.
    ASSERT_TRUE(lib.load(kZlib, error)) << error.toStdString();
    EXPECT_NE(lib.symbol("zlibVersion"), nullptr);
}

TEST(SharedLibrary, AMissingLibraryGivesTheSystemsReason)
{
    SharedLibrary lib;
    QString error;
    EXPECT_FALSE(lib.load(QStringLiteral("libvellumio-none.so.9"), error));
    EXPECT_FALSE(lib.isLoaded());
    EXPECT_TRUE(error.contains(QStringLiteral("libvellumio-none.so.9"))) << error.toStdString();
    EXPECT_EQ(lib.symbol("zlibVersion"), nullptr);
}

} // namespace
