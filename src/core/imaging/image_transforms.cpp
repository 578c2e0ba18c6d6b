/*
 * Transforms a page from a source graphic into a destination: rotation, mirror, lightness,
 * negative, filters, greys and resizing. ApplyTransform picks the function for a kind and turns
 * exceptions into failures. Most functions check their parameters, keep a TDibGraphic of the
 * source so that `dest` may be the same object, reshape `dest`, then give runRows a body that
 * fills a range of destination rows. Ranges may run on several threads, so a body writes to its
 * own rows alone, through an OutRows taken beforehand. Where only colours change, palette pages
 * mostly keep their pixels and get a new table.
 */
#include "core/imaging/image_transforms.h"

#include "core/imaging/pixel_rows.h"
#include "core/imaging/row_parallel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A kernel is nine weights from top left to bottom right, then the divisor and the bias. Here the
// weights add up to 12 - 8 = 4, the divisor, so an even area keeps its value and only differences
// grow.
const TConvolutionKernel KernelSharpenMore = { { -1, -1, -1, -1, 12, -1, -1, -1, -1 }, 4, 0 };
// The weights add up to 24 - 8 = 16, again the divisor. The neighbours count for less beside the
// centre, which makes the effect milder.
const TConvolutionKernel KernelSharpenLess = { { -1, -1, -1, -1, 24, -1, -1, -1, -1 }, 16, 0 };
// The weights add up to 0, so an even area becomes the bias, 128, and edges come out lighter or
// darker than that.
const TConvolutionKernel KernelEmbossDark = { { -1, -2, -1, 0, 0, 0, 1, 2, 1 }, 1, 128 };
// Only the pixels above and below count, and an even area becomes 192.
const TConvolutionKernel KernelEmbossLight = { { 0, -1, 0, 0, 0, 0, 0, 1, 0 }, 1, 192 };

