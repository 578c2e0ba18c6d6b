// PNG files whose chunks are larger than any real one: a few bytes announcing a gigabyte of
// calibration or text (as libpng's own "crasher" files do), or a chunk truly past the limit.
// They are refused at once and within a small bound of memory.
#include "core/imaging/image_reader.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <zlib.h>

extern char **environ;

namespace {

const QString kRefusal = QStringLiteral("Image PNG illisible : un bloc de données dépasse la taille admise.");

void appendBigEndian(QByteArray &b, quint32 v)
{
    b.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

// A chunk with `body` and a right CRC; its length field says `declared` bytes.
QByteArray chunk(const char *type, const QByteArray &body, quint32 declared)
{
    QByteArray c;
    appendBigEndian(c, declared);
    const QByteArray typed = QByteArray(type) + body;
    c += typed;
    appendBigEndian(c, quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size()))));
    return c;
}

QByteArray chunk(const char *type, const QByteArray &body)
{
    return chunk(type, body, quint32(body.size()));
}

// A one-pixel palette image with `extra` between its header and its palette.
QByteArray pngWith(const QByteArray &extra)
{
    const QByteArray raw("\0\0", 2);
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray packed(int(size), Qt::Uninitialized);
    compress(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(raw.constData()),
        uLong(raw.size()));
    packed.truncate(int(size));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", QByteArray("\0\0\0\1\0\0\0\1\x08\x03\0\0\0", 13)) + extra
        + chunk("PLTE", QByteArray("\x10\x20\x30", 3)) + chunk("IDAT", packed) + chunk("IEND", {});
}

// As libpng's crasher files: a chunk declaring 1 GB, four bytes of it, and the end.
QByteArray crasher(const char *type)
{
    QByteArray file
        = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", QByteArray("\0\0\0\1\0\0\0\1\x01\x03\0\0\0", 13));
    appendBigEndian(file, 0x3FFFFFFF);
    file += QByteArray(type) + QByteArray("\xae\xaf\x3f\xe6", 4);
    return file + chunk("IEND", {});
}

qint64 threadCpuMicroseconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000;
}

struct ChildUsage {
    int exitCode = -1;
    long peakKilobytes = 0;
    qint64 cpuMilliseconds = 0;
    QString err;
};

// Runs the command-line tool in a child process and reports what it used.
ChildUsage runCli(const QStringList &args, const QString &folder)
{
    std::vector<std::string> words { VL_CLI_PATH };
    for (const QString &a : args)
        words.push_back(a.toStdString());
    std::vector<char *> argv;
    argv.reserve(words.size() + 1);
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    // The engine's thread limit set beforehand, so that the tool does not start itself again.
    std::vector<std::string> env { "OMP_THREAD_LIMIT=1" };
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "OMP_THREAD_LIMIT=", 17) != 0)
            env.emplace_back(*e);
    std::vector<char *> envp;
    envp.reserve(env.size() + 1);
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string errPath = (folder + QStringLiteral("/stderr.txt")).toStdString();
    const std::string dir = folder.toStdString();

    ChildUsage usage;
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || dup2(fd, 2) < 0 || chdir(dir.c_str()) != 0)
            _exit(120);
        execve(argv[0], argv.data(), envp.data());
        _exit(121);
    }
    if (pid < 0)
        return usage;
    int status = 0;
    rusage used {};
    if (wait4(pid, &status, 0, &used) != pid)
        return usage;
    usage.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usage.peakKilobytes = used.ru_maxrss;
    usage.cpuMilliseconds = (qint64(used.ru_utime.tv_sec) + used.ru_stime.tv_sec) * 1000
        + (used.ru_utime.tv_usec + used.ru_stime.tv_usec) / 1000;
    QFile err(QString::fromStdString(errPath));
    if (err.open(QIODevice::ReadOnly))
        usage.err = QString::fromUtf8(err.readAll());
    return usage;
}

} // namespace

// Every chunk libpng could take memory for is bounded: the calibration chunks (pCAL, sCAL)
// libpng reads whole, the text, profile and metadata chunks it skips, and a chunk it knows
// nothing of. Before, a declared pCAL or sCAL took 1 GB and seconds before the file was found
// short.
TEST(PngChunkLimits, ChunksDeclaringAGigabyteAreRefusedAtOnce)
{
    for (const char *type : { "pCAL", "sCAL", "tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "eXIf", "hIST", "vpAg" }) {
        SCOPED_TRACE(type);
        const qint64 start = threadCpuMicroseconds();
        const Result<imagefile::Page> page = imagefile::read(crasher(type), imagefile::Format::Png, 0);
        EXPECT_LT(threadCpuMicroseconds() - start, 1'000'000);
        ASSERT_FALSE(page);
        EXPECT_EQ(page.kind(), FailureKind::TooLarge);
        EXPECT_EQ(page.detail(), kRefusal);
    }
}

// The limit holds for a chunk that is truly in the file, not only for one the file is too
// short for; metadata of a real size still reads.
TEST(PngChunkLimits, ChunkPastTheLimitIsRefusedAndLargeMetadataStillReads)
{
    const QByteArray calibration = QByteArray("scale\0", 6) + QByteArray(9 * 1024 * 1024, 'x');
    const Result<imagefile::Page> refused
        = imagefile::read(pngWith(chunk("pCAL", calibration)), imagefile::Format::Png, 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.kind(), FailureKind::TooLarge);
    EXPECT_EQ(refused.detail(), kRefusal);

    const QByteArray comment = QByteArray("Comment\0", 8) + QByteArray(2 * 1024 * 1024, 'y');
    const Result<imagefile::Page> page = imagefile::read(pngWith(chunk("tEXt", comment)), imagefile::Format::Png, 0);
    ASSERT_TRUE(page) << page.detail().toStdString();
    EXPECT_EQ(page->image.size(), QSize(1, 1));
    EXPECT_EQ(page->image.pixel(0, 0) & 0xFFFFFFu, 0x102030u);
}

// The whole tool, from start to refusal, within 256 MB and a second of processor time.
TEST(PngChunkLimits, CommandLineToolRefusesACrasherWithinItsMemoryBound)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *type : { "pCAL", "sCAL" }) {
        SCOPED_TRACE(type);
        const QString name = QStringLiteral("huge_%1_chunk.png").arg(QLatin1String(type));
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(crasher(type));
        f.close();
        const ChildUsage usage
            = runCli({ QStringLiteral("convert"), name, QStringLiteral("-o"), "out.bmp" }, dir.path());
        EXPECT_EQ(usage.exitCode, 2) << usage.err.toStdString();
        EXPECT_TRUE(usage.err.contains(QStringLiteral("un bloc de données dépasse la taille admise")))
            << usage.err.toStdString();
        EXPECT_LT(usage.peakKilobytes, 256 * 1024);
        EXPECT_LT(usage.cpuMilliseconds, 1000);
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.bmp"))));
        std::printf("%s: refused by the tool in %lld ms of processor time, %ld KB at most\n", type,
            usage.cpuMilliseconds, usage.peakKilobytes);
    }
}
