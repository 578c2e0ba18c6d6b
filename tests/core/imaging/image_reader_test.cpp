// The image readers over the public test files of other projects, compared with Pillow, and on
// small files made here for the cases those files do not hold.
#include "core/imaging/image_reader.h"

#include "core/imaging/multipage_tiff.h"
#include "image_reader_fuzz_body.h"
#include "support/processor_time.h"
#include "support/required_parts.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <zlib.h>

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

// Reads `path` in a child process allowed 256 MB more address space than it starts with and 20 s
// of processor time (a child that waits without using any is stopped after two minutes).
// Returns the child's outcome: "read", "refused", or what went wrong; `ms` the processor time
// it used.
std::string readInBoundedChild(const QString &path, qint64 &ms)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const rlim_t limit = rlim_t(addressSpaceNow() + 256LL * 1024 * 1024);
        const rlimit rl { limit, limit };
        setrlimit(RLIMIT_AS, &rl);
        const rlimit cpu { 20, 21 };
        setrlimit(RLIMIT_CPU, &cpu);
        alarm(120);
        _exit(imagefile::readFile(path, 0).ok() ? 0 : 1);
    }
    int status = 0;
    rusage usage {};
    wait4(pid, &status, 0, &usage);
    ms = qint64(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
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

// What a read gave, for the messages of the checks: "read", or the failure's kind and sentence.
std::string outcomeOf(const Result<imagefile::Page> &read)
{
    return read ? std::string("read") : std::string(failureKindName(read.kind())) + ": " + read.detail().toStdString();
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
    VL_NEED_CORPUS(corpus.exists()) << "no public test files at " << corpus.path().toStdString();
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

        const Result<imagefile::Page> read = imagefile::readFile(path, 0);
        EXPECT_EQ(read.ok(), outcome == "read") << outcomeOf(read);
        const QString pillowImage = reference.filePath(name + QStringLiteral(".ppm"));
        if (!read) {
            ++refused;
            EXPECT_TRUE(isClearFrenchRefusal(read.detail())) << outcomeOf(read);
            // A file refused says what is wrong with it: its content, its size or the memory.
            EXPECT_TRUE(read.kind() == FailureKind::Damaged || read.kind() == FailureKind::Unsupported
                || read.kind() == FailureKind::TooLarge || read.kind() == FailureKind::OutOfMemory)
                << outcomeOf(read);
            EXPECT_LT(ms, 1000) << "refused only after " << ms << " ms: " << outcomeOf(read);
            continue;
        }
        const imagefile::Page &page = *read;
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

namespace {

void put16(QByteArray &b, int at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}
void put32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// A BMP file: 14-byte file header, `info` (header, masks and palette as given), then `pixels`.
QByteArray bmp(const QByteArray &info, const QByteArray &pixels)
{
    QByteArray b(14, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, quint32(14 + info.size() + pixels.size()));
    put32(b, 10, quint32(14 + info.size()));
    return b + info + pixels;
}

QByteArray infoHeader(int size, int width, int height, int bits, quint32 compression, int colours = 0)
{
    QByteArray h(size, '\0');
    put32(h, 0, quint32(size));
    put32(h, 4, quint32(width));
    put32(h, 8, quint32(height));
    put16(h, 12, 1);
    put16(h, 14, quint16(bits));
    put32(h, 16, compression);
    put32(h, 32, quint32(colours));
    return h;
}

QRgb rgbAt(const imagefile::Page &page, int x, int y)
{
    return page.image.pixel(x, y) & 0xFFFFFFu;
}

} // namespace

TEST(ImageReader, BitFieldBmpOfFiveBitsAndOneOfAlphaLiesOnWhite)
{
    QByteArray info = infoHeader(124, 2, 1, 16, 3);
    put32(info, 40, 0x7C00);
    put32(info, 44, 0x03E0);
    put32(info, 48, 0x001F);
    put32(info, 52, 0x8000);
    QByteArray pixels(4, '\0');
    put16(pixels, 0, 0x8000 | 0x7C00); // opaque red
    put16(pixels, 2, 0x001F); // transparent blue
    const Result<imagefile::Page> page = imagefile::read(bmp(info, pixels), imagefile::Format::Bmp, 0);
    ASSERT_TRUE(page) << outcomeOf(page);
    EXPECT_EQ(rgbAt(*page, 0, 0), 0xFF0000u);
    EXPECT_EQ(rgbAt(*page, 1, 0), 0xFFFFFFu);
}

TEST(ImageReader, RunLengthBmpFollowsDeltasAndRefusesRunsPastTheRow)
{
    // 4 x 3, bottom row first: a run of two 1s, a delta of (1 right, 1 up), a run of one 2, end.
    QByteArray palette;
    for (QRgb c : { 0x000000u, 0xFF0000u, 0x00FF00u }) {
        const char entry[4] = { char(qBlue(c)), char(qGreen(c)), char(qRed(c)), 0 };
        palette += QByteArray(entry, 4);
    }
    const QByteArray info = infoHeader(40, 4, 3, 8, 1, 3) + palette;
    const QByteArray data("\x02\x01\x00\x02\x01\x01\x01\x02\x00\x01", 10);
    const Result<imagefile::Page> page = imagefile::read(bmp(info, data), imagefile::Format::Bmp, 0);
    ASSERT_TRUE(page) << outcomeOf(page);
    ASSERT_EQ(page->image.size(), QSize(4, 3));
    EXPECT_EQ(rgbAt(*page, 0, 2), 0xFF0000u);
    EXPECT_EQ(rgbAt(*page, 1, 2), 0xFF0000u);
    EXPECT_EQ(rgbAt(*page, 2, 2), 0x000000u); // skipped by the delta
    EXPECT_EQ(rgbAt(*page, 3, 1), 0x00FF00u);
    EXPECT_EQ(rgbAt(*page, 0, 0), 0x000000u);
    // A palette index past the table shows the grey of its number.
    const QByteArray pastTable("\x01\x07\x00\x01", 4);
    const Result<imagefile::Page> grey = imagefile::read(bmp(info, pastTable), imagefile::Format::Bmp, 0);
    ASSERT_TRUE(grey) << outcomeOf(grey);
    EXPECT_EQ(rgbAt(*grey, 0, 2), 0x070707u);

    const QByteArray overrun("\x05\x01\x00\x01", 4);
    const Result<imagefile::Page> refused = imagefile::read(bmp(info, overrun), imagefile::Format::Bmp, 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.kind(), FailureKind::Damaged);
    EXPECT_TRUE(refused.detail().startsWith(QStringLiteral("Image BMP illisible : ses données compressées")))
        << outcomeOf(refused);
}

TEST(ImageReader, DeclaredSizesAreCheckedAgainstTheFileBeforeAllocating)
{
    // 20000 x 20000 true colour in a few bytes, and an RLE image far larger than its data.
    const QByteArray big = bmp(infoHeader(40, 20000, 20000, 24, 0), QByteArray(64, '\0'));
    const QByteArray rle = bmp(infoHeader(40, 2554, 18803, 8, 1, 2) + QByteArray(8, '\0'), QByteArray(200, '\0'));
    const QByteArray pnm("P6\n30000 30000\n255\n\0\0\0", 22);
    for (const auto &[data, format] : { std::pair { big, imagefile::Format::Bmp },
             std::pair { rle, imagefile::Format::Bmp }, std::pair { pnm, imagefile::Format::Pnm } }) {
        const testenv::ProcessorTimer timer;
        const Result<imagefile::Page> page = imagefile::read(data, format, 0);
        EXPECT_LT(timer.elapsedMs(), 100);
        ASSERT_FALSE(page);
        EXPECT_TRUE(isClearFrenchRefusal(page.detail())) << outcomeOf(page);
    }
}

namespace {

// A palette PNG of 3 x 2 pixels, 8 bits an index, with two colours (red, blue): `indices` holds
// the six indices row by row; interlaced, they are laid out in the seven passes.
QByteArray palettePng(const QByteArray &indices, bool interlaced)
{
    const auto chunk = [](const char *type, const QByteArray &body) {
        QByteArray c;
        const quint32 n = quint32(body.size());
        c.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
        const QByteArray typed = QByteArray(type) + body;
        c += typed;
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), uInt(typed.size())));
        c.append(char(crc >> 24)).append(char(crc >> 16)).append(char(crc >> 8)).append(char(crc));
        return c;
    };
    QByteArray raw;
    if (interlaced) {
        // Passes 1, 4 and 6 hold (0,0), (2,0) and (1,0); pass 7 holds row 1; the others are empty.
        for (int at : { 0, 2, 1 })
            raw.append('\0').append(indices[at]);
        raw.append('\0').append(indices.mid(3, 3));
    } else {
        raw.append('\0').append(indices.mid(0, 3)).append('\0').append(indices.mid(3, 3));
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    QByteArray packed(int(packedSize), Qt::Uninitialized);
    compress(reinterpret_cast<Bytef *>(packed.data()), &packedSize, reinterpret_cast<const Bytef *>(raw.constData()),
        uLong(raw.size()));
    packed.truncate(int(packedSize));
    const QByteArray header("\0\0\0\x03\0\0\0\x02\x08\x03\0\0", 12);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header + char(interlaced ? 1 : 0))
        + chunk("PLTE", QByteArray("\xff\0\0\0\0\xff", 6)) + chunk("IDAT", packed) + chunk("IEND", {});
}

} // namespace