namespace {

// hardware_concurrency() may return 0 when the number is unknown, which the clamp raises to 1. A
// machine with 8 threads starts at 2; setTransformThreads can go higher.
std::atomic<int> g_threads { int(std::clamp(std::thread::hardware_concurrency(), 1u, 2u)) };

Failure outOfMemory()
{
    return fail(FailureKind::OutOfMemory, QStringLiteral("Mémoire insuffisante pour traiter l'image."));
}

Failure emptySource()
{
    return fail(FailureKind::Internal, QStringLiteral("L'image à traiter est vide."));
}

Failure badParameter(const QString &detail)
{
    return fail(FailureKind::Unsupported, detail);
}

Failure cancelled()
{
    return fail(FailureKind::Cancelled);
}

// Cancelled unless the progress callback lets the work go on.
Outcome reported(ProgressTicker &ticker, int percent)
{
    if (!ticker.report(percent))
        return cancelled();
    return {};
}

// The opening most transforms share: an empty page is refused, then 0 % is reported (Cancelled
// when the work is stopped there).
Outcome openTransform(const TDibGraphic &source, ProgressTicker &ticker)
{
    if (source.isNull())
        return emptySource();
    return reported(ticker, 0);
}

// Everything but RGB888 counts as one byte, so callers must set bilevel pages apart first: eight
// of their pixels share a byte.
int bytesPerPixel(const QImage &image)
{
    return image.format() == QImage::Format_RGB888 ? 3 : 1;
}

// Rows of a destination image. Taken once on the calling thread: QImage::scanLine() is not safe to
// call from several threads at once, even on an image nobody else shares.
struct OutRows {
    // Borrowed from the image, which must stay alive and must not be reshaped or detached while
    // rows are being written. The constructor's bits() call does any detaching once, before the
    // threads start.
    uchar *bits;
    qsizetype bpl;
    explicit OutRows(QImage &image)
        : bits(image.bits())
        , bpl(image.bytesPerLine())
    {
    }
    uchar *operator()(int y) const { return bits + qsizetype(y) * bpl; }
};

// The leftmost pixel is the highest bit. Pixel 10 is in byte 1, shifted right by 5.
inline int monoBit(const uchar *line, int x)
{
    return (line[x >> 3] >> (7 - (x & 7))) & 1;
}

inline void setMonoBit(uchar *line, int x, int v)
{
    const uchar mask = uchar(0x80 >> (x & 7));
    if (v)
        line[x >> 3] |= mask;
    else
        line[x >> 3] &= uchar(~mask);
}

// Runs rows of `dest` through `body`, reporting progress and honouring cancel.
Outcome runRows(int rows, long long pixelsPerRow, ProgressTicker &ticker, const std::function<void(int, int)> &body,
    int minChunk = 1)
{
    // The thread count is read once per run, so a change made meanwhile applies from the next
    // transform.
    return rowparallel::runGuarded(rows, pixelsPerRow, g_threads.load(), ticker, body, minChunk);
}

// Copies the source unchanged into dest (with progress 0 and 100).
Outcome copyUnchanged(const TDibGraphic &source, TDibGraphic &dest, ProgressTicker &ticker)
{
    if (!ticker.report(0))
        return cancelled();
    dest.assignDeepCopy(source);
    // The callers have already refused an empty source, so an empty copy can only mean that memory
    // ran out.
    if (dest.isNull())
        return outOfMemory();
    return reported(ticker, 100);
}

// ---- rotation ---------------------------------------------------------------------------------

// Copies one source pixel to a destination column. With `wide`, a 3-byte pixel moves as 4 bytes:
// the extra byte read is the next source pixel's (the caller makes sure one exists) and the extra
// byte written is the next destination column's, which is written later by the same thread.
template <int B> inline void putPixel(uchar *out, const uchar *in, bool wide)
{
    if constexpr (B == 3) {
        if (wide) {
            // memcpy goes through an integer because a 3-byte pixel seldom starts on a 4-byte
            // boundary, where a direct 32-bit access would not be allowed.
            quint32 v;
            std::memcpy(&v, in, 4);
            std::memcpy(out, &v, 4);
        } else {
            std::memcpy(out, in, 3);
        }
    } else {
        out[0] = in[0];
    }
}

// Fills destination rows r0 to r1 in strips of 64 columns. A destination row reads down a source
// column, touching another source row at each pixel; within a strip the next destination row comes
// back to the same 64 source rows while they are likely still in the cache.
template <int B> void rotateBlock(const QImage &src, const OutRows &dst, bool clockwise, int r0, int r1)
{
    const int W = src.width();
    const int H = src.height();
    const qsizetype sbpl = src.bytesPerLine();
    const uchar *sbits = src.constBits();
    constexpr int block = 64;
    for (int c0 = 0; c0 < H; c0 += block) {
        const int c1 = std::min(H, c0 + block);
        for (int r = r0; r < r1; ++r) {
            uchar *out = dst(r);
            // Source column that feeds destination row r: the leftmost feeds the top row when
            // turning clockwise, the bottom row otherwise.
            const int x = clockwise ? r : W - 1 - r;
            // The last source column has no byte after it; the last destination column has
            // nothing after it that this thread writes again.
            const bool wideRead = x < W - 1;
            // Wide copies stop before column H - 1, the last of the destination. At the end of an
            // inner strip the spare byte lands in column c1, which the next strip rewrites. When
            // wide reads are ruled out the bound is c0 and the first loop does nothing.
            const int wideEnd = wideRead ? std::min(c1, H - 1) : c0;
            qsizetype step = clockwise ? -sbpl : sbpl;
            // Clockwise, destination column 0 comes from the bottom source row and the walk goes
            // up, hence the negative step. With H = 4, columns 0 to 3 read rows 3, 2, 1 and 0.
            const uchar *in = sbits + qsizetype(clockwise ? H - 1 - c0 : c0) * sbpl + qsizetype(x) * B;
            int c = c0;
            // clockwise: dst(r, c) = src(r, H - 1 - c); counter-clockwise: dst(r, c) = src(W - 1 - r, c)
            for (; c < wideEnd; ++c, in += step)
                putPixel<B>(out + qsizetype(c) * B, in, true);
            for (; c < c1; ++c, in += step)
                putPixel<B>(out + qsizetype(c) * B, in, false);
        }
    }
}

void rotateMonoRows(const QImage &src, const OutRows &dst, bool clockwise, int r0, int r1)
{
    const int W = src.width();
    const int H = src.height();
    const uchar *sbits = src.constBits();
    const qsizetype sbpl = src.bytesPerLine();
    for (int r = r0; r < r1; ++r) {
        uchar *out = dst(r);
        // Pixels are added with OR, so the row must start clear. This also zeroes the padding
        // after the last pixel.
        std::memset(out, 0, size_t(dst.bpl));
        const int x = clockwise ? r : W - 1 - r;
        // A destination row reads a single source column, so the bit position within the source
        // byte is the same for all its pixels.
        const int shift = 7 - (x & 7);
        // Source bit of destination column c, walking the source column x.
        const uchar *in = sbits + (clockwise ? qsizetype(H - 1) * sbpl : 0) + (x >> 3);
        const qsizetype step = clockwise ? -sbpl : sbpl;
        for (int c = 0; c < H; ++c, in += step)
            out[c >> 3] |= uchar(((*in >> shift) & 1) << (7 - (c & 7)));
    }
}

// ---- mirror -----------------------------------------------------------------------------------

void mirrorRowRgb(const uchar *in, uchar *out, int w)
{
    // With a width of 1 the start of the walk below, in + 3 * (w - 2), would lie before the row.
    if (w < 3) {
        for (int x = 0; x < w; ++x)
            std::memcpy(out + 3 * x, in + 3 * (w - 1 - x), 3);
        return;
    }
    // One 4-byte load and store per pixel: the extra byte read belongs to the next source pixel,
    // the extra byte written is overwritten by the next output pixel. The first output pixel
    // (last source pixel, whose fourth byte is past the row) and the last output pixel (whose
    // fourth byte is past the row) are copied with 3 bytes.
    std::memcpy(out, in + 3 * (w - 1), 3);
    // With four pixels, output 0 has just taken input 3; the loop gives outputs 1 and 2 inputs 2
    // and 1, and the last copy gives output 3 input 0. The two rows must not overlap.
    const uchar *s = in + 3 * (w - 2);
    for (int x = 1; x < w - 1; ++x, s -= 3) {
        quint32 v;
        std::memcpy(&v, s, 4);
        std::memcpy(out + 3 * x, &v, 4);
    }
    std::memcpy(out + 3 * (w - 1), in, 3);
}

void mirrorRowBytes(const uchar *in, uchar *out, int w)
{
    for (int x = 0; x < w; ++x)
        out[x] = in[w - 1 - x];
}

void mirrorRowMono(const uchar *in, uchar *out, int w, qsizetype bpl)
{
    // Only set bits are written below, so the rest of the row has to be zero first.
    std::memset(out, 0, size_t(bpl));
    for (int x = 0; x < w; ++x) {
        if (monoBit(in, w - 1 - x))
            out[x >> 3] |= uchar(0x80 >> (x & 7));
    }
}

// ---- lightness (brightness, contrast) ---------------------------------------------------------

// lut[max + min] = the new lightness (0..1) for the lightness (max + min) / 510.
using LightnessLut = std::array<double, 511>;

// Samples `f` at the 511 possible sums of the smallest and largest components. Clamping here lets
// callers pass formulas that leave 0..1, such as a plain addition.
template <typename F> LightnessLut makeLightnessLut(F f)
{
    LightnessLut lut {};
    for (int s = 0; s <= 510; ++s)
        lut[size_t(s)] = std::clamp(f(s / 510.0), 0.0, 1.0);
    return lut;
}

inline uchar toByte(double v)
{
    // v is within 0..1 (up to rounding noise): round half up, then clamp.
    const int r = int(v * 255.0 + 0.5);
    return uchar(r < 0 ? 0 : (r > 255 ? 255 : r));
}

// Converts to hue, saturation and lightness, replaces the lightness, converts back. Hue and
// saturation kept means every component keeps its place between the smallest and the largest
// one, so the hue itself never needs to be computed: a component c becomes p + (c - min) * k,
// where p and k depend on the smallest and largest components alone.
struct LightnessTerms {
    // New value of the smallest component, as a fraction of 255.
    double p = 0.0;
    double k = 0.0; // 0 for a grey, whose components all become the new lightness p
};

inline LightnessTerms lightnessTerms(int mn, int mx, const LightnessLut &lut)
{
    const int sum = mx + mn;
    const double l2 = lut[size_t(sum)];
    LightnessTerms t;
    if (mx == mn) {
        t.p = l2;
        return t;
    }
    const int d = mx - mn;
    // Saturation is measured against the room left at this lightness, so the divisor changes at
    // the middle. It cannot be 0: sums of 0 and 510 occur only for black and white, which returned
    // above as greys.
    const double s = sum <= 255 ? double(d) / sum : double(d) / (510 - sum);
    // q is the new largest component and p the new smallest. For components 50 to 150, s is 100 /
    // 200 = 0.5; with a new lightness of 0.6, q is 0.8, p is 0.4 and k is 0.004, so 50, 100 and
    // 150 become 102, 153 and 204.
    const double q = l2 < 0.5 ? l2 * (1.0 + s) : l2 + s - l2 * s;
    t.p = 2.0 * l2 - q;
    t.k = (q - t.p) / d;
    return t;
}

inline void applyLightness(uchar &r, uchar &g, uchar &b, const LightnessLut &lut)
{
    // Both extremes are taken before any component is overwritten, as the three results depend on
    // them.
    const int mx = std::max({ r, g, b });
    const int mn = std::min({ r, g, b });
    const LightnessTerms t = lightnessTerms(mn, mx, lut);
    r = toByte(t.p + (r - mn) * t.k);
    g = toByte(t.p + (g - mn) * t.k);
    b = toByte(t.p + (b - mn) * t.k);
}

inline void applyLightnessRow(const uchar *in, uchar *out, int width, const LightnessLut &lut)
{
    for (int x = 0; x < width; ++x, in += 3, out += 3) {
        uchar r = in[0], g = in[1], b = in[2];
        applyLightness(r, g, b, lut);
        out[0] = r;
        out[1] = g;
        out[2] = b;
    }
}

// Every result of the formula, worked out once for a large image: for each pair of smallest and
// largest components (33 000 pairs), the new value of each component between them (2.8 million
// bytes in all, with the very same arithmetic). A pixel then costs three lookups.
class LightnessTable
{
public:
    // Below this many pixels, making the table costs more than the formula.
    static constexpr qint64 kMinPixels = qint64(1) << 20;

