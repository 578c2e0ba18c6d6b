// The batch tool over the public test files of other PDF projects: every file is either read and
// appended to without losing or changing anything, or refused and left as it was.
#include "support/required_parts.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so that the measured child gets this process's environment.
extern char **environ;

namespace {

struct ToolRun {
    // Stays -1 when the program does not start, runs out of time or crashes, so it never equals
    // one of the exit codes the tests expect.
    int code = -1;
    QString out;
    QString err;
};

// Runs a program to its end and collects both outputs. It waits up to 10 s for the start and 60 s
// for the finish; past either limit the result keeps its defaults, with empty outputs.
ToolRun run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    ToolRun r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000))
        return r;
    // exitCode means something only after a normal exit, so a crash is mapped to -1.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Processor time, in milliseconds, used so far by the child processes that have ended (with
// the children they waited for).
double childrenProcessorMs()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The raw (still filtered) data of a stream, or a mark when it cannot be had.
std::string raw(QPDFObjectHandle stream)
{
    // An exception becomes text, so one damaged stream does not stop pageStreams from collecting
    // the others.
    try {
        if (!stream.isStream())
            return "(not a stream)";
        const std::shared_ptr<Buffer> data = stream.getRawStreamData();
        // The size is given explicitly because stream data can contain zero bytes.
        return std::string(reinterpret_cast<const char *>(data->getBuffer()), data->getSize());
    } catch (const std::exception &e) {
        return std::string("(unreadable) ") + e.what();
    }
}

// For each page, the raw data of its content streams and of the XObjects of its resources
// (inherited ones included), keyed by page index and name.
std::map<std::string, std::string> pageStreams(const QString &path)
{
    std::map<std::string, std::string> streams;
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // Throws when the document cannot be read. The corpus test gets here only after qpdfPageCount
    // has succeeded on the original.
    pdf.processFile(QFile::encodeName(path).constData());
    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    for (size_t i = 0; i < pages.size(); ++i) {
        QPDFPageObjectHelper page = pages[i];
        const std::string prefix = "page " + std::to_string(i + 1) + " ";
        QPDFObjectHandle contents = page.getObjectHandle().getKey("/Contents");
        // /Contents may be one stream or an array of them. Array parts are numbered from 0 and
        // pages from 1, as in "page 1 contents 0"; a page without contents adds no entry.
        if (contents.isArray()) {
            for (int k = 0; k < contents.getArrayNItems(); ++k)
                streams[prefix + "contents " + std::to_string(k)] = raw(contents.getArrayItem(k));
        } else if (!contents.isNull()) {
            streams[prefix + "contents"] = raw(contents);
        }
        // The false argument asks for the object as found, without making a private copy of shared
        // resources.
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        QPDFObjectHandle xobjects = resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle();
        if (xobjects.isDictionary()) {
            for (const std::string &key : xobjects.getKeys())
                streams[prefix + key] = raw(xobjects.getKey(key));
        }
    }
    return streams;
}

// Asks the qpdf command for the count, independently of the tool under test. Gives -1 when the
// command fails or prints no number.
int qpdfPageCount(const QString &path)
{
    const ToolRun r = run(QStringLiteral("qpdf"), { QStringLiteral("--show-npages"), path });
    bool ok = false;
    const int n = r.out.trimmed().toInt(&ok);
    // qpdf exits with 3 when it succeeded with warnings, so the count still holds.
    return ok && (r.code == 0 || r.code == 3) ? n : -1;
}

} // namespace

// One run of the tool with what it cost: its peak resident memory and processor time, read from
// the kernel's account of that child alone.
struct MeasuredRun {
    int code = -1;
    long peakKilobytes = 0;
    double processorSeconds = 0;
    QByteArray out;
};

// Starts the tool with posix_spawn and waits with wait4, which returns the resource usage of that
// one process. Standard output goes to outputFile, while standard error stays that of the test.
// There is no time limit here, unlike in run.
MeasuredRun measured(const QStringList &args, const QString &outputFile)
{
    MeasuredRun r;
    std::vector<std::string> storage { VL_CLI_PATH };
    for (const QString &a : args)
        storage.push_back(a.toStdString());
    // argv points into the strings of storage, so storage must be complete first: growing it
    // afterwards could move them and leave dangling pointers.
    std::vector<char *> argv;
    argv.reserve(storage.size() + 1);
    for (std::string &a : storage)
        argv.push_back(a.data());
    // The argument array must end with a null pointer.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(
        &actions, 1, QFile::encodeName(outputFile).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number, 0 meaning success. On failure there is no child to wait
    // for, and code stays -1.
    if (started != 0)
        return r;
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return r;
    // A child ended by a signal has no exit status and gives -1.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Linux reports ru_maxrss in kilobytes, the unit of the limits in the test below.
    r.peakKilobytes = usage.ru_maxrss;
    // User and kernel time are added: 1 s 250,000 µs and 0 s 500,000 µs give 1.75 s.
    r.processorSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.out = bytes(outputFile);
    return r;
}

