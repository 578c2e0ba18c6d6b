/*
 * Wraps dlopen, dlsym and dlclose around one handle, null while nothing is loaded. Loading
 * releases any earlier library first, so addresses taken from it must no longer be used.
 */
#include "core/common/shared_library.h"

#include <QFile>

#include <dlfcn.h>

SharedLibrary::~SharedLibrary()
{
    unload();
}

bool SharedLibrary::load(const QString &fileName, QString &error)
{
    unload();
    m_handle = ::dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        // dlerror clears the message it returns, so it is called once and the result kept.
        const char *why = ::dlerror();
        error = why ? QString::fromLocal8Bit(why) : fileName;
        return false;
    }
    return true;
}

void *SharedLibrary::symbol(const char *name) const
{
    return m_handle ? ::dlsym(m_handle, name) : nullptr;
}

void SharedLibrary::unload()
{
    if (!m_handle)
        return;
    ::dlclose(m_handle);
    m_handle = nullptr;
}
