// The same operations as transforms_bench, done by libvips in this process with one thread, on
// the same A4 pages, for a side-by-side comparison. libvips is loaded at run time (only its
// runtime package is installed); without it every benchmark reports an error. Each iteration
// builds the operation on the page held in memory and forces every output pixel with vips_avg
// (a running sum, far cheaper than the operation), so no output buffer is allocated per run.
// libvips computes on its own worker thread: read the real-time column (the CPU column is the
// calling thread's, which mostly waits).
#include <benchmark/benchmark.h>
#include <cstddef>
#include <cstdint>
#include <dlfcn.h>

#include <cstdarg>
#include <vector>

namespace {

using VipsImage = void;

// Table of library functions looked up at run time. The pointers may be called only when ok is
// true, which requires every symbol to be found and vips_init to succeed. The libraries are not
// closed again, so the pointers stay valid until the process ends.
struct Vips {
    int (*init)(const char *) = nullptr;
    void (*concurrencySet)(int) = nullptr;
    void (*cacheSetMax)(int) = nullptr;
    // The compiler cannot check these signatures against the library, because dlsym() returns a
    // bare address. They must match the C functions exactly, including which parameters come
    // before the variable ones.
    VipsImage *(*newFromMemory)(const void *, size_t, int, int, int, int) = nullptr;
    VipsImage *(*newMatrixv)(int, int, ...) = nullptr;
    int (*rot)(VipsImage *, VipsImage **, int, ...) = nullptr;
    int (*flip)(VipsImage *, VipsImage **, int, ...) = nullptr;
    int (*resize)(VipsImage *, VipsImage **, double, ...) = nullptr;
    int (*conv)(VipsImage *, VipsImage **, VipsImage *, ...) = nullptr;
    int (*colourspace)(VipsImage *, VipsImage **, int, ...) = nullptr;
    int (*copy)(VipsImage *, VipsImage **, ...) = nullptr;
    int (*avg)(VipsImage *, double *, ...) = nullptr;
    void (*unref)(void *) = nullptr;
    bool ok = false;

