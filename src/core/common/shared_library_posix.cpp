#include "core/common/shared_library.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <dlfcn.h>

SharedLibrary::~SharedLibrary()
{
    unload();
}

namespace {

// Whether the loader found no file for `fileName`: a name with a folder is looked at directly; for
// a bare name, searched in the loader's own folders, the loader's reason names it and ends in the
// system's text for a missing file ("libx.so: cannot open shared object file: No such file...").
// The reason of a library that is there but needs a missing one names that other library.
bool noSuchLibrary(const QString &fileName, const char *why)
{
    if (fileName.contains(QLatin1Char('/')))
        return !QFileInfo::exists(fileName);
    if (!why)
        return false;
    const QByteArray reason(why);
    return reason.startsWith(QFile::encodeName(fileName) + ':') && reason.endsWith(std::strerror(ENOENT));
}

} // namespace

Outcome SharedLibrary::load(const QString &fileName)
{
    unload();
    m_handle = ::dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char *why = ::dlerror();
        return fail(noSuchLibrary(fileName, why) ? FailureKind::NotFound : FailureKind::Unavailable,
            why ? QString::fromLocal8Bit(why) : fileName);
    }
    return {};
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
