#pragma once

// A shared library loaded at run time and the addresses of its entry points. One implementation
// per system (shared_library_posix.cpp: dlopen; shared_library_windows.cpp: LoadLibraryW).

#include "core/common/result.h"

#include <QString>

class SharedLibrary
{
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary &) = delete;
    SharedLibrary &operator=(const SharedLibrary &) = delete;

    // Loads `fileName` with every symbol resolved now and kept private to it. On failure the
    // detail is the system's reason (or the file name when there is none), and the kind NotFound
    // when the system found no library of that name, Unavailable when it found one it could not
    // load (not a library, an entry point it needs missing...). On Windows a library it needs
    // that is missing also gives NotFound: the system does not tell the two apart.
    Outcome load(const QString &fileName);
    bool isLoaded() const { return m_handle != nullptr; }
    // The address of `name`, or nullptr when the library has none or is not loaded.
    void *symbol(const char *name) const;
    void unload();

private:
    void *m_handle = nullptr;
};