// Indices within the palette give its colours, read whole or pass by pass; an index past its
// end has no right colour and the page is refused.
TEST(ImageReader, PalettePngIndexPastThePaletteIsRefused)
{
    for (bool interlaced : { false, true }) {
        SCOPED_TRACE(interlaced ? "interlaced" : "row by row");
        const Result<imagefile::Page> page
            = imagefile::read(palettePng(QByteArray("\0\1\0\1\1\0", 6), interlaced), imagefile::Format::Png, 0);
        ASSERT_TRUE(page) << outcomeOf(page);
        ASSERT_EQ(page->image.size(), QSize(3, 2));
        const QRgb expected[2][3] = { { 0xff0000, 0x0000ff, 0xff0000 }, { 0x0000ff, 0x0000ff, 0xff0000 } };
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(rgbAt(*page, x, y), expected[y][x]) << x << "," << y;

        const Result<imagefile::Page> refused
            = imagefile::read(palettePng(QByteArray("\0\1\0\1\x05\0", 6), interlaced), imagefile::Format::Png, 0);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.kind(), FailureKind::Damaged);
        EXPECT_EQ(refused.detail(),
            QStringLiteral("Image PNG illisible : des pixels désignent des couleurs absentes de sa palette."));
    }
}

TEST(ImageReader, PlainPortableBitmapNeedsNoSpacesBetweenItsDigits)
{
    for (const char *text : { "P1\n3 2\n010\n110\n", "P1 3 2 010110", "P1\n# commentaire\n3 2\n0 1 0 1 1 0" }) {
        SCOPED_TRACE(text);
        const Result<imagefile::Page> read = imagefile::read(QByteArray(text), imagefile::Format::Pnm, 0);
        ASSERT_TRUE(read) << outcomeOf(read);
        const QImage &image = read->image;
        ASSERT_EQ(image.size(), QSize(3, 2));
        const QString bits = QString::number(image.pixelIndex(0, 0)) + QString::number(image.pixelIndex(1, 0))
            + QString::number(image.pixelIndex(2, 0)) + QString::number(image.pixelIndex(0, 1))
            + QString::number(image.pixelIndex(1, 1)) + QString::number(image.pixelIndex(2, 1));
        EXPECT_EQ(bits, QStringLiteral("010110"));
        EXPECT_EQ(rgbAt(*read, 1, 0), 0x000000u); // 1 is black
    }
}