    explicit LightnessTable(const LightnessLut &lut)
        : m_lut(lut)
        , m_base(256 * 256)
        , m_values(kValueCount)
    {
        size_t at = 0;
        // The pairs lie one after another, each taking mx - mn + 1 bytes. The pair (10, 12) fills
        // three bytes from `at`; its base is at - 10, so component 11 is found at at + 1. The
        // subtraction cannot go below zero: `at` is already 32,896 when mn reaches 1.
        for (int mn = 0; mn < 256; ++mn)
            for (int mx = mn; mx < 256; ++mx) {
                // Component c of this pair is at m_values[m_base[pair] + c].
                m_base[size_t(mn << 8 | mx)] = quint32(at - size_t(mn));
                const LightnessTerms t = lightnessTerms(mn, mx, lut);
                uchar *values = m_values.data() + at;
                const int d = mx - mn;
                for (int offset = 0; offset <= d; ++offset)
                    values[offset] = toByte(t.p + offset * t.k);
                at += size_t(d + 1);
            }
    }

    void applyRow(const uchar *in, uchar *out, int width) const
    {
        const quint32 *base = m_base.data();
        const uchar *values = m_values.data();
        for (int x = 0; x < width; ++x, in += 3, out += 3) {
            const int r = in[0], g = in[1], b = in[2];
            const int mx = std::max(r, std::max(g, b));
            const int mn = std::min(r, std::min(g, b));
            // The base of the pair is shared by the three components, which lie between mn and mx
            // and so stay within the bytes of that pair.
            const uchar *v = values + base[mn << 8 | mx];
            out[0] = v[r];
            out[1] = v[g];
            out[2] = v[b];
        }
    }

    // The table of `lut`. The window applies the same step again and again (+3 %, -3 %): the
    // last two tables made are kept and handed out again.
    static std::shared_ptr<const LightnessTable> forLut(const LightnessLut &lut)
    {
        static std::mutex lock;
        static std::shared_ptr<const LightnessTable> recent[2];
        {
            // The lock covers the search but not the making of a table, so other callers need not
            // wait for it. Two threads may then make the same table; each gets a valid one.
            const std::lock_guard<std::mutex> guard(lock);
            for (const auto &table : recent)
                if (table && table->m_lut == lut)
                    return table;
        }
        auto made = std::make_shared<const LightnessTable>(lut);
        const std::lock_guard<std::mutex> guard(lock);
        // The older table drops out of the list. A transform still using it keeps it alive through
        // its own shared_ptr.
        recent[1] = std::move(recent[0]);
        recent[0] = made;
        return made;
    }

private:
    // Sum of (256 - d) * (d + 1) for differences d from 0 to 255, which is 2,829,056 bytes.
    static constexpr size_t kValueCount = 258 * 257 * 256 / 6; // pairs mn <= mx, each mx - mn + 1 values
    // Kept as the key by which forLut recognises a table, compared value by value.
    LightnessLut m_lut;
    std::vector<quint32> m_base;
    std::vector<uchar> m_values;
};

// Three ways to the same result: new palette entries, a table of 256 greys, or a computation per
// true-colour pixel. `src` must not be the same object as `dest`, whose pixels are replaced before
// the source is read; the callers pass a copy that shares the source's pixels.
Outcome changeLightness(
    const TDibGraphic &src, TDibGraphic &dest, const LightnessLut &lut, const TImageProgress &progress)
{
    ProgressTicker ticker(progress);
    if (!ticker.report(0))
        return cancelled();
    const TImageFormat format = src.ImageFormat();
    QList<QRgb> palette = src.palette();
    if (format != ifTrueColor && format != ifGray256) {
        // Palette formats: the palette entries change, the pixels stay.
        for (QRgb &c : palette) {
            uchar r = uchar(qRed(c)), g = uchar(qGreen(c)), b = uchar(qBlue(c));
            applyLightness(r, g, b, lut);
            c = qRgb(r, g, b);
        }
        dest.assignDeepCopy(src);
        if (dest.isNull())
            return outOfMemory();
        dest.mutableImage().setColorTable(palette);
        return reported(ticker, 100);
    }
    if (!dest.reshape(src.Width(), src.Height(), format))
        return outOfMemory();
    dest.setDotsPerInch(src.XDotsPerInch(), src.YDotsPerInch());
    const QImage &in = src.image();
    QImage &out = dest.mutableImage();
    const OutRows outRow(out);
    const int w = src.Width();
    if (format == ifGray256) {
        uchar grey[256];
        // A grey has equal smallest and largest components, so its sum is twice its value: grey
        // 100 takes lut[200].
        for (int v = 0; v < 256; ++v)
            grey[v] = toByte(lut[size_t(2 * v)]);
        return runRows(src.Height(), w, ticker, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uchar *s = in.constScanLine(y);
                uchar *o = outRow(y);
                for (int x = 0; x < w; ++x)
                    o[x] = grey[s[x]];
            }
        });
    }
    std::shared_ptr<const LightnessTable> table;
    // From 1,048,576 pixels on, 1024 x 1024 for instance, the table is used. It is ready before
    // the rows start, so the threads only read it.
    if (qint64(w) * src.Height() >= LightnessTable::kMinPixels)
        table = LightnessTable::forLut(lut);
    return runRows(src.Height(), w, ticker, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            if (table)
                table->applyRow(in.constScanLine(y), outRow(y), w);
            else
                applyLightnessRow(in.constScanLine(y), outRow(y), w, lut);
        }
    });
}

