/*
 * Connects the core's message and gauge hooks to real windows: messages pass through one sink
 * object to the task dialogs, gauges through a factory.
 */
#include "ui/common/common_ui_setup.h"

#include "core/common/message_sink.h"
#include "ui/common/gauge_controller.h"
#include "ui/common/message_dialogs.h"

namespace {

class TaskDialogSink : public TXXMessageSink
{
public:
    // The leading "::" in the body picks the free function; without it the name would resolve to
    // this method and recurse.
    void ShowTaskMessage(
        TaskMessageKind kind, const QString &instruction, const QString &content, const QString &detail) override
    {
        ::ShowTaskMessage(kind, instruction, content, detail);
    }
};

} // namespace

void InstallCommonUiHooks()
{
    // Static, so the address handed to the core stays valid after this function returns.
    static TaskDialogSink sink;
    SetXXMessageSink(&sink);
    InstallGaugeFactory();
}
