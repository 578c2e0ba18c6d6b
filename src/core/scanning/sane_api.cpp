/*
 * Loads the SANE library at run time and fills one function pointer per entry point. The pointers
 * are usable once load has succeeded; it either resolves all of them or unloads the library and
 * reports a failure. traceSaneCall stands apart and wraps a call that may block.
 */
#include "core/scanning/sane_api.h"

#include <cstdio>

#include <type_traits>

SaneApi::SaneApi(QString libraryName)
    : m_libraryName(std::move(libraryName))
{
}

SaneApi::~SaneApi()
{
    unload();
}

Outcome SaneApi::load()
{
    if (m_library.isLoaded())
        return {};
    if (const Outcome loaded = m_library.load(m_libraryName); !loaded)
        return fail(FailureKind::Unavailable, loaded.detail());
    bool ok = true;
    QString missing;
    const auto resolve = [&](auto &fn, const char *name) {
        fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(m_library.symbol(name));
        if (!fn) {
            // Resolution goes on after a miss, so the failure names the last absent entry point.
            ok = false;
            missing = QStringLiteral("%1 : point d'entrée %2 absent").arg(m_libraryName, QString::fromLatin1(name));
        }
    };
    resolve(init, "sane_init");
    resolve(exit, "sane_exit");
    resolve(getDevices, "sane_get_devices");
    resolve(open, "sane_open");
    resolve(close, "sane_close");
    resolve(getOptionDescriptor, "sane_get_option_descriptor");
    resolve(controlOption, "sane_control_option");
    resolve(getParameters, "sane_get_parameters");
    resolve(start, "sane_start");
    resolve(read, "sane_read");
    resolve(cancel, "sane_cancel");
    resolve(strstatus, "sane_strstatus");
    if (!ok) {
        m_library.unload();
        return fail(FailureKind::Unavailable, missing);
    }
    return {};
}

void SaneApi::unload()
{
    m_library.unload();
}

QString SaneApi::statusText(SANE_Status status) const
{
    const char *text = strstatus ? strstatus(status) : nullptr;
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("statut SANE %1").arg(int(status));
}

void traceSaneCall(const char *entryPoint, const QString &device, const std::function<void()> &call)
{
    // The variable is read at the first call only; changing it later in the process has no effect.
    static const bool trace = qEnvironmentVariableIntValue("VL_SANE_TRACE") == 1;
    const QByteArray name = device.toLocal8Bit();
    if (trace) {
        std::fprintf(stderr, "vellumio-sane-trace: %s enter %s\n", entryPoint, name.constData());
        // Flushed before the call, so the line is already out if the call never returns.
        std::fflush(stderr);
    }
    call();
    if (trace) {
        std::fprintf(stderr, "vellumio-sane-trace: %s leave %s\n", entryPoint, name.constData());
        std::fflush(stderr);
    }
}
