#pragma once

// The SANE entry points, reached through the library loaded at run time. Private to the
// scanning piece: no public header includes this one.

#include "core/common/result.h"
#include "core/common/shared_library.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <QString>

#include <functional>

class SaneApi
{
public:
    // The library the program loads unless told otherwise.
    static constexpr const char *DefaultLibraryName = "libsane.so.1";

    explicit SaneApi(QString libraryName = QString::fromLatin1(DefaultLibraryName));
    ~SaneApi();
    SaneApi(const SaneApi &) = delete;
    SaneApi &operator=(const SaneApi &) = delete;

    // Loads the library and resolves every entry point. Unavailable when it cannot: the detail is
    // the system's reason, or the entry point missing.
    Outcome load();
    bool isLoaded() const { return m_library.isLoaded(); }
    void unload();
    const QString &libraryName() const { return m_libraryName; }

    decltype(&::sane_init) init = nullptr;
    decltype(&::sane_exit) exit = nullptr;
    decltype(&::sane_get_devices) getDevices = nullptr;
    decltype(&::sane_open) open = nullptr;
    decltype(&::sane_close) close = nullptr;
    decltype(&::sane_get_option_descriptor) getOptionDescriptor = nullptr;
    decltype(&::sane_control_option) controlOption = nullptr;
    decltype(&::sane_get_parameters) getParameters = nullptr;
    decltype(&::sane_start) start = nullptr;
    decltype(&::sane_read) read = nullptr;
    decltype(&::sane_cancel) cancel = nullptr;
    decltype(&::sane_strstatus) strstatus = nullptr;

    // The status text of the library, or the number when it has none.
    QString statusText(SANE_Status status) const;

private:
    QString m_libraryName;
    SharedLibrary m_library;
};

// Runs `call`, a call into the library that may wait on a backend (loading and unloading it,
// sane_init, sane_get_devices, sane_open, sane_start, sane_cancel, sane_close, sane_exit) for
// `device` (empty for the library), traced when VL_SANE_TRACE=1: a line goes to stderr on each
// side of the call, so that a program stopped while it waits there (a backend whose reader never
// ends, or the system's loader lock found taken) shows it in its output. The test command reads
// those lines to tell that hang from the program's own faults. Reads are not traced: they are
// many a page.
void traceSaneCall(const char *entryPoint, const QString &device, const std::function<void()> &call);
