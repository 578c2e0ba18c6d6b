/*
 * Keeps the installed prompt object and falls back to a Qt one, which the first call of current()
 * creates even when another is installed.
 */
#include "ui/common/prompts.h"

#include "ui/common/qt_prompts.h"

namespace {
TxxPrompts *g_installed = nullptr;
}

TxxPrompts::~TxxPrompts() = default;

TxxPrompts &TxxPrompts::current()
{
    static TxxQtPrompts qtPrompts;
    return g_installed ? *g_installed : qtPrompts;
}

TxxPrompts *TxxPrompts::install(TxxPrompts *prompts)
{
    TxxPrompts *previous = g_installed;
    g_installed = prompts;
    return previous;
}

bool TxxPrompts::setupPrinter(QPrinter &, QWidget *)
{
    return false;
}
