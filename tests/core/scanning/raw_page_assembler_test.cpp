/*
 * Checks the path of scanner data from raw frames to a finished page. The assembler tests open a
 * frame with its layout, feed its bytes one by one or in a block, end it and then take the image;
 * several frames go through one assembler when the colours arrive apart. The file tests send the
 * same kind of layout and bytes through the PNM writer, which must be finished before the reader
 * gives the lines back without padding. Failures are compared by kind and, in most cases, by
 * French message. The phonetic codes of scanner names are tested separately at the end.
 */
#include "core/scanning/pnm_frame_file.h"
#include "core/scanning/raw_page_assembler.h"
#include "core/scanning/soundex.h"
#include "support/result_assert.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Writes each sample in the machine's own byte order, which the code under test expects, so the
// same values hold on either kind of machine.
QByteArray words16(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values) {
        const quint16 w = quint16(v);
        out.append(reinterpret_cast<const char *>(&w), 2);
    }
    return out;
}

// Feeds `data` one byte at a time, so that every line is cut between chunks.
QImage assemble(const RawFrameLayout &layout, const QByteArray &data, bool byteByByte = true)
{
    RawPageAssembler a;
    EXPECT_TRUE(succeeded(a.beginFrame(layout)));
    if (byteByByte) {
        for (char c : data)
            a.feed(reinterpret_cast<const uchar *>(&c), 1);
    } else {
        a.feed(reinterpret_cast<const uchar *>(data.constData()), data.size());
    }
    a.endFrame();
    return a.takeImage();
}

} // namespace

TEST(RawPageAssembler, OneBitGreyBecomesMonoWithBlackForSetBits)
{
    // 10 pixels a line, 2 bytes + 1 byte of padding; 1 = black.
    RawFrameLayout l { RawFrameKind::Gray, 1, 3, 10, 2, true };
    const QImage img = assemble(l, bytes({ 0b10000000, 0b01000000, 0xEE, 0b00000001, 0b00000000, 0xEE }));
    ASSERT_EQ(img.format(), QImage::Format_Mono);
    ASSERT_EQ(img.size(), QSize(10, 2));
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(9, 0), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(7, 1), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(8, 1), qRgb(255, 255, 255));
}