// ---- convolution ------------------------------------------------------------------------------

enum class DivMode { One, Shift, General };

// Rows `a`, `b` and `c` are the ones above, at and below the output. Offsets of 3 bytes reach the
// same component of the pixels to the left and right. The first and last pixels lack a neighbour
// and are left for the caller to fill.
template <DivMode M>
void convolveRow(
    const uchar *a, const uchar *b, const uchar *c, uchar *out, int bytes, const int *kw, int div, int shift, int bias)
{
    const int k0 = kw[0], k1 = kw[1], k2 = kw[2], k3 = kw[3], k4 = kw[4], k5 = kw[5], k6 = kw[6], k7 = kw[7],
              k8 = kw[8];
    for (int i = 3; i < bytes - 3; ++i) {
        const int s = k0 * a[i - 3] + k1 * a[i] + k2 * a[i + 3] + k3 * b[i - 3] + k4 * b[i] + k5 * b[i + 3]
            + k6 * c[i - 3] + k7 * c[i] + k8 * c[i + 3];
        // A bare shift rounds down, whereas integer division rounds toward zero, so negative sums
        // first get div - 1 added. For -5 and a divisor of 4: -5 + 3 = -2, shifted by 2 gives -1,
        // as -5 / 4 does; without it the result would be -2.
        int v;
        if constexpr (M == DivMode::One)
            v = s + bias;
        else if constexpr (M == DivMode::Shift)
            v = ((s + ((s >> 31) & (div - 1))) >> shift) + bias; // division rounding toward zero
        else
            v = s / div + bias;
        out[i] = uchar(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

// ---- resize -----------------------------------------------------------------------------------

struct Taps {
    std::vector<int> first; // first source index per output index
    std::vector<int> count; // taps per output index
    std::vector<int> offset; // start in weights
    std::vector<int> weights; // 14-bit fixed point, each output's weights sum to 1 << 14
    // Near an edge the same index can occur more than once: taps that fall outside the image reuse
    // its border pixel.
    std::vector<int> index; // source index per weight (clamped to the image)
};

constexpr int WeightBits = 14;

// Works out, for each output position along one axis, which source pixels count and how much, by a
// triangle-shaped filter. Enlarging blends at most two neighbours; reducing widens the triangle so
// that no source pixel is skipped. Halving gives output 0 the weights 2048, 6144, 6144 and 2048 on
// source pixels -1 to 2, and -1 is then clamped to 0.
Taps makeTaps(int srcSize, int dstSize)
{
    Taps t;
    const double scale = double(dstSize) / srcSize;
    const double support = scale < 1.0 ? 1.0 / scale : 1.0;
    const double fscale = scale < 1.0 ? scale : 1.0;
    t.first.resize(size_t(dstSize));
    t.count.resize(size_t(dstSize));
    t.offset.resize(size_t(dstSize));
    std::vector<double> w;
    for (int i = 0; i < dstSize; ++i) {
        // Pixel centres are matched, not corners. At half size, output 0 covers source pixels 0
        // and 1, and its centre falls at 0.5.
        const double center = (i + 0.5) / scale - 0.5;
        int lo = int(std::ceil(center - support));
        int hi = int(std::floor(center + support));
        w.clear();
        double total = 0;
        for (int j = lo; j <= hi; ++j) {
            const double d = std::fabs(center - j) * fscale;
            const double v = d < 1.0 ? 1.0 - d : 0.0;
            w.push_back(v);
            total += v;
        }
        // Trim zero weights at both ends.
        size_t a = 0, b = w.size();
        // A tap exactly at the filter's edge weighs 0. At unchanged size the weights are 0, 1, 0,
        // which leaves a single tap and so an exact copy.
        while (a < b && w[a] <= 0.0) {
            ++a;
            ++lo;
        }
        while (b > a && w[b - 1] <= 0.0)
            --b;
        if (a == b || total <= 0.0) {
            // Degenerate: nearest source pixel.
            t.first[size_t(i)] = std::clamp(int(std::lround(center)), 0, srcSize - 1);
            t.count[size_t(i)] = 1;
            t.offset[size_t(i)] = int(t.weights.size());
            t.weights.push_back(1 << WeightBits);
            t.index.push_back(t.first[size_t(i)]);
            continue;
        }
        t.first[size_t(i)] = lo;
        t.count[size_t(i)] = int(b - a);
        t.offset[size_t(i)] = int(t.weights.size());
        int sum = 0;
        // The index one past the end stands for "none yet", until the first weight is added.
        size_t biggest = t.weights.size();
        for (size_t k = a; k < b; ++k) {
            const int fw = int(std::lround(w[k] / total * (1 << WeightBits)));
            if (biggest == t.weights.size() || fw > t.weights[biggest])
                biggest = t.weights.size();
            t.weights.push_back(fw);
            t.index.push_back(std::clamp(lo + int(k - a), 0, srcSize - 1));
            sum += fw;
        }
        // Rounding can make the sum miss 16384, and the largest weight takes the difference, where
        // it shows least. Three equal thirds round to 5461 each, 16383 in all, so the first
        // becomes 5462. With an exact sum an even area keeps its value: white stays 255.
        t.weights[biggest] += (1 << WeightBits) - sum;
    }
    return t;
}

// Resamples a 1- or 3-channel 8-bit image `in` (rows reached through rowOf) into `out`.
template <int C, typename RowOf>
Outcome resample(int srcW, int srcH, RowOf rowOf, const OutRows &outRow, int dstW, int dstH, ProgressTicker &ticker)
{
    // The taps of both axes are made before the threads start and are only read afterwards. The
    // buffers `tmp` and `acc` belong to one call of the body, so ranges share nothing they write.
    const Taps tx = makeTaps(srcW, dstW);
    const Taps ty = makeTaps(srcH, dstH);
    // The cost of an output row is estimated as the source pixels it reads. Reducing 1000 x 3000
    // to 300 rows counts 10 source rows per output row, or 10,000 pixels.
    return runRows(dstH, (long long)srcW * std::max(1, srcH / std::max(1, dstH)), ticker, [&](int y0, int y1) {
        std::vector<uint16_t> tmp(size_t(srcW) * C);
        std::vector<int> acc(size_t(srcW) * C);
        for (int y = y0; y < y1; ++y) {
            // Vertical pass into 8.8 fixed point.
            const int off = ty.offset[size_t(y)];
            const int n = ty.count[size_t(y)];
            const int len = srcW * C;
            // A lone tap has the full weight of 16384, so a shift by 8 gives the same value as the
            // weighted sum.
            if (n == 1) {
                const uchar *s = rowOf(ty.index[size_t(off)]);
                for (int i = 0; i < len; ++i)
                    tmp[size_t(i)] = uint16_t(s[i] << 8);
            } else if (n == 2 || n == 3 || n == 4) {
                // The common cases (enlarging, halving) in one pass.
                const uchar *s0 = rowOf(ty.index[size_t(off)]);
                const uchar *s1 = rowOf(ty.index[size_t(off + 1)]);
                // Missing taps point at row s1 with weight 0, so one loop serves two, three and
                // four taps without reading beyond the list.
                const uchar *s2 = n > 2 ? rowOf(ty.index[size_t(off + 2)]) : s1;
                const uchar *s3 = n > 3 ? rowOf(ty.index[size_t(off + 3)]) : s1;
                const int w0 = ty.weights[size_t(off)];
                const int w1 = ty.weights[size_t(off + 1)];
                const int w2 = n > 2 ? ty.weights[size_t(off + 2)] : 0;
                const int w3 = n > 3 ? ty.weights[size_t(off + 3)] : 0;
                uint16_t *t = tmp.data();
                for (int i = 0; i < len; ++i) {
                    // An 8-bit value times a 14-bit weight has 22 bits; dropping 6 leaves 8 bits
                    // and 8 of fraction, with 32 added first to round. The largest result, 255 *
                    // 256 = 65,280, fits in 16 bits.
                    const int v = w0 * s0[i] + w1 * s1[i] + w2 * s2[i] + w3 * s3[i];
                    t[i] = uint16_t((v + (1 << (WeightBits - 9))) >> (WeightBits - 8));
                }
            } else {
                // Sums are kept at full precision and rounded once at the end. The weights of a
                // row add up to 16384, so the total stays near 4.2 million at most, however many
                // rows take part.
                std::fill(acc.begin(), acc.end(), 0);
                for (int k = 0; k < n; ++k) {
                    const uchar *s = rowOf(ty.index[size_t(off + k)]);
                    const int wgt = ty.weights[size_t(off + k)];
                    int *a = acc.data();
                    for (int i = 0; i < len; ++i)
                        a[i] += wgt * s[i];
                }
                for (int i = 0; i < len; ++i)
                    tmp[size_t(i)] = uint16_t((acc[size_t(i)] + (1 << (WeightBits - 9))) >> (WeightBits - 8));
            }
            // Horizontal pass.
            uchar *o = outRow(y);
            for (int x = 0; x < dstW; ++x) {
                const int xo = tx.offset[size_t(x)];
                const int xn = tx.count[size_t(x)];
                int s[C] = {};
                const int *idx = tx.index.data() + xo;
                const int *wt = tx.weights.data() + xo;
                // Neighbouring indices differ by 0 or 1, so a span of 3 over four taps proves that
                // they are consecutive and none was clamped. Clamped ones go through the general
                // loop below.
                if (xn == 4 && idx[3] == idx[0] + 3) {
                    // Halving, away from the edges: four neighbouring source pixels.
                    const uint16_t *p = tmp.data() + size_t(idx[0]) * C;
                    for (int c = 0; c < C; ++c)
                        s[c] = wt[0] * p[c] + wt[1] * p[C + c] + wt[2] * p[2 * C + c] + wt[3] * p[3 * C + c];
                } else if (xn == 2 && idx[1] == idx[0] + 1) {
                    const uint16_t *p = tmp.data() + size_t(idx[0]) * C;
                    for (int c = 0; c < C; ++c)
                        s[c] = wt[0] * p[c] + wt[1] * p[C + c];
                } else {
                    for (int k = 0; k < xn; ++k) {
                        const uint16_t *p = tmp.data() + size_t(idx[k]) * C;
                        for (int c = 0; c < C; ++c)
                            s[c] += wt[k] * p[c];
                    }
                }
                for (int c = 0; c < C; ++c) {
                    // Removes the 14 bits of the weights and the 8 of fraction from the vertical
                    // pass together; the added term is half of that unit.
                    const int v = (s[c] + (1 << (WeightBits + 7))) >> (WeightBits + 8);
                    o[x * C + c] = uchar(v > 255 ? 255 : v);
                }
            }
        }
    });
}

// Nearest palette entry for a colour, cached on 6 bits per component.
class PaletteMatcher
{
public:
    // The cache has 64 x 64 x 64 places, with -1 for a colour not yet looked up. nearest() writes
    // to it without a lock, so a matcher must stay on one thread.
    explicit PaletteMatcher(const QList<QRgb> &palette)
        : m_palette(palette)
        , m_cache(1 << 18, -1)
    {
    }

    uchar nearest(int r, int g, int b)
    {
        // Components are cut to 6 bits, so 200 and 203 share a key, and the first of them asked
        // for decides the entry for both.
        const int key = (r >> 2) << 12 | (g >> 2) << 6 | (b >> 2);
        // With few entries the search is short, and skipping the cache makes the answer exact.
        if (m_palette.size() <= 16)
            return search(r, g, b);
        int &cached = m_cache[size_t(key)];
        if (cached < 0)
            cached = search(r, g, b);
        return uchar(cached);
    }

private:
    uchar search(int r, int g, int b) const
    {
        int best = 0;
        int bestDist = INT_MAX;
        for (int i = 0; i < m_palette.size(); ++i) {
            const QRgb c = m_palette[i];
            const int dr = qRed(c) - r, dg = qGreen(c) - g, db = qBlue(c) - b;
            const int dist = dr * dr + dg * dg + db * db;
            // On equal distance the lower index wins. An empty palette gives index 0.
            if (dist < bestDist) {
                bestDist = dist;
                best = i;
            }
        }
        return uchar(best);
    }

    QList<QRgb> m_palette;
    std::vector<int> m_cache;
};

} // namespace

void setTransformThreads(int threads)
{
    // Zero or a negative number means one thread.
    g_threads.store(std::max(1, threads));
}

int transformThreads()
{
    return g_threads.load();
}

TConvolutionKernel smoothKernel(int strength)
{
    strength = std::clamp(strength, 0, 100);
    // The eight neighbours weigh 12 in all, so a divisor of centre + 12 keeps the overall
    // brightness. Strength 0 gives a centre of 40 over 52, strength 100 a centre of 15 over 27:
    // the smaller the centre, the stronger the blur.
    const int centre = int(std::lround((100 - strength) / 4.0)) + 15;
    return { { 1, 2, 1, 2, centre, 2, 1, 2, 1 }, centre + 12, 0 };
}

// Turns by a quarter either way, 90 being clockwise and 270 counter-clockwise; other angles, 0 and
// 180 included, are refused before `dest` is touched.
Outcome RotateImage(const TDibGraphic &source, TDibGraphic &dest, int angle, const TImageProgress &progress)
{
    if (angle != 90 && angle != 270)
        return badParameter(QStringLiteral("Angle de rotation non pris en charge : %1").arg(angle));
    ProgressTicker ticker(progress);
    if (Outcome opened = openTransform(source, ticker); !opened)
        return opened;
    const TDibGraphic src = source; // shares the pixels; keeps them alive if dest is source
    if (!dest.reshape(src.Height(), src.Width(), src.ImageFormat(), src.palette()))
        return outOfMemory();
    // The axes change places, so the two resolutions do too: a page of 200 by 100 dots per inch
    // becomes 100 by 200 and keeps its proportions.
    dest.setDotsPerInch(src.YDotsPerInch(), src.XDotsPerInch());
    const bool clockwise = angle == 90;
    const QImage &in = src.image();
    QImage &out = dest.mutableImage();
    const OutRows outRow(out);
    // 0 stands for bilevel pages, whose pixels are bits and need their own routine.
    const int bpp = src.ImageFormat() == ifBlackWhite ? 0 : bytesPerPixel(in);
    return runRows(
        out.height(), out.width(), ticker,
        [&](int r0, int r1) {
            if (bpp == 0)
                rotateMonoRows(in, outRow, clockwise, r0, r1);
            else if (bpp == 3)
                rotateBlock<3>(in, outRow, clockwise, r0, r1);
            else
                rotateBlock<1>(in, outRow, clockwise, r0, r1);
        },
        32);
}

Outcome MirrorImage(const TDibGraphic &source, TDibGraphic &dest, bool leftToRight, const TImageProgress &progress)
{
    ProgressTicker ticker(progress);
    if (Outcome opened = openTransform(source, ticker); !opened)
        return opened;
    // Keeps the source pixels reachable when `dest` is the same object as `source`, since
    // reshape() gives `dest` new contents before the rows are read.
    const TDibGraphic src = source;
    if (!dest.reshape(src.Width(), src.Height(), src.ImageFormat(), src.palette()))
        return outOfMemory();
    dest.setDotsPerInch(src.XDotsPerInch(), src.YDotsPerInch());
    const QImage &in = src.image();
    QImage &out = dest.mutableImage();
    const OutRows outRow(out);
    const int w = src.Width();
    const int h = src.Height();
    const qsizetype bpl = out.bytesPerLine();
    const bool mono = src.ImageFormat() == ifBlackWhite;
    const int bpp = mono ? 0 : bytesPerPixel(in);
    return runRows(h, w, ticker, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uchar *o = outRow(y);
            if (!leftToRight) {
                // Turning upside down moves whole rows, whatever the format: in a page of 10 rows,
                // row 0 receives row 9.
                std::memcpy(o, in.constScanLine(h - 1 - y), size_t(bpl));
                continue;
            }
            const uchar *s = in.constScanLine(y);
            if (mono)
                mirrorRowMono(s, o, w, bpl);
            else if (bpp == 3)
                mirrorRowRgb(s, o, w);
            else
                mirrorRowBytes(s, o, w);
        }
    });
}

