#pragma once

// The program's user interface of the scanning service with its source list and source settings
// dialogs answered by a script (their own tests drive the real dialogs); the rest (the
// acquisition dialog, the waiting bar, the notices) is the program's own.

#include "core/scanning/scanning_test_support.h"
#include "ui/scanning/acquisition_user_interface.h"

#include <memory>

namespace scantest {

class ScriptedSourceDialogs : public TwainQtUserInterface
{
public:
    explicit ScriptedSourceDialogs(ScriptedTwainUi &script, TColor gaugeColor = clHotLight)
        : TwainQtUserInterface(gaugeColor)
        , m_script(script)
    {
    }
    int selectSource(const QList<TwainIdentity> &sources, int current) override
    {
        return m_script.selectSource(sources, current);
    }
    // The script answers once the sources are read, as a user of the list would.
    int selectSourceWhileListing(const std::shared_ptr<SourceListing> &listing, int current) override
    {
        const SourceListing::Sources sources = listing->sources();
        return selectSource(sources ? *sources : QList<TwainIdentity>(), current);
    }
    bool editSettings(const TwainIdentity &source, const ScanDeviceOptions &options, ScanSettings &settings) override
    {
        return m_script.editSettings(source, options, settings);
    }
    bool editSettingsWithPreview(
        const TwainIdentity &source, const ScanDeviceOptions &options, ScanSettings &settings, ScanPreviewer &) override
    {
        return m_script.editSettings(source, options, settings);
    }

private:
    ScriptedTwainUi &m_script;
};

} // namespace scantest
