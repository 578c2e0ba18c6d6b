// The image readers over the public test files of other projects, compared with Pillow, and on
// small files made here for the cases those files do not hold.
#include "core/imaging/image_reader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <tiffio.h>

namespace {

// Bytes of the process's address space now.
qint64 addressSpaceNow()
{
    long pages = 0;
    if (std::FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return qint64(pages) * sysconf(_SC_PAGESIZE);
}

// Reads `path` in a child process allowed 256 MB more address space than it starts with.
// Returns the child's outcome: "read", "refused", or what went wrong; `ms` the time it took.
std::string readInBoundedChild(const QString &path, qint64 &ms)
{
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const rlim_t limit = rlim_t(addressSpaceNow() + 256LL * 1024 * 1024);
        const rlimit rl { limit, limit };
        setrlimit(RLIMIT_AS, &rl);
        alarm(20);
        imagefile::Page page;
        QString error;
        _exit(imagefile::readFile(path, 0, page, &error) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ms = timer.elapsed();
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0 ? "read" : WEXITSTATUS(status) == 1 ? "refused" : "exit code";
    return WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status)) : "lost";
}

// Largest difference of a sample between two RGB images of the same size, -1 when the sizes differ.
int largestDifference(const QImage &a, const QImage &b, QPoint &where)
{
    if (a.size() != b.size())
        return -1;
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    int worst = 0;
    for (int r = 0; r < x.height(); ++r) {
        const uchar *p = x.constScanLine(r);
        const uchar *q = y.constScanLine(r);
        for (int i = 0; i < x.width() * 3; ++i) {
            const int d = std::abs(int(p[i]) - int(q[i]));
            if (d > worst) {
                worst = d;
                where = QPoint(i / 3, r);
            }
        }
    }
    return worst;
}

// A refusal the user can read: one of the readers' French sentences, no library's English.
bool isClearFrenchRefusal(const QString &error)
{
    static const QStringList english { QStringLiteral("error"), QStringLiteral("Error"), QStringLiteral("invalid"),
        QStringLiteral("libpng"), QStringLiteral("TIFF directory"), QStringLiteral("not a") };
    for (const QString &word : english)
        if (error.contains(word))
            return false;
    return error.startsWith(QStringLiteral("Image ")) || error.startsWith(QStringLiteral("Le contenu du fichier"));
}

} // namespace

TEST(ImageReaderCorpus, EveryImageHasPillowsPixelsOrAClearRefusalWithinItsLimits)
{
    const QDir corpus(QStringLiteral(VL_CORPUS_DIR "/images"));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_GT(names.size(), 50) << "corpus missing at " VL_CORPUS_DIR;

    QTemporaryDir reference;
    ASSERT_TRUE(reference.isValid());
    QStringList args { QStringLiteral(VL_TEST_SOURCE_DIR "/pillow_reference.py"), reference.path() };
    for (const QString &name : names)
        args << corpus.filePath(name);
    QProcess pillow;
    pillow.start(QStringLiteral("/usr/bin/python3"), args);
    ASSERT_TRUE(pillow.waitForFinished(120000));
    ASSERT_EQ(pillow.exitCode(), 0) << "Pillow (python3-pil, installed by scripts/setup) is needed: "
                                    << pillow.readAllStandardError().toStdString();

    int compared = 0, refused = 0;
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString path = corpus.filePath(name);
        qint64 ms = 0;
        const std::string outcome = readInBoundedChild(path, ms);
        if (ms > 300)
            std::printf("%s: %lld ms\n", qPrintable(name), ms);
        ASSERT_TRUE(outcome == "read" || outcome == "refused") << outcome << " after " << ms << " ms";

        imagefile::Page page;
        QString error;
        const bool read = imagefile::readFile(path, 0, page, &error);
        EXPECT_EQ(read, outcome == "read");
        const QString pillowImage = reference.filePath(name + QStringLiteral(".ppm"));
        if (!read) {
            ++refused;
            EXPECT_TRUE(isClearFrenchRefusal(error)) << error.toStdString();
            EXPECT_LT(ms, 1000) << "refused only after " << ms << " ms: " << error.toStdString();
            continue;
        }
        if (!QFile::exists(pillowImage))
            continue; // Pillow refuses it; a file read in part is fine
        const QImage expected(pillowImage);
        ASSERT_FALSE(expected.isNull());
        QPoint where;
        const int difference = largestDifference(page.image, expected, where);
        EXPECT_GE(difference, 0) << "size " << page.image.width() << "x" << page.image.height() << " against "
                                 << expected.width() << "x" << expected.height();
        // Two conversions of CIE L*a*b* to RGB (libtiff's and Pillow's) differ by up to 13 levels;
        // neither is the file's own.
        const int tolerance = name.contains(QLatin1String("lab-")) ? 16 : 2;
        EXPECT_LE(difference, tolerance) << "at " << where.x() << "," << where.y();
        ++compared;
    }
    // Most of the files are valid images that both decoders read.
    EXPECT_GT(compared, 70);
    std::printf("corpus: %d images compared with Pillow, %d refused\n", compared, refused);
}