Outcome ChangeBrightness(const TDibGraphic &source, TDibGraphic &dest, int percent, const TImageProgress &progress)
{
    if (percent < -100 || percent > 100)
        return badParameter(QStringLiteral("Pourcentage de luminosité hors limites (-100 à 100) : %1").arg(percent));
    if (source.isNull())
        return emptySource();
    const TDibGraphic src = source;
    // The percentage is added to the lightness, not multiplied. At 3 %, grey 100 goes from 0.392
    // to 0.422 and becomes 108; what passes 0 or 1 is clamped by makeLightnessLut.
    const double delta = percent / 100.0;
    return changeLightness(src, dest, makeLightnessLut([delta](double l) { return l + delta; }), progress);
}

Outcome ChangeContrast(
    const TDibGraphic &source, TDibGraphic &dest, int factor, bool increase, const TImageProgress &progress)
{
    if (factor < 0 || factor > 100)
        return badParameter(QStringLiteral("Facteur de contraste hors limites (0 à 100) : %1").arg(factor));
    if (source.isNull())
        return emptySource();
    const TDibGraphic src = source;
    // Moves the lightness toward an S-shaped sine curve that leaves 0, 0.5 and 1 in place, or away
    // from it when contrast is reduced. Factor 10 gives k = 2 and lands exactly on the curve: 0.25
    // becomes 0.146. Higher factors overshoot, and the clamp in makeLightnessLut holds the result.
    const double k = (increase ? 1.0 : -1.0) * factor / 5.0;
    return changeLightness(src, dest,
        makeLightnessLut([k](double l) { return l + ((std::sin((l - 0.5) * M_PI) + 1.0) / 2.0 - l) * k * 0.5; }),
        progress);
}

