#pragma once

// A shared library loaded at run time and the addresses of its entry points. One implementation
// per system (shared_library_posix.cpp: dlopen; shared_library_windows.cpp: LoadLibraryW).

#include <QString>

class SharedLibrary
{
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary &) = delete;
    SharedLibrary &operator=(const SharedLibrary &) = delete;

    // Loads `fileName` with every symbol resolved now and kept private to it. False with the
    // system's reason in `error` (or the file name when there is none).
    bool load(const QString &fileName, QString &error);
    bool isLoaded() const { return m_handle != nullptr; }
    // The address of `name`, or nullptr when the library has none or is not loaded.
    void *symbol(const char *name) const;
    void unload();

private:
    void *m_handle = nullptr;
};
