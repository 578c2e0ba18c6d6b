#include "core/scanning/twain_component.h"

#include <QDebug>

namespace {

class SilentUserInterface : public TwainUserInterface
{
public:
    int selectSource(const QList<TwainIdentity> &, int) override { return -1; }
    bool editSettings(const TwainIdentity &, const ScanDeviceOptions &, ScanSettings &) override { return true; }
    void sourceNotice(TwainNotice notice) override { qWarning() << "Source notice" << int(notice); }
};

TwainUserInterface *g_installed = nullptr;

} // namespace

TwainUserInterface::~TwainUserInterface() = default;

ScanPreviewer::~ScanPreviewer() = default;

TwainUserInterface &TwainUserInterface::current()
{
    static SilentUserInterface silent;
    return g_installed ? *g_installed : silent;
}

TwainUserInterface *TwainUserInterface::install(TwainUserInterface *ui)
{
    TwainUserInterface *previous = g_installed;
    g_installed = ui;
    return previous;
}

TwainComponent::~TwainComponent() = default;

int TwainComponent::selectSource(int current)
{
    QList<TwainIdentity> sources;
    const int count = sourceCount();
    for (int i = 0; i < count; ++i)
        sources << source(i);
    const int chosen = userInterface().selectSource(sources, current);
    return chosen >= 0 && chosen < count ? chosen : -1;
}