Outcome NegativeImage(const TDibGraphic &source, TDibGraphic &dest, const TImageProgress &progress)
{
    ProgressTicker ticker(progress);
    if (Outcome opened = openTransform(source, ticker); !opened)
        return opened;
    const TDibGraphic src = source;
    const TImageFormat format = src.ImageFormat();
    // For these palette formats the table is inverted and the indices stay. The other formats keep
    // their palette and change the pixels.
    if (format == ifColor16 || format == ifColor256) {
        QList<QRgb> palette = src.palette();
        for (QRgb &c : palette)
            c = qRgb(255 - qRed(c), 255 - qGreen(c), 255 - qBlue(c));
        dest.assignDeepCopy(src);
        if (dest.isNull())
            return outOfMemory();
        dest.mutableImage().setColorTable(palette);
        return reported(ticker, 100);
    }
    if (!dest.reshape(src.Width(), src.Height(), format, src.palette()))
        return outOfMemory();
    dest.setDotsPerInch(src.XDotsPerInch(), src.YDotsPerInch());
    const QImage &in = src.image();
    QImage &out = dest.mutableImage();
    const OutRows outRow(out);
    const int w = src.Width();
    if (format == ifGray16) {
        // The index is mirrored in the palette: with 16 greys, index 3 becomes 12. An index above
        // the table counts as its last entry, so the subtraction cannot go negative.
        const int top = int(src.palette().size()) - 1;
        return runRows(src.Height(), w, ticker, [&](int y0, int y1) {
            for (int y = y0; y < y1; ++y) {
                const uchar *s = in.constScanLine(y);
                uchar *o = outRow(y);
                for (int x = 0; x < w; ++x)
                    o[x] = uchar(top - std::min<int>(s[x], top));
            }
        });
    }
    // Black and white, 256 greys and true colour: every bit or byte of the pixels is inverted.
    const qsizetype bytes = format == ifBlackWhite ? (w + 7) / 8 : qsizetype(w) * bytesPerPixel(in);
    // Inverting a byte turns v into 255 - v. On a bilevel page the last byte may hold unused bits
    // past the width; they are inverted too, which does not show.
    return runRows(src.Height(), w, ticker, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar *s = in.constScanLine(y);
            uchar *o = outRow(y);
            for (qsizetype i = 0; i < bytes; ++i)
                o[i] = uchar(~s[i]);
        }
    });
}

