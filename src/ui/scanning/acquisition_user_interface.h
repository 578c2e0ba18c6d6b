#pragma once

#include "core/scanning/acquisition_service.h"

// The program's side of the acquisition service, shown with Qt: the source-selection dialog,
// the source's settings dialog, the source's notices, the questions about a missing scanner,
// the messages of the service's failures and the acquisition dialog (AcquisitionDialog).
class TwainQtUserInterface : public AcquisitionUserInterface
{
public:
    int selectSource(const QList<TwainIdentity> &sources, int current) override;
    bool editSettings(const TwainIdentity &source, const ScanDeviceOptions &options, ScanSettings &settings) override;
    void sourceNotice(TwainNotice notice) override;

    TwainMissingSourceAction missingSource(const QString &name) override;
    void reconnectSource() override;
    bool keepMissingStoredSource(const QString &name) override;
    void reportProblem(TwainProblem problem, const QString &detail) override;
    int runAcquisition(TwainComponent &component, int index, const QString &name, TwainTransferMode mode, bool debug,
        TColor gaugeColor, TwainPageList &pages) override;
};
