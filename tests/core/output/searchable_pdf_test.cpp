#include "core/output/page_assembly.h"

#include "core/pdf/pdf_page_encoder.h"
#include "letter_pages.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs `program` to its end; false when it could not start, failed or took more than ten minutes.
bool run(const QString &program, const QStringList &args, QByteArray *output = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted() || !p.waitForFinished(600'000))
        return false;
    if (output)
        *output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

// The ten-page black-and-white letter as a searchable document: small enough to mail, whole for
// qpdf, its words found by pdftotext in page order, and every page rendered back with the very
// pixels of the scan.
TEST(SearchablePdf, TenPageBlackAndWhiteLetterIsSmallSearchableAndExact)
{
    const QList<TDibGraphic> letter = lettertest::letterPages();
    QList<TSearchablePage> pages;
    for (const TDibGraphic &page : letter)
        pages.append({ page, std::nullopt });
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("lettre.pdf"));
    const Outcome written = WriteSearchablePdf(file, pages, {});
    ASSERT_TRUE(written) << written.detail().toStdString();
    EXPECT_LE(QFileInfo(file).size(), 600 * 1024);

    QByteArray out;
    EXPECT_TRUE(run(QStringLiteral("qpdf"), { QStringLiteral("--check"), file }, &out)) << out.toStdString();

    ASSERT_TRUE(run(QStringLiteral("pdftotext"),
        { QStringLiteral("-enc"), QStringLiteral("UTF-8"), file, QStringLiteral("-") }, &out))
        << out.toStdString();
    const QString text = QString::fromUtf8(out).simplified();
    for (const char *word : { "comité", "numérisation", "château", "forêt", "goûté", "été" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(word))) << word;
    // Each page's closing line, in page order and after its page's break.
    const QStringList pagesText = QString::fromUtf8(out).split(QLatin1Char('\f'));
    ASSERT_GE(pagesText.size(), 10);
    const QStringList ordinals = lettertest::pageOrdinals();
    for (int i = 0; i < 10; ++i) {
        const QString line = QStringLiteral("%1 feuillet").arg(ordinals[i]);
        EXPECT_TRUE(pagesText[i].simplified().contains(line)) << "page " << i + 1 << ": " << line.toStdString();
    }

    // Rendered at the scan's own size, every page is the scan, pixel for pixel.
    for (int i = 0; i < 10; ++i) {
        const QString number = QString::number(i + 1), prefix = dir.filePath(QStringLiteral("page"));
        ASSERT_TRUE(run(QStringLiteral("pdftoppm"),
            { QStringLiteral("-gray"), QStringLiteral("-f"), number, QStringLiteral("-l"), number,
                QStringLiteral("-scale-to-x"), QStringLiteral("2480"), QStringLiteral("-scale-to-y"),
                QStringLiteral("3508"), QStringLiteral("-singlefile"), file, prefix }));
        const QImage rendered = QImage(prefix + QStringLiteral(".pgm")).convertToFormat(QImage::Format_Grayscale8);
        const QImage scanned = pdfpage::toEncodable(letter[i].image(), true);
        ASSERT_EQ(rendered.size(), scanned.size());
        qint64 differences = 0;
        for (int y = 0; y < scanned.height(); ++y) {
            const uchar *s = scanned.constScanLine(y), *r = rendered.constScanLine(y);
            for (int x = 0; x < scanned.width(); ++x)
                differences += s[x] != r[x];
        }
        EXPECT_EQ(differences, 0) << "page " << i + 1;
    }
}
