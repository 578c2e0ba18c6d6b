/*
 * Gives the core a message sink that forwards to the task dialog, then installs the gauge factory;
 * the sink is static so that its address outlives the call.
 */
#include "ui/common/xx_ui_hooks.h"

#include "core/common/xx_messages.h"
#include "ui/common/txx_gauge_dlg.h"
#include "ui/common/xx_messages.h"

namespace {

class TaskDialogSink : public TXXMessageSink
{
public:
    void ShowTaskMessage(int kind, const QString &instruction, const QString &content, const QString &detail) override
    {
        ::ShowTaskMessage(kind, instruction, content, detail);
    }
};

} // namespace

void InstallCommonUiHooks()
{
    static TaskDialogSink sink;
    SetXXMessageSink(&sink);
    InstallGaugeFactory();
}