// A valid file of 65,000 small objects packed in one object stream (a page of 32,768 links):
// describing it reads only the objects it needs; adding a page to it reads the document once at
// a time.
TEST(CliCorpus, AFileOfManySmallObjectsIsDescribedAndAppendedToWithinBounds)
{
    const QDir corpus(QStringLiteral(VL_CORPUS_DIR "/pdf"));
    VL_NEED_CORPUS(corpus.exists()) << "no test files at " << corpus.path().toStdString();
#if defined(__SANITIZE_ADDRESS__)
    constexpr long kScale = 3; // the sanitizer's shadow memory and quarantine
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    constexpr long kScale = 3;
#else
    constexpr long kScale = 1;
#endif
#else
    constexpr long kScale = 1;
#endif
    QTemporaryDir dir;
    const QString work = dir.filePath(QStringLiteral("links.pdf"));
    ASSERT_TRUE(QFile::copy(corpus.filePath(QStringLiteral("pdfjs-bug1978317.pdf")), work));
    QFile::setPermissions(work, QFile::ReadOwner | QFile::WriteOwner);
    QImage page(30, 20, QImage::Format_Grayscale8);
    page.fill(90);
    ASSERT_TRUE(page.save(dir.filePath(QStringLiteral("page.png"))));
    const QString output = dir.filePath(QStringLiteral("out.txt"));

    const MeasuredRun info = measured({ QStringLiteral("info"), work }, output);
    EXPECT_EQ(info.code, 0);
    EXPECT_TRUE(info.out.contains("\nPages : 1\n")) << info.out.toStdString();
    EXPECT_LT(info.peakKilobytes, 128 * 1024 * kScale);
    EXPECT_LT(info.processorSeconds, 2.0 * kScale);

    // The library that checks the document keeps every object it reads (some 320 MB here): held
    // once, never twice.
    const MeasuredRun append
        = measured({ QStringLiteral("append"), work, dir.filePath(QStringLiteral("page.png")) }, output);
    EXPECT_EQ(append.code, 0) << append.out.toStdString();
    EXPECT_LT(append.peakKilobytes, 450 * 1024 * kScale);
    EXPECT_EQ(qpdfPageCount(work), 2);
    std::printf("info: %ld KB, %.2f s; append: %ld KB, %.2f s\n", info.peakKilobytes, info.processorSeconds,
        append.peakKilobytes, append.processorSeconds);
}

TEST(CliCorpus, EveryPublicPdfIsAppendedIntactOrRefusedUntouched)
{
    const QDir corpus(QStringLiteral(VL_CORPUS_DIR "/pdf"));
    VL_NEED_CORPUS(corpus.exists()) << "no test files at " << corpus.path().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage page(60, 40, QImage::Format_RGB888);
    page.fill(qRgb(200, 30, 30));
    page.setDotsPerMeterX(qRound(72 / 0.0254));
    page.setDotsPerMeterY(qRound(72 / 0.0254));
    const QString image = dir.filePath(QStringLiteral("page.png"));
    ASSERT_TRUE(page.save(image));
    const QString cli = QStringLiteral(VL_CLI_PATH);

    const QStringList files = corpus.entryList({ "*.pdf", "*.Pdf", "*.PDF" }, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 90);
    int appended = 0, refused = 0;
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString original = corpus.filePath(name);
        const int expected = qpdfPageCount(original);

        // info: the library's page count, or a clear error; never a count of 0 that hides pages.
        const ToolRun info = run(cli, { QStringLiteral("info"), original });
        if (info.code == 0) {
            const QRegularExpressionMatch m
                = QRegularExpression(QStringLiteral("^Pages : (\\d+)$"), QRegularExpression::MultilineOption)
                      .match(info.out);
            ASSERT_TRUE(m.hasMatch()) << info.out.toStdString();
            EXPECT_EQ(m.captured(1).toInt(), expected);
        } else {
            EXPECT_EQ(info.code, 2);
            EXPECT_TRUE(info.err.startsWith(QStringLiteral("vellumio-cli : Le document PDF")))
                << info.err.toStdString();
        }

        // append: one more page, every earlier stream as it was; or a refusal and the same bytes.
        const QString work = dir.filePath(QStringLiteral("work.pdf"));
        QFile::remove(work);
        ASSERT_TRUE(QFile::copy(original, work));
        const QByteArray before = bytes(original);
        const ToolRun append = run(cli, { QStringLiteral("append"), work, image });
        if (append.code == 0) {
            ++appended;
            ASSERT_GE(expected, 0) << "appended to a file the library cannot read";
            EXPECT_EQ(qpdfPageCount(work), expected + 1);
            const ToolRun check = run(QStringLiteral("qpdf"), { QStringLiteral("--check"), work });
            EXPECT_EQ(check.code, 0) << check.out.toStdString() << check.err.toStdString();
            std::map<std::string, std::string> old = pageStreams(original);
            std::map<std::string, std::string> now = pageStreams(work);
            for (const auto &[key, data] : old) {
                SCOPED_TRACE(key);
                ASSERT_TRUE(now.count(key));
                EXPECT_TRUE(now[key] == data) << "stream changed";
            }
        } else {
            ++refused;
            EXPECT_EQ(append.code, 2);
            EXPECT_FALSE(append.err.trimmed().isEmpty());
            EXPECT_EQ(bytes(work), before) << "refused, yet the file changed";
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "no temporary file left";
    }
    std::printf("%d files appended to, %d refused\n", appended, refused);
    EXPECT_GE(appended, files.size() * 3 / 4);
}