// Each refusal says what kind of fault it met, beside its French sentence: content that is
// malformed or cut, a variant not read here, a page over the limits, a page or file not there.
TEST(ImageReader, RefusalsTellTheirKind)
{
    imagefile::Limits small;
    small.maxPixels = 5;
    const QByteArray embeddedJpeg = bmp(infoHeader(40, 4, 4, 24, 4), QByteArray(64, '\0'));
    const struct {
        const char *name;
        QByteArray data;
        imagefile::Format format;
        int index;
        imagefile::Limits limits;
        FailureKind kind;
        QString detail;
    } cases[] = {
        { "no image format", QByteArray("plain text"), imagefile::Format::Unknown, 0, {}, FailureKind::Unsupported,
            QStringLiteral("Le contenu du fichier n'est pas celui d'une image reconnue (BMP, JPEG, PNG, TIFF, GIF, "
                           "PBM/PGM/PPM, WebP).") },
        { "second page of a BMP", bmp(infoHeader(40, 2, 1, 24, 0), QByteArray(8, '\0')), imagefile::Format::Bmp, 1, {},
            FailureKind::Unsupported, QStringLiteral("Seule la première image d'un fichier BMP peut être lue.") },
        { "BMP cut in its header", QByteArray("BM\0\0\0\0", 6), imagefile::Format::Bmp, 0, {}, FailureKind::Damaged,
            QStringLiteral("Image BMP illisible : le fichier est trop court.") },
        { "JPEG inside a BMP", embeddedJpeg, imagefile::Format::Bmp, 0, {}, FailureKind::Unsupported,
            QStringLiteral("Image BMP illisible : une image JPEG ou PNG enfermée dans un BMP n'est pas prise en "
                           "charge.") },
        { "BMP over the pixel limit", bmp(infoHeader(40, 3, 2, 24, 0), QByteArray(16, '\0')), imagefile::Format::Bmp, 0,
            small, FailureKind::TooLarge,
            QStringLiteral("Image BMP illisible : ses dimensions (3 x 2 pixels) dépassent la taille admise.") },
        { "PNG over the pixel limit", palettePng(QByteArray("\0\1\0\1\1\0", 6), false), imagefile::Format::Png, 0,
            small, FailureKind::TooLarge,
            QStringLiteral("Image PNG refusée : ses dimensions (3 x 2 pixels) dépassent la taille admise.") },
        { "PNG cut short", palettePng(QByteArray("\0\1\0\1\1\0", 6), false).left(40), imagefile::Format::Png, 0, {},
            FailureKind::Damaged, QStringLiteral("Image PNG illisible : le fichier est incomplet.") },
        { "PGM cut short", QByteArray("P5\n4 4\n255\n\1\2"), imagefile::Format::Pnm, 0, {}, FailureKind::Damaged,
            QStringLiteral("Image PBM/PGM/PPM illisible : le fichier est incomplet.") },
        { "GIF without a screen", QByteArray("GIF89a"), imagefile::Format::Gif, 0, {}, FailureKind::Damaged,
            QStringLiteral("Image GIF illisible : son en-tête est invalide.") },
        { "TIFF without a directory", QByteArray("II*\0\x08\0\0\0", 8), imagefile::Format::Tiff, 0, {},
            FailureKind::Damaged, QStringLiteral("Image TIFF illisible : en-tête invalide.") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Result<imagefile::Page> read = imagefile::read(c.data, c.format, c.index, c.limits);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.kind(), c.kind) << outcomeOf(read);
        EXPECT_EQ(read.detail(), c.detail);
    }

    // A file that is not there, and one that cannot be opened.
    QTemporaryDir dir;
    const Result<imagefile::Page> missing = imagefile::readFile(dir.filePath(QStringLiteral("absent.png")), 0);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.kind(), FailureKind::NotFound);
    EXPECT_EQ(missing.detail(), QStringLiteral("Le fichier « absent.png » ne peut pas être ouvert."));
    if (geteuid() == 0)
        return; // root opens anything
    const QString locked = dir.filePath(QStringLiteral("locked.png"));
    QFile file(locked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(palettePng(QByteArray("\0\1\0\1\1\0", 6), false));
    file.close();
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::WriteOwner));
    const Result<imagefile::Page> denied = imagefile::readFile(locked, 0);
    ASSERT_FALSE(denied);
    EXPECT_EQ(denied.kind(), FailureKind::AccessDenied);
    EXPECT_EQ(denied.detail(), QStringLiteral("Le fichier « locked.png » ne peut pas être ouvert."));
}

