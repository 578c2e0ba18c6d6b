#pragma once

#include "core/common/task_message_kind.h"

#include <QString>

// How the core shows a message to the user. The core has no windows: the user interface
// installs a sink that shows the task dialog; without one the message goes to the Qt log.
class TXXMessageSink
{
public:
    virtual ~TXXMessageSink();
    // Information, warning or error.
    virtual void ShowTaskMessage(
        TaskMessageKind kind, const QString &instruction, const QString &content, const QString &detail)
        = 0;
};

// Installs the sink (not owned; pass nullptr to remove it).
void SetXXMessageSink(TXXMessageSink *sink);
TXXMessageSink *XXMessageSink();
// Shows the message through the installed sink.
void XXShowTaskMessage(
    TaskMessageKind kind, const QString &instruction, const QString &content, const QString &detail = {});
