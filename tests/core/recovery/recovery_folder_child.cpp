// A program that keeps documents in a recovery folder and then waits to be killed: the tests of
// folders left by dead programs start it, wait for "ready <folder>" and kill it with SIGKILL.
// Usage: recovery_folder_child ROOT PAGES

#include "core/recovery/recovery_folder.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    QString error;
    auto folderMade = RecoveryFolder::create(QString::fromLocal8Bit(argv[1]));
    error = folderMade ? QString() : folderMade.detail();
    auto folder = folderMade ? std::move(folderMade).value() : nullptr;
    if (!folder) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const int pages = QByteArray(argv[2]).toInt();
    // Kept in the reverse of their order: the order of the index decides.
    for (int i = pages; i >= 1; --i) {
        RecoveryDocument d;
        d.key = QStringLiteral("d%1").arg(i);
        d.number = i;
        d.order = i;
        d.title = QStringLiteral("(Document non enregistré n° %1)").arg(i);
        d.tabText = d.title;
        TDibGraphic page(40 + i, 30, ifTrueColor, 300, 300);
        QImage &pixels = page.mutableImage();
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width() * 3; ++x)
                pixels.scanLine(y)[x] = uchar((x * 7 + y * 13 + i * 31) ^ (x * y + i));
        if (const Outcome stored = folder->storePage(d, page); !stored) {
            std::fprintf(stderr, "%s\n", qPrintable(stored.detail()));
            return 1;
        }
    }
    std::printf("ready %s\n", qPrintable(folder->path()));
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}