TEST(ImageReader, ProgressiveJpegPastTheScanLimitIsRefusedQuickly)
{
    const QString bomb = QStringLiteral(VL_CORPUS_DIR "/images/dct_bomb_c633d7a6.jpg");
    VL_NEED_CORPUS(QFile::exists(bomb)) << "no public test file " << bomb.toStdString();
    QFile f(bomb);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray data = f.readAll();
    imagefile::Limits limits;
    limits.maxPixels = 400'000'000; // past the size check: the scan limit or the memory cap stops it
    const testenv::ProcessorTimer timer;
    const Result<imagefile::Page> bombed = imagefile::read(data, imagefile::Format::Jpeg, 0, limits);
    EXPECT_LT(timer.elapsedMs(), 1000);
    ASSERT_FALSE(bombed);
    EXPECT_EQ(bombed.kind(), FailureKind::TooLarge) << outcomeOf(bombed);
    EXPECT_TRUE(bombed.detail().startsWith(QStringLiteral("Image JPEG refusée"))) << outcomeOf(bombed);

    // A real progressive photograph has about ten scans.
    QFile hopper(QStringLiteral(VL_CORPUS_DIR "/images/pillow-Tests_images_hopper.jpg"));
    ASSERT_TRUE(hopper.open(QIODevice::ReadOnly));
    QImage photo;
    ASSERT_TRUE(photo.loadFromData(hopper.readAll()));
    QByteArray progressive;
    QBuffer buffer(&progressive);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    ASSERT_TRUE(writer.write(photo));
    const Result<imagefile::Page> read = imagefile::read(progressive, imagefile::Format::Jpeg, 0);
    ASSERT_TRUE(read) << outcomeOf(read);
    imagefile::Limits work;
    work.maxJpegScanPixels = qint64(photo.width()) * photo.height() * 2;
    const Result<imagefile::Page> tooMuchWork = imagefile::read(progressive, imagefile::Format::Jpeg, 0, work);
    ASSERT_FALSE(tooMuchWork);
    EXPECT_EQ(tooMuchWork.kind(), FailureKind::TooLarge);
    EXPECT_TRUE(tooMuchWork.detail().contains(QStringLiteral("travail démesuré"))) << outcomeOf(tooMuchWork);
    limits.maxJpegScans = 3;
    const Result<imagefile::Page> tooManyScans = imagefile::read(progressive, imagefile::Format::Jpeg, 0, limits);
    ASSERT_FALSE(tooManyScans);
    EXPECT_EQ(tooManyScans.kind(), FailureKind::TooLarge);
    EXPECT_EQ(tooManyScans.detail(),
        QStringLiteral("Image JPEG refusée : elle compte plus de 3 passes de décodage, ce qu'aucune image réelle ne "
                       "demande (fichier piégé ou endommagé)."));
}

