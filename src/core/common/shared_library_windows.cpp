/*
 * Wraps LoadLibraryW, GetProcAddress and FreeLibrary around one handle, null while nothing is
 * loaded; outside Windows none of it is compiled. Loading releases any earlier library first, so
 * addresses taken from it must no longer be used.
 */
#include "core/common/shared_library.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <qt_windows.h>

SharedLibrary::~SharedLibrary()
{
    unload();
}

bool SharedLibrary::load(const QString &fileName, QString &error)
{
    unload();
    m_handle = ::LoadLibraryW(reinterpret_cast<const wchar_t *>(fileName.utf16()));
    if (!m_handle) {
        // The error code is read at once, before another system call can replace it.
        error = qt_error_string(int(::GetLastError()));
        if (error.isEmpty())
            error = fileName;
        return false;
    }
    return true;
}

void *SharedLibrary::symbol(const char *name) const
{
    return m_handle ? reinterpret_cast<void *>(::GetProcAddress(static_cast<HMODULE>(m_handle), name)) : nullptr;
}

void SharedLibrary::unload()
{
    if (!m_handle)
        return;
    ::FreeLibrary(static_cast<HMODULE>(m_handle));
    m_handle = nullptr;
}

#endif