    Vips()
    {
        // RTLD_NOW resolves the library's undefined symbols while loading, so an unusable library
        // gives null here instead of failing during a benchmark.
        void *lib = dlopen("libvips.so.42", RTLD_NOW);
        // GObject is opened for g_object_unref, the call that releases libvips images.
        void *gobj = dlopen("libgobject-2.0.so.0", RTLD_NOW);
        if (!lib || !gobj)
            return;
        init = reinterpret_cast<decltype(init)>(dlsym(lib, "vips_init"));
        concurrencySet = reinterpret_cast<decltype(concurrencySet)>(dlsym(lib, "vips_concurrency_set"));
        cacheSetMax = reinterpret_cast<decltype(cacheSetMax)>(dlsym(lib, "vips_cache_set_max"));
        newFromMemory = reinterpret_cast<decltype(newFromMemory)>(dlsym(lib, "vips_image_new_from_memory"));
        newMatrixv = reinterpret_cast<decltype(newMatrixv)>(dlsym(lib, "vips_image_new_matrixv"));
        rot = reinterpret_cast<decltype(rot)>(dlsym(lib, "vips_rot"));
        flip = reinterpret_cast<decltype(flip)>(dlsym(lib, "vips_flip"));
        resize = reinterpret_cast<decltype(resize)>(dlsym(lib, "vips_resize"));
        conv = reinterpret_cast<decltype(conv)>(dlsym(lib, "vips_conv"));
        colourspace = reinterpret_cast<decltype(colourspace)>(dlsym(lib, "vips_colourspace"));
        copy = reinterpret_cast<decltype(copy)>(dlsym(lib, "vips_copy"));
        avg = reinterpret_cast<decltype(avg)>(dlsym(lib, "vips_avg"));
        unref = reinterpret_cast<decltype(unref)>(dlsym(gobj, "g_object_unref"));
        // The && chain stops at the first null pointer, so init() is called only after every
        // symbol has been found. vips_init returns 0 on success.
        ok = init && concurrencySet && cacheSetMax && newFromMemory && newMatrixv && rot && flip && resize && conv
            && colourspace && copy && avg && unref && init("bench") == 0;
        if (ok) {
            // Both settings apply to the whole process and are made once, after initialisation.
            // One thread matches the "/threads:1" rows of transforms_bench.
            concurrencySet(1);
            cacheSetMax(0); // every iteration really computes
        }
    }
};

// The libraries are loaded at the first call, before any timing loop, and the outcome is kept:
// after a failed load every later benchmark sees ok as false.
Vips &vips()
{
    static Vips v;
    return v;
}

// Enumeration values of the libvips 8 API.
constexpr int FormatUchar = 0;
constexpr int AngleD90 = 1;
constexpr int DirectionHorizontal = 0;
constexpr int KernelLinear = 1;
constexpr int PrecisionInteger = 0;
constexpr int InterpretationBW = 1;
constexpr int InterpretationSRGB = 22;

// Uses the same formula as the true-colour page in transforms_bench, so both programs work on
// identical pixel values. The static vectors also keep the memory alive, which matters because
// libvips reads it in place.
const std::vector<unsigned char> &pixels(int dpi)
{
    static std::vector<unsigned char> p300, p600;
    std::vector<unsigned char> &p = dpi == 600 ? p600 : p300;
    if (p.empty()) {
        const int w = dpi == 600 ? 4960 : 2480;
        const int h = dpi == 600 ? 7016 : 3508;
        p.resize(size_t(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned v = unsigned(x * 7 + y * 13 + ((x * y) % 11));
                // Rows follow each other without padding, three bytes per pixel. Pixel x = 10, y =
                // 2 of a 2480 wide page starts at byte (2 * 2480 + 10) * 3 = 14910.
                unsigned char *q = p.data() + (size_t(y) * w + x) * 3;
                q[0] = static_cast<unsigned char>(v);
                q[1] = static_cast<unsigned char>(v * 3 + 5);
                q[2] = static_cast<unsigned char>(255 - (v >> 2));
            }
    }
    return p;
}

enum class Op { Rot, Flip, Resize, Conv, BW };

void runVips(benchmark::State &state, Op op, int dpi)
{
    Vips &v = vips();
    if (!v.ok) {
        state.SkipWithError("libvips not available");
        // Leaving here is required, since the function pointers may still be null.
        return;
    }
    const int w = dpi == 600 ? 4960 : 2480;
    const int h = dpi == 600 ? 7016 : 3508;
    const std::vector<unsigned char> &p = pixels(dpi);
    // Wraps the vector without copying it: 3 bands of unsigned bytes. The buffer must outlive raw
    // and everything built on it.
    VipsImage *raw = v.newFromMemory(p.data(), p.size(), w, h, 3, FormatUchar);
    VipsImage *in = nullptr;
    // Yields an image marked as sRGB, so that the grey conversion knows its source colour space.
    // Optional arguments are name and value pairs, and the nullptr marks their end.
    v.copy(raw, &in, "interpretation", InterpretationSRGB, nullptr);
    // A 3 x 3 mask whose weights add up to 12 - 8 = 4. They must be written as doubles: an int in
    // a variable argument list would be read as the wrong type.
    VipsImage *mask = v.newMatrixv(3, 3, -1.0, -1.0, -1.0, -1.0, 12.0, -1.0, -1.0, -1.0, -1.0);
    for (auto _ : state) {
        // Reset to null each time, so the release at the end of the loop can tell whether the
        // operation produced an image.
        VipsImage *out = nullptr;
        int rc = -1;
        switch (op) {
        case Op::Rot:
            rc = v.rot(in, &out, AngleD90, nullptr);
            break;
        case Op::Flip:
            rc = v.flip(in, &out, DirectionHorizontal, nullptr);
            break;
        case Op::Resize:
            // A factor of 0.5 halves both sides, 2480 x 3508 to 1240 x 1754, the same target size
            // as Resize50 in transforms_bench.
            rc = v.resize(in, &out, 0.5, "kernel", KernelLinear, nullptr);
            break;
        case Op::Conv:
            rc = v.conv(in, &out, mask, "precision", PrecisionInteger, nullptr);
            break;
        case Op::BW:
            rc = v.colourspace(in, &out, InterpretationBW, nullptr);
            break;
        }
        double mean = 0;
        // If building the operation failed, the || skips avg(), which would otherwise receive an
        // image that was never made.
        if (rc != 0 || v.avg(out, &mean, nullptr) != 0)
            state.SkipWithError("vips operation failed");
        benchmark::DoNotOptimize(mean);
        // Released in every iteration; otherwise the operations built so far would pile up in
        // memory during the run.
        if (out)
            v.unref(out);
    }
    // Drops the references held by this function once the loop no longer needs the shared input
    // and mask.
    v.unref(mask);
    v.unref(in);
    v.unref(raw);
    // Counts source pixels for every operation, also for the halved image, as transforms_bench
    // does, so the items/s columns can be read side by side.
    state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}

// Takes no thread argument because the thread count was fixed at one when the library was loaded.
#define VL_VIPS_BENCH(name, op, dpi)                                                                                   \
    void name(benchmark::State &state)                                                                                 \
    {                                                                                                                  \
        runVips(state, op, dpi);                                                                                       \
    }                                                                                                                  \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()

VL_VIPS_BENCH(VipsRot90_300, Op::Rot, 300);
VL_VIPS_BENCH(VipsFlip_300, Op::Flip, 300);
VL_VIPS_BENCH(VipsResize50_300, Op::Resize, 300);
VL_VIPS_BENCH(VipsConv3x3_300, Op::Conv, 300);
VL_VIPS_BENCH(VipsBW_300, Op::BW, 300);
VL_VIPS_BENCH(VipsRot90_600, Op::Rot, 600);
VL_VIPS_BENCH(VipsFlip_600, Op::Flip, 600);
VL_VIPS_BENCH(VipsResize50_600, Op::Resize, 600);
VL_VIPS_BENCH(VipsConv3x3_600, Op::Conv, 600);
VL_VIPS_BENCH(VipsBW_600, Op::BW, 600);

} // namespace

BENCHMARK_MAIN();
