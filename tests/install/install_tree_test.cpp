// The install rules, run into a temporary prefix as `cmake --install` runs them: what lands
// where, and whether the installed programs work from there without the build tree.

#include "app_version.h"
#include "support/french_page.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// GoogleTest finds this through the argument's namespace, which for QString is the global one;
// inside the unnamed namespace below it would not be found. It makes failed comparisons show
// readable text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// `code` is the exit code, or -1 when the program did not start, did not finish in time or
// crashed, so a comparison with 0 fails in those cases too.
struct ProcessRun {
    int code = -1;
    QString out, err;
};

// Runs a program to its end and collects both outputs. waitForFinished() is false for a failed
// start as well as for a timeout, so both give the same message in `err`, with `code` left at -1.
ProcessRun run(const QString &program, const QStringList &args, const QProcessEnvironment &env, int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    ProcessRun r;
    if (!p.waitForFinished(timeoutMs)) {
        // The killed process is waited for, so that it is gone before `p` is destroyed.
        p.kill();
        p.waitForFinished(5000);
        r.err = QStringLiteral("did not finish: ") + program;
        return r;
    }
    // After a crash exitCode() has no meaning, so -1 takes its place.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// What an installed program sees: nothing of the build tree, no library path of the test's.
QProcessEnvironment cleanEnvironment(const QString &home)
{
    // PATH and the rest are kept. Settings and cache go below `home`, away from the user's own,
    // and the offscreen platform lets the program open windows without a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LD_LIBRARY_PATH"));
    env.remove(QStringLiteral("TESSDATA_PREFIX"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// The installation is made once and shared by the tests through static members, so what one test
// adds to the prefix is there for the next one.
class InstallTreeTest : public ::testing::Test
{
protected:
    // A failed assertion here just ends this function. s_install.code then keeps its initial -1,
    // and SetUp() makes each test fail instead of letting it run on an incomplete prefix.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_dir->isValid());
        s_prefix = s_dir->filePath(QStringLiteral("prefix"));
        s_home = s_dir->filePath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(s_home));
        // The result is stored, not checked, here; SetUp() reports it with the output of cmake.
        s_install = run(QStringLiteral(VL_CMAKE_COMMAND),
            { QStringLiteral("--install"), QStringLiteral(VL_BUILD_DIR), QStringLiteral("--prefix"), s_prefix },
            QProcessEnvironment::systemEnvironment());
    }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override
    {
        // A fatal failure in SetUp() skips the body of the test.
        ASSERT_EQ(s_install.code, 0) << s_install.out.toStdString() << s_install.err.toStdString();
    }

    // `folder` must be relative to the prefix, as the two are simply joined with a slash.
    static QString path(const char *folder, const QString &name)
    {
        return s_prefix + QLatin1Char('/') + QLatin1String(folder) + QLatin1Char('/') + name;
    }
    static QString bin(const QString &name) { return path(VL_INSTALL_BINDIR, name); }
    static QString lib(const QString &name) { return path(VL_INSTALL_LIBDIR, name); }
    static QString data(const QString &name) { return path(VL_INSTALL_DATADIR, name); }
    // The output of `readelf -d`, or an empty string if readelf cannot run. An empty string would
    // satisfy a check that some text is absent, so callers also look for text that must be there.
    static QString dynamicSection(const QString &file)
    {
        return run(QStringLiteral("readelf"), { QStringLiteral("-d"), file }, QProcessEnvironment::systemEnvironment())
            .out;
    }

    static std::unique_ptr<QTemporaryDir> s_dir;
    static QString s_prefix, s_home;
    static ProcessRun s_install;
};

std::unique_ptr<QTemporaryDir> InstallTreeTest::s_dir;
QString InstallTreeTest::s_prefix;
QString InstallTreeTest::s_home;
ProcessRun InstallTreeTest::s_install;

} // namespace

// Checks the files and how they find each other: the run path of program and module, the links and
// soname of the library, the public header and the libraries of the OCR module.
TEST_F(InstallTreeTest, ProgramsLibraryAndHeaderGoToTheStandardFolders)
{
    // The programs, and the batch tool's module that renders PDF pages (vellumio-cli runs its
    // other commands in modules, and links the library through them).
    const QString renderModule = path(VL_INSTALL_LIBEXECDIR, QStringLiteral("vellumio/vellumio-cli-render.so"));
    for (const QString &installed : { bin(QStringLiteral("vellumio")), renderModule }) {
        const QFileInfo file(installed);
        // The module is loaded by another program and not started itself, so it need not carry the
        // executable bit.
        EXPECT_TRUE(file.isFile() && (installed == renderModule || file.isExecutable()))
            << file.filePath().toStdString();
        // The run path leads from the installed program to the installed library, never to the build.
        const QString dynamic = dynamicSection(file.filePath());
        // $ORIGIN stands for the folder of the file itself, so the run path still holds when the
        // prefix is moved. The bracket in the searched text requires it to come first in the path.
        EXPECT_TRUE(dynamic.contains(QStringLiteral("(RUNPATH)")) && dynamic.contains(QStringLiteral("[$ORIGIN/")))
            << dynamic.toStdString();
        EXPECT_FALSE(dynamic.contains(QStringLiteral(VL_BUILD_DIR))) << dynamic.toStdString();
        EXPECT_TRUE(dynamic.contains(QStringLiteral("libvlcnv.so." VL_SONAME_VERSION))) << dynamic.toStdString();
    }

    const QString soname = QStringLiteral("libvlcnv.so." VL_SONAME_VERSION);
    // The real file carries the full version. Two links lead to it: libvlcnv.so, used when
    // linking, points to the soname, and the soname, used by the loader, points to the file.
    // symLinkTarget() follows one step, so both links are tested separately.
    const QFileInfo real(lib(QStringLiteral("libvlcnv.so." VL_LIBRARY_VERSION)));
    EXPECT_TRUE(real.isFile() && !real.isSymLink()) << real.filePath().toStdString();
    EXPECT_EQ(QFileInfo(lib(soname)).symLinkTarget(), real.filePath());
    EXPECT_EQ(QFileInfo(lib(QStringLiteral("libvlcnv.so"))).symLinkTarget(), lib(soname));
    const QString dynamic = dynamicSection(real.filePath());
    // The soname stored in the library is what programs record when they link to it, so it must
    // equal the name of the installed link.
    EXPECT_TRUE(dynamic.contains(QStringLiteral("Library soname: [") + soname + QLatin1Char(']')))
        << dynamic.toStdString();

    QFile header(path(VL_INSTALL_INCLUDEDIR, QStringLiteral("vlcnv.h")));
    ASSERT_TRUE(header.open(QIODevice::ReadOnly));
    EXPECT_TRUE(header.readAll().contains("VL00NPDF_ConvertPDF"));

    // "ocr" runs in a module of its own, with every library it needs found from the prefix.
    const QString ocrModule = path(VL_INSTALL_LIBEXECDIR, QStringLiteral("vellumio/vellumio-cli-ocr.so"));
    ASSERT_TRUE(QFileInfo(ocrModule).isFile()) << ocrModule.toStdString();
    // Run without LD_LIBRARY_PATH, so a library is found through the run path or the system and
    // not through the test's own setting.
    const ProcessRun ocrLibraries = run(QStringLiteral("ldd"), { ocrModule }, cleanEnvironment(s_home));
    EXPECT_EQ(ocrLibraries.code, 0) << ocrLibraries.err.toStdString();
    EXPECT_TRUE(ocrLibraries.out.contains(QStringLiteral("libtesseract"))) << ocrLibraries.out.toStdString();
    // ldd can succeed and still list a library as "not found", so the exit code alone is not
    // enough.
    EXPECT_FALSE(ocrLibraries.out.contains(QStringLiteral("not found"))) << ocrLibraries.out.toStdString();

    // Nothing but French data goes into the program's data folder, and only when asked for.
    EXPECT_FALSE(QFileInfo::exists(data(QStringLiteral("vellumio/tessdata"))));
}

// The batch tool runs from the prefix, its PDF pages rendered by the installed library.
TEST_F(InstallTreeTest, InstalledCliRunsWithTheInstalledLibrary)
{
    const QProcessEnvironment env = cleanEnvironment(s_home);
    const ProcessRun help = run(bin(QStringLiteral("vellumio-cli")), { QStringLiteral("--help") }, env);
    EXPECT_EQ(help.code, 0) << help.err.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("vellumio-cli"))) << help.out.toStdString();

    // "render" runs in the module that links the library.
    const QString renderModule = path(VL_INSTALL_LIBEXECDIR, QStringLiteral("vellumio/vellumio-cli-render.so"));
    EXPECT_TRUE(QFileInfo(bin(QStringLiteral("vellumio-cli"))).isExecutable());
    const ProcessRun ldd = run(QStringLiteral("ldd"), { renderModule }, env);
    const QString soname = QStringLiteral("libvlcnv.so." VL_SONAME_VERSION);
    // ldd prints "NAME => PATH (ADDRESS)". The path starts after the name and the 4 characters of
    // " => " and ends before " (".
    const qsizetype from = ldd.out.indexOf(soname + QStringLiteral(" => "));
    // Without this line in the output the positions computed below would be meaningless, so the
    // test stops here.
    ASSERT_GE(from, 0) << ldd.out.toStdString();
    const qsizetype start = from + soname.size() + 4;
    const QString loaded = ldd.out.mid(start, ldd.out.indexOf(QStringLiteral(" ("), start) - start);
    // Both sides are resolved through their links: the loader reports the name of the link, and
    // the temporary folder may itself lie behind one.
    EXPECT_EQ(QFileInfo(loaded).canonicalFilePath(), QFileInfo(lib(soname)).canonicalFilePath());
    EXPECT_FALSE(ldd.out.contains(QStringLiteral("not found"))) << ldd.out.toStdString();

    QTemporaryDir work;
    const QString pdf = work.filePath(QStringLiteral("page.pdf"));
    {
        // Painter and writer are destroyed at the end of the block, which completes the PDF on
        // disk before the tool opens it.
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A5));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        // Black above and white below: a page that came out blank or upside down would fail the
        // two colour checks.
        painter.fillRect(QRect(0, 0, writer.width(), writer.height() / 2), Qt::black);
    }
    const QString png = work.filePath(QStringLiteral("page.png"));
    const ProcessRun render = run(bin(QStringLiteral("vellumio-cli")),
        { QStringLiteral("render"), pdf, QStringLiteral("1"), QStringLiteral("-o"), png }, env);
    ASSERT_EQ(render.code, 0) << render.err.toStdString();
    // A missing or damaged file gives a null image. The width expected below comes from A5's 148
    // mm: 148 / 25.4 × 120 = 699.2 pixels.
    const QImage page(png);
    ASSERT_FALSE(page.isNull());
    // A5 at 120 dots per inch, its top left corner black.
    EXPECT_NEAR(page.width(), 699, 2);
    EXPECT_EQ(page.pixelColor(5, 5), QColor(Qt::black));
    // Five pixels inside the edge, so that smoothing at the border does not change the colour.
    EXPECT_EQ(page.pixelColor(5, page.height() - 5), QColor(Qt::white));
}