TEST(RawPageAssembler, SixteenBitSamplesKeepTheirHighByte)
{
    RawFrameLayout grey { RawFrameKind::Gray, 16, 4, 2, 1, true };
    // 0x12FF gives 0x12: the low byte is cut off, where rounding would give 0x13.
    QImage g = assemble(grey, words16({ 0x12FF, 0xAB00 }));
    ASSERT_EQ(g.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(g.constScanLine(0)[0], 0x12);
    EXPECT_EQ(g.constScanLine(0)[1], 0xAB);

    RawFrameLayout rgb { RawFrameKind::Rgb, 16, 6, 1, 1, true };
    QImage c = assemble(rgb, words16({ 0x1000, 0x20FF, 0x3080 }));
    ASSERT_EQ(c.format(), QImage::Format_RGB888);
    EXPECT_EQ(c.pixel(0, 0), qRgb(0x10, 0x20, 0x30));
}

TEST(RawPageAssembler, ThreeSingleColourFramesMakeOneColourPage)
{
    RawPageAssembler a;
    // The frames come as green, blue, red, so each must go to its channel by its kind; filled in
    // order of arrival, the first pixel would be (20, 30, 10).
    const RawFrameKind kinds[] = { RawFrameKind::Green, RawFrameKind::Blue, RawFrameKind::Red };
    const int values[] = { 20, 30, 10 };
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(succeeded(a.beginFrame({ kinds[i], 8, 2, 2, 1, i == 2 })));
        const QByteArray line = bytes({ values[i], values[i] + 1 });
        a.feed(reinterpret_cast<const uchar *>(line.constData()), line.size());
        a.endFrame();
    }
    const QImage img = a.takeImage();
    ASSERT_EQ(img.format(), QImage::Format_RGB888);
    EXPECT_EQ(img.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(img.pixel(1, 0), qRgb(11, 21, 31));
}

TEST(RawPageAssembler, UnknownHeightGrowsWithTheLinesReceived)
{
    RawFrameLayout l { RawFrameKind::Gray, 8, 3, 3, -1, true };
    QByteArray data;
    for (int y = 0; y < 100; ++y)
        data += bytes({ y, y, y });
    // A height of -1 means unknown. All 300 bytes come in one call, so a single chunk has to be
    // cut into 100 lines of 3.
    const QImage img = assemble(l, data, false);
    ASSERT_EQ(img.size(), QSize(3, 100));
    EXPECT_EQ(img.constScanLine(99)[2], 99);
}

TEST(RawPageAssembler, ShortFrameKeepsItsLinesAndTheRestIsWhite)
{
    RawFrameLayout l { RawFrameKind::Rgb, 8, 3, 1, 3, true };
    // Three lines are announced and one arrives; the page keeps the announced height.
    const QImage img = assemble(l, bytes({ 1, 2, 3 }));
    ASSERT_EQ(img.size(), QSize(1, 3));
    EXPECT_EQ(img.pixel(0, 0), qRgb(1, 2, 3));
    EXPECT_EQ(img.pixel(0, 2), qRgb(255, 255, 255));
}

TEST(RawPageAssembler, RefusesLayoutsItCannotRead)
{
    struct Case {
        RawFrameLayout layout;
        const char *why;
    } cases[] = {
        { { RawFrameKind::Gray, 4, 2, 4, 1, true }, "depth 4" },
        { { RawFrameKind::Rgb, 8, 5, 2, 1, true }, "line shorter than its pixels" },
        { { RawFrameKind::Gray, 8, 4, 0, 1, true }, "no pixel" },
        { { RawFrameKind::Gray, 8, 4, 4, 0, true }, "no line" },
    };
    // Each case gets a new assembler, so a refusal cannot come from an earlier frame. Two colour
    // pixels at 8 bits need 6 bytes, for instance, so a line of 5 is refused.
    for (const Case &c : cases) {
        RawPageAssembler a;
        const Outcome begun = a.beginFrame(c.layout);
        ASSERT_FALSE(begun) << c.why;
        EXPECT_EQ(begun.kind(), FailureKind::Unsupported) << c.why << ": " << failureKindName(begun.kind());
        EXPECT_TRUE(begun.detail().startsWith(QStringLiteral("Format d'image du scanneur non pris en charge")))
            << c.why << ": " << begun.detail().toStdString();
    }
    // A grey frame cannot follow a colour one.
    RawPageAssembler a;
    ASSERT_TRUE(succeeded(a.beginFrame({ RawFrameKind::Red, 8, 1, 1, 1, false })));
    // This layout is readable on its own. It fails because the red frame before it left a colour
    // page open, and so the failure is Damaged and not Unsupported.
    const Outcome grey = a.beginFrame({ RawFrameKind::Gray, 8, 1, 1, 1, true });
    ASSERT_FALSE(grey);
    EXPECT_EQ(grey.kind(), FailureKind::Damaged) << failureKindName(grey.kind());
    EXPECT_EQ(grey.detail(), QStringLiteral("Les trames successives de la page ne concordent pas."));
}

TEST(PnmFrameFile, RoundTripGivesBackTheRawLines)
{
    QTemporaryDir dir;
    struct Case {
        RawFrameLayout layout;
        QByteArray raw; // with padding
        // In the last case 0b10100100 holds two pixels of three bits, 101 and 001, which become
        // 255, 0, 255 and 0, 0, 255; the two bits left are padding. In the first case the third
        // byte of each line is dropped, as nine pixels need only two.
        QByteArray expected; // as read back
        RawFrameLayout back;
    } cases[] = {
        // 1-bit grey, 9 pixels, padded to 3 bytes a line.
        { { RawFrameKind::Gray, 1, 3, 9, 2, true }, bytes({ 0xA5, 0x80, 0x00, 0x01, 0x00, 0x00 }),
            bytes({ 0xA5, 0x80, 0x01, 0x00 }), { RawFrameKind::Gray, 1, 2, 9, 2, true } },
        // colour, unknown height.
        { { RawFrameKind::Rgb, 8, 6, 2, -1, true }, bytes({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }),
            bytes({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }), { RawFrameKind::Rgb, 8, 6, 2, 2, true } },
        // 16-bit grey, machine byte order on both sides.
        { { RawFrameKind::Gray, 16, 4, 2, 1, true }, words16({ 0x0102, 0xFFFE }), words16({ 0x0102, 0xFFFE }),
            { RawFrameKind::Gray, 16, 4, 2, 1, true } },
        // 1-bit colour is stored as whole bytes.
        { { RawFrameKind::Rgb, 1, 1, 2, 1, true }, bytes({ 0b10100100 }), bytes({ 255, 0, 255, 0, 0, 255 }),
            { RawFrameKind::Rgb, 8, 6, 2, 1, true } },
    };
    int n = 0;
    for (const Case &c : cases) {
        const QString path = dir.filePath(QStringLiteral("f%1.pnm").arg(n++));
        PnmFrameWriter w;
        const Outcome opened = w.open(path, c.layout);
        ASSERT_TRUE(opened) << opened.detail().toStdString();
        for (char ch : c.raw)
            w.feed(reinterpret_cast<const uchar *>(&ch), 1);
        // With a height of -1 the number of lines is only known once the data has ended: 12 bytes
        // at 6 a line make the 2 lines read back below.
        const Outcome finished = w.finish();
        ASSERT_TRUE(finished) << finished.detail().toStdString();
        RawFrameLayout back;
        QByteArray data;
        const Outcome read = readPnmFrame(path, back, data);
        ASSERT_TRUE(read) << read.detail().toStdString();
        // `n` was already raised when the path was made, so the first case shows as 1.
        EXPECT_EQ(data, c.expected) << n;
        EXPECT_EQ(back.kind, c.back.kind) << n;
        EXPECT_EQ(back.depth, c.back.depth) << n;
        EXPECT_EQ(back.pixelsPerLine, c.back.pixelsPerLine) << n;
        EXPECT_EQ(back.lines, c.back.lines) << n;
        EXPECT_EQ(back.bytesPerLine, c.back.bytesPerLine) << n;
    }
}

TEST(PnmFrameFile, DamagedFileIsRefused)
{
    QTemporaryDir dir;
    // Among these are a magic number the reader does not take, 3 bytes where 4 x 4 pixels need 16,
    // and a negative width.
    const struct {
        const char *content;
    } cases[] = { { "P7\n1 1\n255\nx" }, { "P5\n4 4\n255\nabc" }, { "P5\n-1 4\n255\n" }, { "" } };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QStringLiteral("bad.pnm"));
        QFile f(path);
        // The cases share one path, so the old content is dropped each time. The file is closed
        // before the read so that its bytes have left the buffer.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        RawFrameLayout l;
        QByteArray data;
        const Outcome read = readPnmFrame(path, l, data);
        ASSERT_FALSE(read) << c.content;
        EXPECT_EQ(read.kind(), FailureKind::Damaged) << c.content;
        EXPECT_EQ(read.detail(), QStringLiteral("Le fichier temporaire \"%1\" n'est pas une image lisible.").arg(path));
    }
    // A file that is not there, and one that cannot be made.
    RawFrameLayout l;
    QByteArray data;
    const QString absent = dir.filePath(QStringLiteral("absent.pnm"));
    const Outcome missing = readPnmFrame(absent, l, data);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.kind(), FailureKind::NotFound);
    EXPECT_TRUE(
        missing.detail().startsWith(QStringLiteral("Impossible de relire le fichier temporaire \"%1\" : ").arg(absent)))
        << missing.detail().toStdString();
    PnmFrameWriter w;
    const QString nowhere = dir.filePath(QStringLiteral("missing/f.pnm"));
    // The parent folder does not exist and the writer does not create it; that too is reported as
    // NotFound.
    const Outcome opened = w.open(nowhere, { RawFrameKind::Gray, 8, 4, 2, 4, true });
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.kind(), FailureKind::NotFound);
    EXPECT_TRUE(
        opened.detail().startsWith(QStringLiteral("Impossible de créer le fichier temporaire \"%1\" : ").arg(nowhere)))
        << opened.detail().toStdString();
}

// The code is the first letter as a capital and three digits. In Scanjet c gives 2, n gives 5 and
// j gives 2, hence S252: the c counts although S belongs to the same group. The code is full
// before 4850 or TWAIN is reached, so those endings change nothing, while Lee has no further
// consonant and is filled up with zeros.
TEST(Soundex, CodesOfScannerNames)
{
    const struct {
        const char *name;
        const char *code;
    } cases[] = {
        { "Scanjet 4850", "S252" },
        { "ScanJet 4850 TWAIN", "S252" },
        { "frontend-tester", "F653" },
        { "Robert", "R163" },
        { "Lee", "L000" },
        { "perfection v39", "P612" },
        { "", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(Soundex(QString::fromUtf8(c.name)), QString::fromLatin1(c.code)) << c.name;
    EXPECT_NE(Soundex(QStringLiteral("Scanjet 4850")), Soundex(QStringLiteral("Perfection 4850")));
}
