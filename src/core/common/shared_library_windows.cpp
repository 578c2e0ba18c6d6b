/*
 * Implements SharedLibrary on Windows; on other systems the preprocessor leaves its methods out.
 * load() releases the library held before, so an object has at most one handle, and none after a
 * failed load.
 */
#include "core/common/shared_library.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <qt_windows.h>

SharedLibrary::~SharedLibrary()
{
    unload();
}

Outcome SharedLibrary::load(const QString &fileName)
{
    unload();
    m_handle = ::LoadLibraryW(reinterpret_cast<const wchar_t *>(fileName.utf16()));
    if (!m_handle) {
        // Read straight after the failed call, because later system calls may overwrite the code.
        const DWORD code = ::GetLastError();
        QString why = qt_error_string(int(code));
        if (why.isEmpty())
            why = fileName;
        const bool missing
            = code == ERROR_MOD_NOT_FOUND || code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
        return fail(missing ? FailureKind::NotFound : FailureKind::Unavailable, why);
    }
    return {};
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
