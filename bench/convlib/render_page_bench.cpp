// Page rendering through vlcnv's conversion function beside pdftoppm on the same pages, in the
// same run: the first page a process converts (which starts the library's rendering helper) and
// the later pages of the same file (the helper kept, the file kept open in it). The library's
// code is linked in, so that the first-page case can end the kept helper between conversions.
#include "render_process.h"
#include "vlcnv.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace {

// A PDF whose pages are `contents` (one content stream each, US Letter), with Helvetica and a
// JPEG image /Im1, page i having the image jpegs[i % count] (all of `jpegSize`).
QByteArray makePdf(const QList<QByteArray> &contents, const QList<QByteArray> &jpegs, QSize jpegSize)
{
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    QByteArray kids;
    const int first = 4 + int(jpegs.size());
    for (int i = 0; i < contents.size(); ++i)
        kids += QByteArray::number(first + 2 * i) + " 0 R ";
    objects << "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(contents.size()) + " >>";
    objects << "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    for (const QByteArray &jpeg : jpegs)
        objects << "<< /Type /XObject /Subtype /Image /Width " + QByteArray::number(jpegSize.width()) + " /Height "
                + QByteArray::number(jpegSize.height())
                + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length "
                + QByteArray::number(jpeg.size()) + " >>\nstream\n" + jpeg + "\nendstream";
    for (int i = 0; i < contents.size(); ++i) {
        objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                   "/XObject << /Im1 "
                + QByteArray::number(4 + i % jpegs.size()) + " 0 R >> >> /Contents "
                + QByteArray::number(first + 2 * i + 1) + " 0 R >>";
        objects << "<< /Length " + QByteArray::number(contents[i].size()) + " >>\nstream\n" + contents[i]
                + "\nendstream";
    }
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n"
        + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// A page of text in 60 lines with a few ruled boxes: a typical office letter or form.
QByteArray textPage()
{
    // Eight stroked boxes of 512 x 60 points, one every 80 points: the first starts at y = 80, the
    // last at 80 + 7 * 80 = 640 and ends at 700, inside the 792 point page.
    QByteArray s = "0.2 0.2 0.6 RG 1 w\n";
    for (int i = 0; i < 8; ++i)
        s += "50 " + QByteArray::number(80 + i * 80) + " 512 60 re S\n";
    // The ' operator moves down by the 12 point leading before it shows its string. The first line
    // thus lands at 740 - 12 = 728 and the sixtieth at 740 - 720 = 20, still on the page.
    s += "BT /F1 10 Tf 12 TL 56 740 Td\n";
    for (int line = 0; line < 60; ++line)
        s += "(Ligne " + QByteArray::number(line)
            + " : le courrier numerise, ses montants 1 234,56 EUR et references ABC-" + QByteArray::number(line * 37)
            + ".) '\n";
    s += "ET\n";
    return s;
}

// A page filled by a photo (150 dpi JPEG).
QByteArray photoPage()
{
    // A PDF image fills a unit square, so the matrix stretches it to the full 612 x 792 points; q
    // and Q keep that scaling from reaching anything drawn later.
    return "q 612 0 0 792 0 0 cm /Im1 Do Q\n";
}

QByteArray photoJpeg(QSize size, quint32 seed = 42)
{
    QImage image(size, QImage::Format_RGB888);
    QRandomGenerator rng(seed);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int i = 0; i < 400; ++i) {
        p.setBrush(QColor::fromRgb(rng.generate() | 0xff000000u));
        p.setPen(Qt::NoPen);
        p.drawEllipse(
            QPoint(rng.bounded(size.width()), rng.bounded(size.height())), rng.bounded(200), rng.bounded(200));
    }
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

struct Fixture {
    QTemporaryDir dir;
    QString file;
    Fixture()
    {
        const QSize jpegSize(1275, 1650);
        file = dir.filePath(QStringLiteral("bench.pdf"));
        QFile f(file);
        f.open(QIODevice::WriteOnly);
        f.write(makePdf({ textPage(), photoPage() }, { photoJpeg(jpegSize) }, jpegSize));
        f.close();
        QFile many(manyTextPages());
        many.open(QIODevice::WriteOnly);
        many.write(makePdf(QList<QByteArray>(11, textPage()), { photoJpeg(QSize(8, 8)) }, QSize(8, 8)));
        many.close();
        QFile photos(manyPhotoPages());
        photos.open(QIODevice::WriteOnly);
        photos.write(makePdf(QList<QByteArray>(3, photoPage()),
            { photoJpeg(jpegSize, 7), photoJpeg(jpegSize, 8), photoJpeg(jpegSize, 9) }, jpegSize));
    }
    QString manyTextPages() const { return dir.filePath(QStringLiteral("text11.pdf")); }
    QString manyPhotoPages() const { return dir.filePath(QStringLiteral("photo3.pdf")); }
};

// Built at the first call and shared afterwards. The render benchmarks call it before their loops,
// so writing the files is not timed.
Fixture &fixture()
{
    static Fixture f;
    return f;
}

bool convert(const QString &file, int pageNo, benchmark::State &state)
{
    const QByteArray name = QFile::encodeName(file);
    char fileName[VLCNV_FILENAME_SIZE] = {};
    std::memcpy(fileName, name.constData(), size_t(name.size()));
    int32_t page = pageNo;
    void *bitmap = nullptr;
    char message[VLCNV_MESSAGE_SIZE];
    if (VL00NPDF_ConvertPDF(fileName, &page, &bitmap, message) != VLCNV_OK) {
        state.SkipWithError(message);
        return false;
    }
    benchmark::DoNotOptimize(bitmap);
    std::free(bitmap);
    return true;
}

// The first page a process converts: the helper starts, loads the file and renders the page.
void BM_VlcnvRender120FirstPage(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        vlcnv::endKeptHelper();
        state.ResumeTiming();
        if (!convert(fixture().file, int(state.range(0)), state))
            break;
    }
    state.SetLabel(state.range(0) == 1 ? "text page" : "photo page");
}
BENCHMARK(BM_VlcnvRender120FirstPage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A later page of the same file: page after page of an 11-page file of text pages, or of photo
// pages each with a picture of its own.
void BM_VlcnvRender120LaterPage(benchmark::State &state)
{
    const bool text = state.range(0) == 1;
    const QString file = text ? fixture().manyTextPages() : fixture().manyPhotoPages();
    const int pages = text ? 11 : 3;
    int page = 1;
    if (!convert(file, page, state))
        return;
    for (auto _ : state) {
        page = page % pages + 1;
        if (!convert(file, page, state))
            break;
    }
    state.SetLabel(text ? "text page" : "photo page");
}
BENCHMARK(BM_VlcnvRender120LaterPage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pdftoppm120(benchmark::State &state)
{
    const QString page = QString::number(state.range(0));
    const QString out = fixture().dir.filePath(QStringLiteral("out"));
    for (auto _ : state) {
        QProcess process;
        // Equal -f and -l values select one page, and -singlefile drops the page number from the
        // output name, so each iteration overwrites the same file.
        process.start(QStringLiteral("pdftoppm"),
            { QStringLiteral("-r"), QStringLiteral("120"), QStringLiteral("-f"), page, QStringLiteral("-l"), page,
                QStringLiteral("-singlefile"), fixture().file, out });
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            state.SkipWithError("pdftoppm failed");
            break;
        }
    }
    state.SetLabel(state.range(0) == 1 ? "text page, whole process" : "photo page, whole process");
}
// The work happens in a child process while this one waits, so wall-clock time is the figure that
// counts.
BENCHMARK(BM_Pdftoppm120)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Returns false when the program cannot start, runs beyond 60 seconds or exits with a code other
// than 0.
bool runPdftoppm(const QString &file, int firstPage, int lastPage, const QString &out)
{
    QProcess process;
    process.start(QStringLiteral("pdftoppm"),
        { QStringLiteral("-r"), QStringLiteral("120"), QStringLiteral("-f"), QString::number(firstPage),
            QStringLiteral("-l"), QString::number(lastPage), file, out });
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

// pdftoppm's cost of one more text page, without its process start-up: (11 pages - 1 page) / 10.
void BM_Pdftoppm120PerPage(benchmark::State &state)
{
    const QString out = fixture().dir.filePath(QStringLiteral("many"));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const bool one = runPdftoppm(fixture().manyTextPages(), 1, 1, out);
        const qint64 t1 = timer.nsecsElapsed();
        timer.restart();
        const bool eleven = runPdftoppm(fixture().manyTextPages(), 1, 11, out);
        const qint64 t11 = timer.nsecsElapsed();
        if (!one || !eleven) {
            state.SkipWithError("pdftoppm failed");
            break;
        }
        // Start-up is in both times and cancels out. If one page takes 60 ms and eleven take 360
        // ms, the result is (360 - 60) / 10 = 30 ms; dividing by 1e9 turns nanoseconds into the
        // seconds expected here.
        state.SetIterationTime(double(t11 - t1) / 10.0 / 1e9);
    }
    state.SetLabel("text page, in-process share");
}
// Manual time makes the report use the computed difference instead of the length of the loop body,
// which holds both runs.
BENCHMARK(BM_Pdftoppm120PerPage)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    // Rendering needs no screen: run on a machine without a display as well.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The library's code is linked in here, away from the helper installed beside the library.
    vlcnv::RenderLimits limits;
    limits.helperPath = QStringLiteral(VLCNV_RENDER_HELPER);
    vlcnv::setRenderLimits(limits);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
