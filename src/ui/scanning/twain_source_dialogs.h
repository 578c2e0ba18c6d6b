#pragma once

#include "core/scanning/twain_component.h"

// The program's answers to a source's questions: the source-selection dialog, the source's
// settings dialog and its messages, shown with Qt.
class TwainQtUserInterface : public TwainUserInterface
{
public:
    int selectSource(const QList<TwainIdentity> &sources, int current) override;
    bool editSettings(const TwainIdentity &source, const ScanDeviceOptions &options, ScanSettings &settings) override;
    void sourceMessage(const QString &instruction, const QString &text) override;
};

// Installs the Qt dialogs unless another object (a test's) is installed already.
void InstallTwainSourceDialogs();