TEST(ImageReader, MultiPageTiffCountsAndReadsEachPage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pages.tif"));
    ASSERT_TRUE(testimg::writeMultiPageTiff(path, { QSize(10, 5), QSize(11, 6), QSize(12, 7) }));
    int pages = 0;
    for (int i = 0; i < 3; ++i) {
        const Result<imagefile::Page> page = imagefile::readFile(path, i, &pages);
        ASSERT_TRUE(page) << outcomeOf(page);
        EXPECT_EQ(page->image.size(), QSize(10 + i, 5 + i));
        EXPECT_EQ(qGray(page->image.pixel(1, 1)), 40 * (i + 1));
        EXPECT_EQ(page->xDotsPerInch, 200);
    }
    EXPECT_EQ(pages, 3);
    // A page past the last is not there.
    const Result<imagefile::Page> fourth = imagefile::readFile(path, 3);
    ASSERT_FALSE(fourth);
    EXPECT_EQ(fourth.kind(), FailureKind::NotFound) << outcomeOf(fourth);
    EXPECT_EQ(fourth.detail(), QStringLiteral("Image TIFF illisible : la page 4 est introuvable."));
}

// Every seed of the readers' fuzz corpora, and every crash or slow input kept there as a
// regression file, goes through the fuzzer's own checks; a fault aborts the test program.
TEST(ImageReaderFuzzCorpus, EverySeedAndKeptCrashInputPassesTheFuzzChecks)
{
    const struct {
        const char *target;
        imagefile::Format format;
    } targets[] = {
        { "bmp_reader_fuzzer", imagefile::Format::Bmp },
        { "jpeg_reader_fuzzer", imagefile::Format::Jpeg },
        { "png_reader_fuzzer", imagefile::Format::Png },
        { "tiff_reader_fuzzer", imagefile::Format::Tiff },
        { "gif_reader_fuzzer", imagefile::Format::Gif },
        { "webp_reader_fuzzer", imagefile::Format::WebP },
    };
    for (const auto &t : targets) {
        const QDir corpus(QStringLiteral(VL_FUZZ_CORPORA "/") + QLatin1String(t.target));
        const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
        EXPECT_GE(names.size(), 4) << t.target;
        for (const QString &name : names) {
            SCOPED_TRACE(name.toStdString());
            QFile f(corpus.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray data = f.readAll();
            const testenv::ProcessorTimer timer;
            fuzzImageReader(t.format, reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size()));
            // Inputs kept for having been slow must now be quick.
            EXPECT_LT(timer.elapsedMs(), 1000);
        }
    }
}

