// A program that converts pages through the library's code, for the test of what becomes of the
// rendering helper when its parent ends: converts page 1 of the first file given, prints
// "ready <helper's process id>", then either converts page 1 of the second file given (printing
// "busy" first) or waits for its input to end. The test ends it in either state.

#include "render_process.h"
#include "vlcnv.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool convert(const char *file)
{
    char fileName[VLCNV_FILENAME_SIZE] = {};
    std::strncpy(fileName, file, VLCNV_FILENAME_SIZE - 1);
    int32_t page = 1;
    void *bitmap = nullptr;
    char message[VLCNV_MESSAGE_SIZE];
    const bool done = VL00NPDF_ConvertPDF(fileName, &page, &bitmap, message) == VLCNV_OK;
    std::free(bitmap);
    return done;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    vlcnv::RenderLimits limits;
    limits.helperPath = QStringLiteral(VLCNV_RENDER_HELPER);
    vlcnv::setRenderLimits(limits);
    if (!convert(argv[1]))
        return 1;
    std::printf("ready %lld\n", static_cast<long long>(vlcnv::keptHelperProcessId()));
    std::fflush(stdout);
    if (argc > 2) {
        std::printf("busy\n");
        std::fflush(stdout);
        convert(argv[2]);
        return 0;
    }
    while (std::fgetc(stdin) != EOF) { }
    return 0;
}