// The installed program starts (libraries, plugins and resources found) and keeps running.
TEST_F(InstallTreeTest, InstalledProgramStarts)
{
    QProcessEnvironment env = cleanEnvironment(s_home);
    // A short run first: it ends by itself and shows that the libraries load and that the version
    // is that of the build.
    const ProcessRun version = run(bin(QStringLiteral("vellumio")), { QStringLiteral("--version") }, env);
    EXPECT_EQ(version.code, 0) << version.err.toStdString();
    EXPECT_TRUE(version.out.contains(QStringLiteral(VL_APP_VERSION))) << version.out.toStdString();

    QProcess program;
    program.setProcessEnvironment(env);
    program.start(bin(QStringLiteral("vellumio")), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    // Here a timeout is the success: the program must still be running after 4 s. waitForStarted()
    // alone would miss a library that cannot be loaded, because that ends the process just after
    // it has started.
    EXPECT_FALSE(program.waitForFinished(4000)) << program.readAllStandardError().toStdString();
    program.terminate();
    if (!program.waitForFinished(20000)) {
        // Killed before the failure is reported, so that no program is left running from a folder
        // about to be deleted.
        program.kill();
        program.waitForFinished(5000);
        FAIL() << "the program did not end on SIGTERM";
    }
}

// The application id ties these files together: it names the desktop entry, the icons and the
// metadata, and the entry refers to its icon by it.
TEST_F(InstallTreeTest, DesktopEntryIconsAndMetadata)
{
    const QString id = QStringLiteral(VL_APP_ID);
    const QString desktop = data(QStringLiteral("applications/") + id + QStringLiteral(".desktop"));
    QFile entry(desktop);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(entry.readAll());
    // The line break in front ties the key to the start of a line. The one behind demands the
    // exact value, while Exec and Comment[fr] below are left open for what may follow.
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=") + id + QLatin1Char('\n')));
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=vellumio")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nName=Vellumio\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\nComment[fr]=Numériser des documents")));
    EXPECT_TRUE(text.contains(
        QStringLiteral("\nMimeType=image/bmp;image/jpeg;image/png;image/gif;image/tiff;application/pdf;\n")));

    for (const int size : { 16, 22, 24, 32, 48, 64, 128, 256 }) {
        // Both places take the same number, so 48 looks in icons/hicolor/48x48/apps/.
        const QString icon = data(QStringLiteral("icons/hicolor/%1x%1/apps/").arg(size) + id + QStringLiteral(".png"));
        // The size comes from the picture itself, so an icon put into the folder of another size
        // is noticed.
        QImageReader reader(icon);
        EXPECT_EQ(reader.format(), QByteArray("png")) << icon.toStdString();
        EXPECT_EQ(reader.size(), QSize(size, size)) << icon.toStdString();
        // Drawn, not blank: the middle of the icon is opaque.
        const QImage image = reader.read();
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << icon.toStdString();
    }
    EXPECT_TRUE(QFileInfo(data(QStringLiteral("icons/hicolor/scalable/apps/") + id + QStringLiteral(".svg"))).isFile());

    const QString metainfo = data(QStringLiteral("metainfo/") + id + QStringLiteral(".metainfo.xml"));
    ASSERT_TRUE(QFileInfo(metainfo).isFile());
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // If the validator is not installed, run() returns -1 and the test fails instead of being
    // skipped.
    const ProcessRun entryCheck = run(QStringLiteral("desktop-file-validate"), { desktop }, env);
    EXPECT_EQ(entryCheck.code, 0) << entryCheck.out.toStdString();
    // Messages are searched as well as the exit code.
    EXPECT_FALSE(entryCheck.out.contains(QStringLiteral("error:"))) << entryCheck.out.toStdString();
    // The metadata checked with the installed tree around it (desktop entry, icons); offline.
    const ProcessRun treeCheck = run(
        QStringLiteral("appstreamcli"), { QStringLiteral("validate-tree"), QStringLiteral("--no-net"), s_prefix }, env);
    EXPECT_EQ(treeCheck.code, 0) << treeCheck.out.toStdString() << treeCheck.err.toStdString();
}