TEST(CliCorpus, ThreePageFilesWithoutSpaceAfterNamesGetAFourthPage)
{
    const QDir corpus(QStringLiteral(VL_CORPUS_DIR "/pdf"));
    VL_NEED_CORPUS(corpus.exists()) << "no test files at " << corpus.path().toStdString();
    QTemporaryDir dir;
    QImage page(30, 20, QImage::Format_Grayscale8);
    page.fill(90);
    ASSERT_TRUE(page.save(dir.filePath(QStringLiteral("page.png"))));
    for (const char *name : { "imagepdf-3pages-Kids-nospace.pdf", "imagepdf-3pages-MediaBox-nospace.pdf" }) {
        SCOPED_TRACE(name);
        const QString work = dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(QFile::copy(corpus.filePath(QString::fromLatin1(name)), work));
        const ToolRun info = run(QStringLiteral(VL_CLI_PATH), { QStringLiteral("info"), work });
        EXPECT_TRUE(info.out.contains(QStringLiteral("\nPages : 3\n"))) << info.out.toStdString();
        const ToolRun append = run(
            QStringLiteral(VL_CLI_PATH), { QStringLiteral("append"), work, dir.filePath(QStringLiteral("page.png")) });
        EXPECT_EQ(append.code, 0) << append.err.toStdString();
        EXPECT_EQ(qpdfPageCount(work), 4);
    }
}

// render: every file gives its first page, or a French error, within the library's 10 s (and the
// tool's start-up), counted in processor time; the engine's own messages never reach the
// terminal.
TEST(CliCorpus, EveryPublicPdfRendersAPageOrAClearErrorInTime)
{
    const QDir corpus(QStringLiteral(VL_CORPUS_DIR "/pdf"));
    VL_NEED_CORPUS(corpus.exists()) << "no test files at " << corpus.path().toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString image = dir.filePath(QStringLiteral("page.bmp"));
    const QStringList files = corpus.entryList({ "*.pdf", "*.Pdf", "*.PDF" }, QDir::Files, QDir::Name);
    ASSERT_GE(files.size(), 90);
    QStringList refused;
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        QFile::remove(image);
        const double before = childrenProcessorMs();
        const ToolRun render
            = run(QStringLiteral(VL_CLI_PATH), { QStringLiteral("render"), corpus.filePath(name), "1", "-o", image });
        EXPECT_LT(childrenProcessorMs() - before, 12000);
        if (render.code == 0) {
            const QImage page(image);
            EXPECT_FALSE(page.isNull());
            EXPECT_TRUE(render.err.isEmpty()) << render.err.toStdString();
            EXPECT_TRUE(render.out.contains(QStringLiteral("page 1 ("))) << render.out.toStdString();
        } else {
            refused << name;
            EXPECT_EQ(render.code, 2);
            EXPECT_FALSE(QFile::exists(image));
            // One line: the tool's name and a French sentence.
            EXPECT_TRUE(render.err.startsWith(QStringLiteral("vellumio-cli : "))) << render.err.toStdString();
            EXPECT_EQ(render.err.count(QLatin1Char('\n')), 1) << render.err.toStdString();
        }
    }
    std::printf("refused: %s\n", qPrintable(refused.join(QStringLiteral(", "))));
    // The looping page tree is refused.
    EXPECT_TRUE(refused.contains(QStringLiteral("deep-pages.pdf")));
}
