// assembly_writer_child OUTPUT PAGES: writes PAGES A4 300 dpi pages into OUTPUT in one pass and
// prints "page N" (flushed) as each page starts.
#include "core/output/page_assembly.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString output = QString::fromLocal8Bit(argv[1]);
    const int count = QString::fromLatin1(argv[2]).toInt();
    TConcatPageList pages;
    for (int i = 0; i < count; ++i) {
        TDibGraphic page(2480, 3508, ifTrueColor, 300, 300);
        page.mutableImage().fill(qRgb(20 * i, 100, 200));
        pages.append({ QStringLiteral("Page %1").arg(i + 1), page });
    }
    const Outcome written = WritePagesToPdf(output, pages, [](int page) {
        std::printf("page %d\n", page);
        std::fflush(stdout);
        return true;
    });
    return written ? 0 : 1;
}