namespace {

QByteArray paletteOf(const QList<QRgb> &colours)
{
    QByteArray table;
    for (QRgb c : colours) {
        const char entry[4] = { char(qBlue(c)), char(qGreen(c)), char(qRed(c)), 0 };
        table += QByteArray(entry, 4);
    }
    return table;
}

} // namespace

// A BMP whose pixels stop early keeps the rows (and the whole pixels of the last row) it holds,
// the rest white, with the warning a JPEG cut short gives; a palette without white gains it, or
// the page becomes true colour when the palette is full. A file holding almost nothing of its
// pixels is refused.
TEST(ImageReader, BmpCutShortKeepsTheRowsItHoldsOnWhite)
{
    const QString cutShort = QStringLiteral("L'image est incomplète : la fin du fichier manque.");
    QList<QRgb> full;
    for (int i = 0; i < 256; ++i)
        full.append(qRgb(i, 0, 255 - i)); // no white in it
    const struct {
        const char *name;
        int bits;
        int height; // negative: top row first
        QByteArray palette;
        QByteArray rows; // each row: 3 pixels, then the padding to 4 bytes
        int keep; // bytes of `rows` left in the file
        QRgb colour; // every pixel held
        QImage::Format format;
    } cases[] = {
        { "24 bits, bottom row first", 24, 4, {}, QByteArray(12 * 4, '\x40'), 12 * 2 + 7, qRgb(0x40, 0x40, 0x40),
            QImage::Format_RGB888 },
        { "24 bits, top row first", 24, -4, {}, QByteArray(12 * 4, '\x40'), 12 * 2 + 7, qRgb(0x40, 0x40, 0x40),
            QImage::Format_RGB888 },
        { "8 bits, full palette", 8, 4, paletteOf(full), QByteArray(4 * 4, '\x07'), 4 * 2 + 2, full[7],
            QImage::Format_RGB888 },
        { "4 bits, palette without white", 4, 4, paletteOf({ qRgb(0, 0, 0), qRgb(200, 0, 0) }),
            QByteArray(4 * 4, '\x11'), 4 * 2 + 1, qRgb(200, 0, 0), QImage::Format_Indexed8 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const int colours = int(c.palette.size() / 4);
        const QByteArray whole = bmp(infoHeader(40, 3, c.height, c.bits, 0, colours) + c.palette, c.rows);
        const Result<imagefile::Page> read
            = imagefile::read(whole.left(whole.size() - c.rows.size() + c.keep), imagefile::Format::Bmp, 0);
        ASSERT_TRUE(read) << outcomeOf(read);
        const imagefile::Page &page = *read;
        EXPECT_EQ(page.warning, cutShort);
        ASSERT_EQ(page.image.size(), QSize(3, 4));
        EXPECT_EQ(page.image.format(), c.format);
        // Two whole rows, and two whole pixels of the third row stored.
        for (int stored = 0; stored < 4; ++stored) {
            const int y = c.height > 0 ? 3 - stored : stored;
            for (int x = 0; x < 3; ++x) {
                const bool present = stored < 2 || (stored == 2 && x < 2);
                EXPECT_EQ(rgbAt(page, x, y), present ? c.colour & 0xFFFFFFu : 0xFFFFFFu) << x << "," << y;
            }
        }
        // The whole file reads without a warning.
        const Result<imagefile::Page> all = imagefile::read(whole, imagefile::Format::Bmp, 0);
        ASSERT_TRUE(all) << outcomeOf(all);
        EXPECT_TRUE(all->warning.isEmpty());
        EXPECT_EQ(rgbAt(*all, 2, 0), c.colour & 0xFFFFFFu);
    }

    const QByteArray almostNothing = bmp(infoHeader(40, 3000, 3000, 24, 0), QByteArray(64, '\0'));
    const Result<imagefile::Page> refused = imagefile::read(almostNothing, imagefile::Format::Bmp, 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.kind(), FailureKind::Damaged);
    EXPECT_TRUE(refused.detail().startsWith(QStringLiteral("Image BMP illisible : le fichier est incomplet")))
        << outcomeOf(refused);
}

// A run-length BMP whose data stops before its end keeps the pixels it reached, the rest white
// with the same warning as above; pixels a delta skipped before the cut keep colour 0, as in a
// whole file. A stream that reaches its last row needs no end-of-bitmap code, and one that
// stops within the first hundredth of its pixels is refused.
TEST(ImageReader, RunLengthBmpCutShortKeepsThePixelsItReachedOnWhite)
{
    const QString cutShort = QStringLiteral("L'image est incomplète : la fin du fichier manque.");
    const QList<QRgb> few { qRgb(0, 0, 0), qRgb(200, 0, 0), qRgb(0, 160, 0) };
    QList<QRgb> full;
    for (int i = 0; i < 256; ++i)
        full.append(qRgb(i, 0, 255 - i)); // no white in it
    // 4 x 4, bottom row first: four 1s; two 1s, a delta of one pixel, one 2; then 1, 2, 1 (an
    // absolute run in RLE8, two runs in RLE4); four 2s; end of bitmap.
    const QByteArray rle8("\x04\x01\x00\x00"
                          "\x02\x01\x00\x02\x01\x00\x01\x02\x00\x00"
                          "\x00\x03\x01\x02\x01\x00\x00\x00"
                          "\x04\x02\x00\x01",
        26);
    const QByteArray rle4("\x04\x11\x00\x00"
                          "\x02\x11\x00\x02\x01\x00\x01\x20\x00\x00"
                          "\x02\x12\x01\x10\x00\x00"
                          "\x04\x22\x00\x01",
        24);
    // Rows from the top: W is white, digits are palette indices.
    const char *whole[4] = { "2222", "1210", "1102", "1111" };
    const char *cut[4] = { "WWWW", "12WW", "1102", "1111" };
    const struct {
        const char *name;
        int bits;
        QList<QRgb> palette;
        QByteArray stream;
        int keep; // bytes of `stream` left in the file
        QImage::Format format; // of the page cut short
    } cases[] = {
        // The table is filled up with greys to 256 entries: the last is white.
        { "RLE8 inside an absolute run", 8, few, rle8, 18, QImage::Format_Indexed8 },
        // Its 16 entries hold no white: one more is added.
        { "RLE4, a lone byte after a run", 4, few, rle4, 17, QImage::Format_Indexed8 },
        { "RLE8 with a full palette without white", 8, full, rle8, 18, QImage::Format_RGB888 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray info
            = infoHeader(40, 4, 4, c.bits, c.bits == 8 ? 1 : 2, int(c.palette.size())) + paletteOf(c.palette);
        for (const bool truncated : { false, true }) {
            SCOPED_TRACE(truncated ? "cut short" : "whole");
            const Result<imagefile::Page> read
                = imagefile::read(bmp(info, truncated ? c.stream.left(c.keep) : c.stream), imagefile::Format::Bmp, 0);
            ASSERT_TRUE(read) << outcomeOf(read);
            const imagefile::Page &page = *read;
            EXPECT_EQ(page.warning.toStdString(), truncated ? cutShort.toStdString() : std::string());
            ASSERT_EQ(page.image.size(), QSize(4, 4));
            if (truncated) {
                EXPECT_EQ(page.image.format(), c.format);
            }
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    const char want = (truncated ? cut : whole)[y][x];
                    EXPECT_EQ(rgbAt(page, x, y), want == 'W' ? 0xFFFFFFu : c.palette[want - '0'] & 0xFFFFFFu)
                        << x << "," << y;
                }
            }
        }
    }

    // Without its end-of-bitmap code the stream is whole once its last row is reached.
    const QByteArray fewInfo = infoHeader(40, 4, 4, 8, 1, 3) + paletteOf(few);
    const Result<imagefile::Page> page = imagefile::read(bmp(fewInfo, rle8.chopped(2)), imagefile::Format::Bmp, 0);
    ASSERT_TRUE(page) << outcomeOf(page);
    EXPECT_TRUE(page->warning.isEmpty()) << page->warning.toStdString();
    EXPECT_EQ(rgbAt(*page, 3, 0), few[2] & 0xFFFFFFu);
    // Four pixels of 40 000.
    const QByteArray almostNothing = bmp(infoHeader(40, 200, 200, 8, 1, 3) + paletteOf(few), rle8.left(4));
    const Result<imagefile::Page> refused = imagefile::read(almostNothing, imagefile::Format::Bmp, 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.kind(), FailureKind::Damaged);
    EXPECT_TRUE(refused.detail().startsWith(QStringLiteral("Image BMP illisible : le fichier est incomplet")))
        << outcomeOf(refused);
}