// The French data lookup of the installed program: its own data folder first, then the system's.
TEST_F(InstallTreeTest, InstalledProgramFindsFrenchDataFromItsPrefix)
{
    QTemporaryDir work;
    const QString image = work.filePath(QStringLiteral("page.png"));
    // The picture is drawn by a helper, and the test relies on the word "comité" being in it. The
    // accent makes the check depend on how well French is read.
    ASSERT_TRUE(testenv::renderFrenchPage(2480, 700, 300).save(image));
    QProcessEnvironment env = cleanEnvironment(s_home);
    const QString cli = bin(QStringLiteral("vellumio-cli"));

    // From the system's data.
    ProcessRun ocr = run(cli, { QStringLiteral("ocr"), image }, env);
    ASSERT_EQ(ocr.code, 0) << ocr.err.toStdString();
    EXPECT_TRUE(ocr.out.contains(QStringLiteral("comité"))) << ocr.out.toStdString();

    // No system data: the installed tree's folder is named in the error.
    QTemporaryDir empty;
    // Points the system lookup at an empty folder. The setting stays in `env` for the last run, so
    // success there has to come from the program's own data.
    env.insert(QStringLiteral("TESSDATA_PREFIX"), empty.path());
    // Cleaned of doubled slashes and ".." parts, because it is searched for as text in the error
    // message.
    const QString own = QDir::cleanPath(data(QStringLiteral("vellumio/tessdata")));
    ocr = run(cli, { QStringLiteral("ocr"), image }, env);
    // A timeout would give a code other than 0 too; the folder's name in the message shows that
    // the lookup itself failed.
    EXPECT_NE(ocr.code, 0);
    EXPECT_TRUE(ocr.err.contains(own)) << ocr.err.toStdString();

    // The data component copies the French data into that folder, where the program finds it.
    const ProcessRun component = run(QStringLiteral(VL_CMAKE_COMMAND),
        { QStringLiteral("--install"), QStringLiteral(VL_BUILD_DIR), QStringLiteral("--prefix"), s_prefix,
            QStringLiteral("--component"), QStringLiteral("ocrdata") },
        QProcessEnvironment::systemEnvironment());
    // Same build and same prefix as the first installation, but limited to the one component.
    ASSERT_EQ(component.code, 0) << component.out.toStdString() << component.err.toStdString();
    // Checked before the run, so a component that copies nothing is told apart from a program that
    // does not look there.
    ASSERT_TRUE(QFileInfo(own + QStringLiteral("/fra.traineddata")).isFile());
    ocr = run(cli, { QStringLiteral("ocr"), image }, env);
    ASSERT_EQ(ocr.code, 0) << ocr.err.toStdString();
    EXPECT_TRUE(ocr.out.contains(QStringLiteral("comité"))) << ocr.out.toStdString();
    // The prefix is shared by the suite, so the copied data file is taken out again.
    QFile::remove(own + QStringLiteral("/fra.traineddata"));
}