// Flips a pixel whose eight neighbours all have the opposite colour, so it removes lone white dots
// as well as lone black ones. Border pixels lack neighbours and stay as they are; other formats
// and pages under 3 pixels on a side are copied unchanged.
Outcome DespeckleImage(const TDibGraphic &source, TDibGraphic &dest, const TImageProgress &progress)
{
    if (source.isNull())
        return emptySource();
    const TDibGraphic src = source;
    ProgressTicker ticker(progress);
    if (src.ImageFormat() != ifBlackWhite || src.Width() < 3 || src.Height() < 3)
        return copyUnchanged(src, dest, ticker);
    if (!ticker.report(0))
        return cancelled();
    if (!dest.reshape(src.Width(), src.Height(), ifBlackWhite, src.palette()))
        return outOfMemory();
    dest.setDotsPerInch(src.XDotsPerInch(), src.YDotsPerInch());
    const QImage &in = src.image();
    QImage &out = dest.mutableImage();
    const OutRows outRow(out);
    const int w = src.Width();
    const int h = src.Height();
    return runRows(h, w, ticker, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const uchar *s = in.constScanLine(y);
            uchar *o = outRow(y);
            std::memcpy(o, s, size_t(out.bytesPerLine()));
            if (y == 0 || y == h - 1)
                continue;
            // Neighbours are read from the source, not from the rows being written, so one flip
            // cannot affect the next decision and the threads may finish in any order.
            const uchar *up = in.constScanLine(y - 1);
            const uchar *down = in.constScanLine(y + 1);
            for (int x = 1; x < w - 1; ++x) {
                const int v = monoBit(s, x);
                const int other = v ^ 1;
                if (monoBit(up, x - 1) == other && monoBit(up, x) == other && monoBit(up, x + 1) == other
                    && monoBit(s, x - 1) == other && monoBit(s, x + 1) == other && monoBit(down, x - 1) == other
                    && monoBit(down, x) == other && monoBit(down, x + 1) == other)
                    setMonoBit(o, x, other);
            }
        }
    });
}

// Applies a 3 x 3 kernel and gives a true-colour page whatever the source format, except for pages
// of 2 pixels or less on a side, which are copied in their own format.
Outcome ConvolveImage(
    const TDibGraphic &source, TDibGraphic &dest, const TConvolutionKernel &kernel, const TImageProgress &progress)
{
    if (kernel.divisor == 0)
        return badParameter(QStringLiteral("Diviseur de convolution nul."));
    if (source.isNull())
        return emptySource();
    ProgressTicker ticker(progress);
    if (source.Width() <= 2 || source.Height() <= 2)
        return copyUnchanged(source, dest, ticker);
    if (!ticker.report(0))
        return cancelled();
    const TDibGraphic src = source.ImageFormat() == ifTrueColor ? source : ConvertToTrueColor(source);
    if (src.isNull())
        return outOfMemory();
    if (!dest.reshape(src.Width(), src.Height(), ifTrueColor))
        return outOfMemory();
    dest.setDotsPerInch(src.XDotsPerInch(), src.YDotsPerInch());
    const QImage &in = src.image();
    QImage &out = dest.mutableImage();
    const OutRows outRow(out);
    const int w = src.Width();
    const int h = src.Height();
    const int bytes = 3 * w;
    int div = kernel.divisor;
    int bias = kernel.bias;
    int weights[9];
    std::copy(std::begin(kernel.weights), std::end(kernel.weights), weights);
    if (div < 0) {
        // Keep the divisor positive: s / -d == -s / d.
        div = -div;
        for (int &k : weights)
            k = -k;
    }
    int shift = 0;
    // Finds the smallest power of two not below the divisor. For 16 the shift is 4 and fits
    // exactly; for 52 it stops at 64, so the general division is used.
    while ((1 << shift) < div)
        ++shift;
    const DivMode mode = div == 1 ? DivMode::One : ((1 << shift) == div ? DivMode::Shift : DivMode::General);
    return runRows(h, w, ticker, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            uchar *o = outRow(y);
            const uchar *b = in.constScanLine(y);
            // The first and last rows have no neighbour on one side and are copied from the source
            // unfiltered.
            if (y == 0 || y == h - 1) {
                std::memcpy(o, b, size_t(bytes));
                continue;
            }
            const uchar *a = in.constScanLine(y - 1);
            const uchar *c = in.constScanLine(y + 1);
            switch (mode) {
            case DivMode::One:
                convolveRow<DivMode::One>(a, b, c, o, bytes, weights, div, shift, bias);
                break;
            case DivMode::Shift:
                convolveRow<DivMode::Shift>(a, b, c, o, bytes, weights, div, shift, bias);
                break;
            case DivMode::General:
                convolveRow<DivMode::General>(a, b, c, o, bytes, weights, div, shift, bias);
                break;
            }
            // Completes the first and last pixels, which convolveRow leaves unwritten.
            std::memcpy(o, b, 3);
            std::memcpy(o + bytes - 3, b + bytes - 3, 3);
        }
    });
}

Outcome GreyLevelsImage(const TDibGraphic &source, TDibGraphic &dest, const TImageProgress &progress)
{
    ProgressTicker ticker(progress);
    if (Outcome opened = openTransform(source, ticker); !opened)
        return opened;
    const TDibGraphic src = source;
    if (!dest.reshape(src.Width(), src.Height(), ifGray256))
        return outOfMemory();
    dest.setDotsPerInch(src.XDotsPerInch(), src.YDotsPerInch());
    // Built once from the source palette before the rows start, then only read by the bodies.
    const pixelrows::PaletteLut lut(src.palette());
    const QImage &in = src.image();
    QImage &out = dest.mutableImage();
    const OutRows outRow(out);
    return runRows(src.Height(), src.Width(), ticker, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            pixelrows::rowToGrey(in, y, outRow(y), &lut);
    });
}

