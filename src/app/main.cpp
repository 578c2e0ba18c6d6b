#include "app/app_wiring.h"
#include "ui/app/main_window.h"
#include "core/ocr/engine_thread_limit.h"
#include "core/scanning/acquisition_service.h"
#include "ui/documents/document_workspace.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QSocketNotifier>
#include <QTranslator>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onTerminate(int)
{
    const char c = 1;
    // Only async-signal-safe work here: the main loop picks the byte up.
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &c, 1);
}

// SIGTERM and SIGINT close the main window as the close box does (documents are asked first).
void closeGracefullyOnSignals(QWidget *mainWindow)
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

} // namespace

int main(int argc, char **argv)
{
    // The OCR engine reads its thread limit once, when the process starts: start again with it.
    RestartWithEngineThreadLimit(argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vellumio"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vellumio"));
    QApplication::setApplicationVersion(QStringLiteral(VL_APP_VERSION));
    QApplication::setOrganizationName(QStringLiteral("KYP"));
    QApplication::setDesktopFileName(QStringLiteral("vellumio"));

    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));

    // The scanning service lives from before the main window to after it.
    std::unique_ptr<AcquisitionService> scanning = CreateScanningService();
    std::unique_ptr<DocumentWorkspace> documents = CreateDocumentWorkspace();
    int code = 0;
    {
        TVL20W001 window(MakeMainWindowServices(*scanning, *documents));
        closeGracefullyOnSignals(&window);
        window.show();
        window.activateWindow();
        code = app.exec();
    }
    scanning.reset();
    return code;
}
