/*
 * Runs the command-line tool as a child process on generated pages and checks its exit code, its
 * two output streams and the files it writes. Each test saves its pages in a temporary folder,
 * which is also the tool's working directory, so bare file names in the arguments resolve there.
 * Results are compared with the pixels or page description the input was made from. The tests
 * expect exit code 0 for success, 1 for a missing argument and 2 when an operation or an image
 * fails.
 */
#include "core/cleanup/skew_detection.h"
#include "core/imaging/image_reader.h"

#include "core/cleanup/cleanup_test_pages.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using cleanuptest::Content;
using cleanuptest::PageSpec;

namespace {

// The code stays -1 when the tool does not start, runs out of time or crashes, so such a run
// cannot pass for one of the exit codes the tests expect.
struct CliResult {
    int code = -1;
    QString out;
    QString err;
};

CliResult cli(const QStringList &args, const QString &folder,
    const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VL_CLI_PATH), args);
    CliResult r;
    // Up to 10 s to start and 120 s to finish. On a timeout the result keeps its defaults, with
    // both texts empty, and the QProcess destructor kills the child.
    if (!p.waitForStarted(10000) || !p.waitForFinished(120000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// GoogleTest builds a new fixture for each test, so every test has its own folder and names such
// as "out.png" can be reused between tests.
class CliCleanup : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString &name) const { return dir.filePath(name); }
    // Writes the page made for `spec` as a PNG named `name`; gives its pixels.
    QImage save(const QString &name, const PageSpec &spec)
    {
        const TDibGraphic page = cleanuptest::makePage(spec);
        // EXPECT rather than ASSERT, because the fatal form returns without a value and does not
        // compile in a function that returns an image.
        EXPECT_TRUE(page.image().save(path(name)));
        return page.image();
    }
    static QImage load(const QString &file) { return QImage(file); }

    QTemporaryDir dir;
};

// The resolution and seed are fixed, so two pages with the same content differ only by the
// arguments given here. The upright test relies on this when it compares a turned page with its
// unturned twin.
PageSpec spec(Content content, double angle = 0, int quarterTurns = 0, QMargins border = {})
{
    PageSpec s;
    s.content = content;
    s.angle = angle;
    s.quarterTurns = quarterTurns;
    s.border = border;
    s.dpi = 150;
    s.seed = 17;
    return s;
}

