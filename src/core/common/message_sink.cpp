/*
 * Passes messages for the user to the one installed sink, or to the Qt log without one. The sink
 * is kept as a bare pointer, so it must be removed before its object is destroyed.
 */
#include "core/common/message_sink.h"

#include <QDebug>

TXXMessageSink::~TXXMessageSink() = default;

namespace {
TXXMessageSink *g_sink = nullptr;
}

void SetXXMessageSink(TXXMessageSink *sink)
{
    g_sink = sink;
}

TXXMessageSink *XXMessageSink()
{
    return g_sink;
}

void XXShowTaskMessage(TaskMessageKind kind, const QString &instruction, const QString &content, const QString &detail)
{
    if (g_sink) {
        g_sink->ShowTaskMessage(kind, instruction, content, detail);
        return;
    }
    const QString text = instruction + QLatin1Char(' ') + content
        + (detail.isEmpty() ? QString() : QLatin1String(" (") + detail + QLatin1Char(')'));
    // Every kind but tmkError, even plain information, is logged as a warning.
    if (kind == tmkError)
        qCritical().noquote() << text;
    else
        qWarning().noquote() << text;
}
