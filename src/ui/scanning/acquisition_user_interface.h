#pragma once

#include "core/common/color.h"
#include "core/scanning/acquisition_service.h"

// The program's side of the acquisition service, shown with Qt: the source-selection dialog,
// the source's settings dialog, the source's notices, the questions about a missing scanner,
// the messages of the service's failures and the acquisition dialog (AcquisitionDialog), whose
// waiting bar ends in `gaugeColor` (the system's hot-light colour unless told otherwise).
class TwainQtUserInterface : public AcquisitionUserInterface
{
public:
    explicit TwainQtUserInterface(TColor gaugeColor = clHotLight)
        : m_gaugeColor(gaugeColor)
    {
    }

    int selectSource(const QList<TwainIdentity> &sources, int current) override;
    // The list opens at once while the sources are read, and fills in when they come.
    int selectSourceWhileListing(const std::shared_ptr<SourceListing> &listing, int current) override;
    bool editSettings(const TwainIdentity &source, const ScanDeviceOptions &options, ScanSettings &settings) override;
    bool editSettingsWithPreview(const TwainIdentity &source, const ScanDeviceOptions &options, ScanSettings &settings,
        ScanPreviewer &previewer) override;
    void sourceNotice(TwainNotice notice) override;

    TwainMissingSourceAction missingSource(const QString &name) override;
    void reconnectSource() override;
    bool keepMissingStoredSource(const QString &name) override;
    void reportProblem(TwainProblem problem, const QString &detail) override;
    Result<TwainPageList> runAcquisition(
        TwainComponent &component, const ScanSource &source, TwainTransferMode mode, bool debug) override;

    // How long the list waits for the sources before it opens to show that it searches.
    static constexpr int QuickListingMs = 150;

private:
    TColor m_gaugeColor;
};