TEST_F(CliCleanup, DeskewPrintsTheAngleFoundAndWritesTheStraightenedPage)
{
    const QImage crooked = save(QStringLiteral("crooked.png"), spec(Content::Text, -2.3));
    const CliResult r = cli({ QStringLiteral("transform"), QStringLiteral("crooked.png"), QStringLiteral("deskew"),
                                QStringLiteral("-o"), QStringLiteral("straight.png"), QStringLiteral("-v") },
        dir.path());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The multiline option lets ^ and $ match at each line, so other output may surround the
    // angle. Two decimals are required: "angle : -2.30" is captured as -2.30, while "angle : -2.3"
    // would not match.
    const QRegularExpression line(QStringLiteral("^angle : (-?\\d+\\.\\d\\d)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(r.out);
    ASSERT_TRUE(m.hasMatch()) << r.out.toStdString();
    EXPECT_NEAR(m.captured(1).toDouble(), -2.3, 0.1);
    const QImage straight = load(path(QStringLiteral("straight.png")));
    ASSERT_EQ(straight.size(), crooked.size());
    // The written page is measured again by the library itself, at the 150 dpi set in spec(); what
    // remains must be within 0.1 degree of zero.
    const Result<TSkewEstimate> again = FindSkew(TDibGraphic::fromImage(straight, 150, 150));
    ASSERT_TRUE(again.ok());
    EXPECT_NEAR(again->degrees, 0.0, 0.1);
}

TEST_F(CliCleanup, DeskewLeavesAStraightPageAsItIsAndSaysNothingWithoutV)
{
    const QImage original = save(QStringLiteral("page.png"), spec(Content::Text));
    CliResult r = cli({ QStringLiteral("transform"), QStringLiteral("page.png"), QStringLiteral("-v"),
                          QStringLiteral("deskew"), QStringLiteral("-o"), QStringLiteral("out.png") },
        dir.path());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Whole lines are compared, so "angle : -0.00" would fail here.
    EXPECT_TRUE(r.out.split(QLatin1Char('\n')).contains(QStringLiteral("angle : 0.00"))) << r.out.toStdString();
    // The PNG may load in another pixel format, and images of different formats do not compare
    // equal, so the format is aligned first.
    EXPECT_EQ(load(path(QStringLiteral("out.png"))).convertToFormat(original.format()), original);
    r = cli({ QStringLiteral("transform"), QStringLiteral("page.png"), QStringLiteral("deskew"), QStringLiteral("-o"),
                QStringLiteral("quiet.png") },
        dir.path());
    ASSERT_EQ(r.code, 0);
    EXPECT_FALSE(r.out.contains(QStringLiteral("angle"))) << r.out.toStdString();
}

TEST_F(CliCleanup, AutocropAndUprightChainWithTheOtherOperations)
{
    const PageSpec bordered = spec(Content::Text, 0, 0, QMargins(30, 20, 25, 40));
    save(QStringLiteral("bordered.png"), bordered);
    CliResult r = cli({ QStringLiteral("transform"), QStringLiteral("bordered.png"), QStringLiteral("autocrop"),
                          QStringLiteral("-o"), QStringLiteral("cropped.png") },
        dir.path());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QSize sheet = cleanuptest::sheetRect(bordered).size();
    const QSize cropped = load(path(QStringLiteral("cropped.png"))).size();
    // Edge detection may be a few pixels off, so each side may differ by up to 4 from the sheet's
    // known size.
    EXPECT_NEAR(cropped.width(), sheet.width(), 4);
    EXPECT_NEAR(cropped.height(), sheet.height(), 4);

    // Turned a quarter clockwise on the feeder: upright gives back the page as printed; a
    // quarter turn after it is still applied.
    const QImage upright = save(QStringLiteral("upright.png"), spec(Content::Text));
    save(QStringLiteral("turned.png"), spec(Content::Text, 0, 1));
    r = cli({ QStringLiteral("transform"), QStringLiteral("turned.png"), QStringLiteral("upright"),
                QStringLiteral("-o"), QStringLiteral("fixed.png") },
        dir.path());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(load(path(QStringLiteral("fixed.png"))).convertToFormat(upright.format()), upright);
    r = cli({ QStringLiteral("transform"), QStringLiteral("turned.png"), QStringLiteral("upright"),
                QStringLiteral("rotate90"), QStringLiteral("-o"), QStringLiteral("fixed90.png") },
        dir.path());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Only the size is checked: a quarter turn swaps width and height, so an upright that had
    // swallowed the later rotation would show here.
    EXPECT_EQ(load(path(QStringLiteral("fixed90.png"))).size(), upright.size().transposed());
}

TEST_F(CliCleanup, UprightWithoutTheOrientationDataFailsInFrench)
{
    save(QStringLiteral("turned.png"), spec(Content::Text, 0, 2));
    // An empty folder given as TESSDATA_PREFIX keeps the engine from finding its orientation data.
    // The variable is set for the child process only.
    QDir(dir.path()).mkdir(QStringLiteral("nodata"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TESSDATA_PREFIX"), path(QStringLiteral("nodata")));
    const CliResult r = cli({ QStringLiteral("transform"), QStringLiteral("turned.png"), QStringLiteral("upright"),
                                QStringLiteral("-o"), QStringLiteral("out.png") },
        dir.path(), env);
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("vellumio-cli : upright : La détection de l'orientation n'est pas "
                                                "disponible : Données de langue « osd » introuvables")))
        << r.err.toStdString();
    // A failed operation must not leave an output file behind.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("out.png"))));
}

TEST_F(CliCleanup, BlankPrintsOneLinePerImageInTheOrderGiven)
{
    PageSpec dusty = spec(Content::Blank);
    // Still a blank page: grain, dust, punched holes and show-through must not turn the verdict
    // into "non vierge".
    dusty.grain = dusty.dust = dusty.holes = dusty.showThrough = true;
    save(QStringLiteral("back.png"), dusty);
    save(QStringLiteral("signed.png"), spec(Content::Signature));
    save(QStringLiteral("letter page.png"), spec(Content::Text));
    // The three names cover a relative path, an absolute path and one with a space. Each is
    // printed back exactly as given, with a tab before the verdict, so the space does not blur the
    // two fields.
    const CliResult r = cli({ QStringLiteral("blank"), QStringLiteral("back.png"), path(QStringLiteral("signed.png")),
                                QStringLiteral("letter page.png") },
        dir.path());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out,
        QStringLiteral("back.png\tvierge\n%1\tnon vierge\nletter page.png\tnon vierge\n")
            .arg(path(QStringLiteral("signed.png"))));
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
}

TEST_F(CliCleanup, BlankReportsWhatItCannotReadAndGoesOn)
{
    save(QStringLiteral("back.png"), spec(Content::Blank));
    // The missing file comes first, so the line for back.png proves that the run went on. The
    // verdict goes to standard output and the error to standard error, and one failure is enough
    // for exit code 2.
    CliResult r
        = cli({ QStringLiteral("blank"), QStringLiteral("missing.png"), QStringLiteral("back.png") }, dir.path());
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, QStringLiteral("back.png\tvierge\n"));
    EXPECT_EQ(r.err, QStringLiteral("vellumio-cli : le fichier « missing.png » n'existe pas.\n"));
    r = cli({ QStringLiteral("blank") }, dir.path());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, QStringLiteral("vellumio-cli : blank attend au moins un fichier image.\n"));
    r = cli({ QStringLiteral("blank"), QStringLiteral("--help") }, dir.path());
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Utilisation : vellumio-cli blank IMAGE..."))) << r.out.toStdString();
}

} // namespace
