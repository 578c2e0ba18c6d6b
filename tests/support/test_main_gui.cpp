// Test main for the headless core: a QGuiApplication on the offscreen platform.
#include "support/test_env.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testenv::isolateUserFolders();
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
#ifdef VL_TEST_QUICK_EXIT
    // SANE's test backend can hang in its own exit code (a thread of the backend) after every
    // result is written: leave without running the exit handlers.
    std::fflush(nullptr);
    std::_Exit(result);
#endif
    return result;
}