// The public file whose pixel offset points inside its colour table of 252 entries (and whose
// last row lacks its padding byte): the table is read whole and the pixels follow it, as in the
// same file with its offset mended.
TEST(ImageReader, BmpOffsetInsideItsDeclaredPaletteIsReadAfterThePalette)
{
    QFile f(QStringLiteral(VL_CORPUS_DIR "/images/pillow-mmap_error.bmp"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "public test file missing";
    const QByteArray data = f.readAll();
    const Result<imagefile::Page> read = imagefile::read(data, imagefile::Format::Bmp, 0);
    ASSERT_TRUE(read) << outcomeOf(read);
    const imagefile::Page &page = *read;
    ASSERT_EQ(page.image.size(), QSize(127, 64));
    EXPECT_TRUE(page.warning.isEmpty()) << page.warning.toStdString();

    QByteArray mended = data + QByteArray(1, '\0');
    put32(mended, 10, 14 + 40 + 252 * 4);
    const Result<imagefile::Page> expected = imagefile::read(mended, imagefile::Format::Bmp, 0);
    ASSERT_TRUE(expected) << outcomeOf(expected);
    EXPECT_EQ(
        page.image.convertToFormat(QImage::Format_RGB888), expected->image.convertToFormat(QImage::Format_RGB888));
    // Its colours, not the greys of an empty table.
    int coloured = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 127; ++x)
            coloured += qRed(page.image.pixel(x, y)) != qBlue(page.image.pixel(x, y));
    EXPECT_GT(coloured, 127 * 64 / 4);
}
