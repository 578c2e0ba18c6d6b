/*
 * Settles which user interface answers a component and how a source is chosen. selectSource() gets
 * a listing from startListing(), hands it to the interface and checks the index that comes back.
 * By default both sides are synchronous: the sources are read at once, and the interface waits for
 * the listing before it shows its list.
 */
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

// Not owned: an installed object must be replaced before it is destroyed, as
// TwainScopedUserInterface does.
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

int TwainUserInterface::selectSourceWhileListing(const std::shared_ptr<SourceListing> &listing, int current)
{
    const SourceListing::Sources sources = listing->sources();
    // A failed listing is shown as an empty list.
    return selectSource(sources ? *sources : QList<TwainIdentity>(), current);
}

std::shared_ptr<SourceListing> TwainComponent::startListing()
{
    QList<TwainIdentity> sources;
    try {
        const int count = sourceCount();
        for (int i = 0; i < count; ++i)
            sources << source(i);
    } catch (const TwainException &e) {
        // The exception becomes a failed listing, which selectSource() turns back into a
        // TwainException.
        return SourceListing::finished(fail(FailureKind::DeviceError, e.text()));
    }
    return SourceListing::finished(sources);
}

int TwainComponent::selectSource(int current)
{
    const std::shared_ptr<SourceListing> listing = startListing();
    // Sources that could not be read before the list would open are an error of their own; the
    // list that opened while they were read shows none when they cannot be.
    if (listing->isFinished()) {
        const SourceListing::Sources sources = listing->sources();
        if (!sources)
            throw TwainException(sources.failure().detail);
    }
    const int chosen = userInterface().selectSourceWhileListing(listing, current);
    // With three sources, 0 to 2 pass and 3 becomes -1.
    return chosen >= 0 && chosen < sourceCount() ? chosen : -1;
}
