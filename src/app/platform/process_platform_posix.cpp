#include "app/platform/process_platform.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <csignal>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = { -1, -1 };

void onTerminate(int)
{
    const char c = 1;
    // Only async-signal-safe work here: the main loop picks the byte up.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &c, 1);
}

} // namespace

// SIGTERM and SIGINT arrive through a socket pair read by the main loop.
void CloseOnTerminationRequest(QWidget *mainWindow)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, qApp);
    QPointer<QWidget> target(mainWindow);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [target] {
        char c;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[1], &c, 1);
        if (target)
            target->close();
    });
    struct sigaction sa = {};
    sa.sa_handler = onTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}
