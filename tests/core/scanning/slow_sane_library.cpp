// A SANE library for the tests that passes every call on to the system's libsane.so.1, holds
// the device list back for as long as a test wants (a network scanner that takes its time to be
// found), and watches that no two calls into SANE overlap and which thread lists the devices.
// The controls are C functions a test reaches by loading the same file.

#include <sane/sane.h>

#include <QLibrary>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

QLibrary &sane()
{
    static QLibrary library(QStringLiteral("sane"), 1);
    return library;
}

// QLibrary::resolve loads the library when it is not.
template <typename Fn> Fn real(const char *name)
{
    return reinterpret_cast<Fn>(sane().resolve(name));
}

std::mutex g_mutex;
std::condition_variable g_released;
bool g_hold = false;
int g_listings = 0; // device lists asked for
int g_listingsOnMarkedThread = 0;
std::thread::id g_markedThread;
std::atomic_int g_inFlight { 0 };
std::atomic_int g_overlaps { 0 };

// Counts a call that overlaps another one for the life of the object. sane_cancel is left out:
// SANE lets it stop a read blocked on another thread.
struct Watched {
    Watched()
    {
        if (g_inFlight.fetch_add(1) > 0)
            ++g_overlaps;
    }
    ~Watched() { --g_inFlight; }
    Watched(const Watched &) = delete;
    Watched &operator=(const Watched &) = delete;
};

} // namespace

extern "C" {

Q_DECL_EXPORT void vl_slow_sane_hold(int hold)
{
    {
        std::lock_guard lock(g_mutex);
        g_hold = hold != 0;
    }
    g_released.notify_all();
}

Q_DECL_EXPORT int vl_slow_sane_listings()
{
    std::lock_guard lock(g_mutex);
    return g_listings;
}

// Marks the calling thread; vl_slow_sane_listings_on_marked_thread counts the device lists read
// on it since.
Q_DECL_EXPORT void vl_slow_sane_mark_thread()
{
    std::lock_guard lock(g_mutex);
    g_markedThread = std::this_thread::get_id();
    g_listingsOnMarkedThread = 0;
}

Q_DECL_EXPORT int vl_slow_sane_listings_on_marked_thread()
{
    std::lock_guard lock(g_mutex);
    return g_listingsOnMarkedThread;
}

Q_DECL_EXPORT int vl_slow_sane_overlaps()
{
    return g_overlaps.load();
}

Q_DECL_EXPORT SANE_Status sane_init(SANE_Int *version, SANE_Auth_Callback authorize)
{
    Watched w;
    return real<decltype(&sane_init)>("sane_init")(version, authorize);
}

Q_DECL_EXPORT void sane_exit()
{
    Watched w;
    real<decltype(&sane_exit)>("sane_exit")();
    // Unloaded as the program would unload it, so that the next sane_init reads its
    // configuration folder afresh.
    sane().unload();
}

Q_DECL_EXPORT SANE_Status sane_get_devices(const SANE_Device ***list, SANE_Bool localOnly)
{
    Watched w;
    {
        std::unique_lock lock(g_mutex);
        ++g_listings;
        if (std::this_thread::get_id() == g_markedThread)
            ++g_listingsOnMarkedThread;
        // Never held for ever: a test that forgets to let go still ends.
        g_released.wait_for(lock, std::chrono::seconds(120), [] { return !g_hold; });
    }
    return real<decltype(&sane_get_devices)>("sane_get_devices")(list, localOnly);
}

Q_DECL_EXPORT SANE_Status sane_open(SANE_String_Const name, SANE_Handle *handle)
{
    Watched w;
    return real<decltype(&sane_open)>("sane_open")(name, handle);
}

Q_DECL_EXPORT void sane_close(SANE_Handle handle)
{
    Watched w;
    real<decltype(&sane_close)>("sane_close")(handle);
}

Q_DECL_EXPORT const SANE_Option_Descriptor *sane_get_option_descriptor(SANE_Handle handle, SANE_Int option)
{
    Watched w;
    return real<decltype(&sane_get_option_descriptor)>("sane_get_option_descriptor")(handle, option);
}

Q_DECL_EXPORT SANE_Status sane_control_option(
    SANE_Handle handle, SANE_Int option, SANE_Action action, void *value, SANE_Int *info)
{
    Watched w;
    return real<decltype(&sane_control_option)>("sane_control_option")(handle, option, action, value, info);
}

Q_DECL_EXPORT SANE_Status sane_get_parameters(SANE_Handle handle, SANE_Parameters *params)
{
    Watched w;
    return real<decltype(&sane_get_parameters)>("sane_get_parameters")(handle, params);
}

Q_DECL_EXPORT SANE_Status sane_start(SANE_Handle handle)
{
    Watched w;
    return real<decltype(&sane_start)>("sane_start")(handle);
}

Q_DECL_EXPORT SANE_Status sane_read(SANE_Handle handle, SANE_Byte *data, SANE_Int maxLength, SANE_Int *length)
{
    Watched w;
    return real<decltype(&sane_read)>("sane_read")(handle, data, maxLength, length);
}

Q_DECL_EXPORT void sane_cancel(SANE_Handle handle)
{
    real<decltype(&sane_cancel)>("sane_cancel")(handle);
}

Q_DECL_EXPORT SANE_String_Const sane_strstatus(SANE_Status status)
{
    return real<decltype(&sane_strstatus)>("sane_strstatus")(status);
}

} // extern "C"