// True-colour and 256-grey pages are resampled directly. Palette pages cannot be, since an average
// of two indices is not a colour between them: they are expanded, resampled, then matched back to
// their own palette.
Outcome ResizeImage(const TDibGraphic &source, TDibGraphic &dest, int width, int height, const TImageProgress &progress)
{
    if (width < 1 || height < 1)
        return badParameter(QStringLiteral("Dimensions demandées invalides : %1 x %2").arg(width).arg(height));
    ProgressTicker ticker(progress);
    if (Outcome opened = openTransform(source, ticker); !opened)
        return opened;
    const TDibGraphic src = source;
    const TImageFormat format = src.ImageFormat();
    const QList<QRgb> palette = src.palette();
    if (!dest.reshape(width, height, format, palette))
        return outOfMemory();
    // The resolution is carried over although the number of pixels changes, so the physical size
    // changes with it.
    dest.setDotsPerInch(src.XDotsPerInch(), src.YDotsPerInch());
    const QImage &in = src.image();
    QImage &out = dest.mutableImage();
    const OutRows outRow(out);
    const int sw = src.Width();
    const int sh = src.Height();

    if (format == ifTrueColor)
        return resample<3>(
            sw, sh, [&](int y) { return in.constScanLine(y); }, outRow, width, height, ticker);
    if (format == ifGray256)
        return resample<1>(
            sw, sh, [&](int y) { return in.constScanLine(y); }, outRow, width, height, ticker);

    // Palette formats: resample the colours (or greys), then take the nearest palette entry.
    const bool grey = isGreyPalette(palette);
    // A palette made of greys needs one channel instead of three.
    const TDibGraphic expanded = grey ? ConvertToGray256(src) : ConvertToTrueColor(src);
    TDibGraphic resampled(width, height, grey ? ifGray256 : ifTrueColor);
    if (expanded.isNull() || resampled.isNull())
        return outOfMemory();
    const QImage &ex = expanded.image();
    QImage &rs = resampled.mutableImage();
    // Resampling fills the first 90 % of the progress; its own 100 is reported as 90. The function
    // needs a name because ProgressTicker keeps a reference to it, which a temporary would leave
    // dangling. A stop asked of the outer ticker comes back through it and ends the resampling.
    const TImageProgress scaled = [&ticker](int p) { return ticker.report(p * 9 / 10); };
    ProgressTicker inner(scaled);
    const Outcome r = grey ? resample<1>(
                          sw, sh, [&](int y) { return ex.constScanLine(y); }, OutRows(rs), width, height, inner)
                           : resample<3>(
                               sw, sh, [&](int y) { return ex.constScanLine(y); }, OutRows(rs), width, height, inner);
    if (!r)
        return r;
    PaletteMatcher matcher(palette);
    uchar greyToIndex[256];
    // A grey page has 256 possible values, so they are matched once and the pixels then need a
    // lookup.
    if (grey) {
        for (int v = 0; v < 256; ++v)
            greyToIndex[v] = matcher.nearest(v, v, v);
    }
    // Runs on the calling thread, since the matcher changes its cache as it goes.
    for (int y = 0; y < height; ++y) {
        const uchar *s = rs.constScanLine(y);
        uchar *o = outRow(y);
        if (format == ifBlackWhite)
            std::memset(o, 0, size_t(out.bytesPerLine()));
        for (int x = 0; x < width; ++x) {
            const uchar index = grey ? greyToIndex[s[x]] : matcher.nearest(s[3 * x], s[3 * x + 1], s[3 * x + 2]);
            if (format == ifBlackWhite)
                setMonoBit(o, x, index & 1);
            else
                o[x] = index;
        }
        // Covers the last tenth: with 100 rows, finishing row 49 gives 950 / 1000, or 95 %. The
        // products are 64-bit so that tall pages do not overflow.
        if (!ticker.step(9LL * height + y + 1, 10LL * height))
            return cancelled();
    }
    return reported(ticker, 100);
}

static Outcome applyTransform(
    const TDibGraphic &source, TDibGraphic &dest, const TTransformParams &params, const TImageProgress &progress);

Outcome ApplyTransform(
    const TDibGraphic &source, TDibGraphic &dest, const TTransformParams &params, const TImageProgress &progress)
{
    // Tables and row buffers are standard vectors, which throw when memory runs out; here that
    // becomes an ordinary failure. bad_alloc is itself a std::exception, so it has to be caught
    // first. Calling a transform directly goes without this protection, and after a failure `dest`
    // may already have been changed.
    try {
        return applyTransform(source, dest, params, progress);
    } catch (const std::bad_alloc &) {
        return outOfMemory();
    } catch (const std::exception &e) {
        return fail(FailureKind::Internal, QString::fromLocal8Bit(e.what()));
    }
}

static Outcome applyTransform(
    const TDibGraphic &source, TDibGraphic &dest, const TTransformParams &params, const TImageProgress &progress)
{
    switch (params.kind) {
    case TTransformKind::Rotate90:
        return RotateImage(source, dest, 90, progress);
    case TTransformKind::Rotate270:
        return RotateImage(source, dest, 270, progress);
    case TTransformKind::MirrorLeftRight:
        return MirrorImage(source, dest, true, progress);
    case TTransformKind::MirrorTopBottom:
        return MirrorImage(source, dest, false, progress);
    case TTransformKind::Brightness:
        return ChangeBrightness(source, dest, params.percent, progress);
    case TTransformKind::Contrast:
        return ChangeContrast(source, dest, params.factor, params.increase, progress);
    case TTransformKind::Negative:
        return NegativeImage(source, dest, progress);
    case TTransformKind::Despeckle:
        return DespeckleImage(source, dest, progress);
    case TTransformKind::SharpenMore:
        return ConvolveImage(source, dest, KernelSharpenMore, progress);
    case TTransformKind::SharpenLess:
        return ConvolveImage(source, dest, KernelSharpenLess, progress);
    case TTransformKind::EmbossDark:
        return ConvolveImage(source, dest, KernelEmbossDark, progress);
    case TTransformKind::EmbossLight:
        return ConvolveImage(source, dest, KernelEmbossLight, progress);
    case TTransformKind::Smooth:
        return ConvolveImage(source, dest, smoothKernel(params.strength), progress);
    case TTransformKind::GreyLevels:
        return GreyLevelsImage(source, dest, progress);
    case TTransformKind::Resize:
        return ResizeImage(source, dest, params.width, params.height, progress);
    // Not a transform but the end of the list. It reaches the same refusal as a value outside the
    // enumeration.
    case TTransformKind::Count:
        break;
    }
    return badParameter(QStringLiteral("Traitement inconnu."));
}
