/*
 * Plays a scanner for the tests without a device. Loading goes from library to source manager to
 * source; enableSource then puts the script on timers, and the signals come out as the event loop
 * runs. Loading steps fail through a returned Outcome, while listing, reading and enabling throw a
 * TwainException. A generation number ties each queued event to the run that queued it.
 */
#include "fake_twain_component.h"

#include <QTimer>

TwainIdentity FakeTwainComponent::identity(const QString &manufacturer, const QString &product)
{
    TwainIdentity id;
    id.majorNum = 2;
    id.minorNum = 1;
    id.language = 2;
    id.country = 33;
    id.versionInfo = QStringLiteral("2.1 build 7");
    id.manufacturer = manufacturer;
    id.productFamily = QStringLiteral("Scanner");
    id.productName = product;
    id.deviceName = QStringLiteral("fake:") + product;
    return id;
}

QImage FakeTwainComponent::page(int width, int height, int dpi)
{
    QImage img(width, height, QImage::Format_RGB888);
    img.fill(Qt::white);
    // QImage keeps dots per metre: 300 dpi becomes 300 / 0.0254, rounded to 11811.
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    return img;
}

Outcome FakeTwainComponent::loadLibrary()
{
    if (libraryFails)
        return fail(FailureKind::Unavailable, QStringLiteral("bibliothèque absente"));
    m_library = true;
    return {};
}

Outcome FakeTwainComponent::loadSourceManager()
{
    // Brings the library in when needed, so a library failure can come out of this call too.
    if (!m_library)
        if (Outcome loaded = loadLibrary(); !loaded)
            return loaded;
    if (managerFails)
        return fail(FailureKind::Unavailable, QStringLiteral("gestionnaire absent"));
    m_manager = true;
    return {};
}

void FakeTwainComponent::enumerate()
{
    // Counted before the throw, so failed readings count as well.
    ++enumerateCalls;
    if (enumerateThrows)
        throw TwainException(QStringLiteral("liste illisible"));
}

TwainIdentity FakeTwainComponent::source(int index) const
{
    if (sourceThrows)
        throw TwainException(QStringLiteral("source illisible"));
    // Until the manager is loaded sourceCount() is 0, and any index ends here.
    if (index < 0 || index >= sourceCount())
        throw TwainException(QStringLiteral("pas de source %1").arg(index));
    return sources.at(index);
}

Outcome FakeTwainComponent::loadSource(int index)
{
    if (index < 0 || index >= sourceCount())
        return fail(FailureKind::NotFound, QStringLiteral("ouverture refusée"));
    if (loadSourceFails)
        return fail(FailureKind::DeviceError, QStringLiteral("ouverture refusée"));
    m_loaded = index;
    return {};
}

void FakeTwainComponent::enableSource(bool)
{
    if (enableThrows)
        throw TwainException(QStringLiteral("activation refusée"));
    // A new number also silences events left over from an earlier run.
    const int generation = ++m_generation;
    const int index = m_loaded;
    int delay = 0;
    for (const Event &e : script) {
        // Events fire 5, 10, 15 ms after enabling and so on, which keeps their order. Each timer
        // holds its own copy of the event, so the script may change meanwhile, and `this` as
        // context cancels the timers when the component is destroyed.
        QTimer::singleShot(delay += 5, this, [this, e, index, generation] {
            if (generation != m_generation)
                return;
            switch (e.kind) {
            case Event::Image:
                Q_EMIT imageAcquired(index, e.image);
                break;
            case Event::Progress:
                Q_EMIT acquireProgress(index, e.code, e.extra);
                break;
            case Event::Cancel:
                Q_EMIT acquireCancel(index);
                break;
            case Event::Error:
                Q_EMIT acquireError(index, e.code, e.extra);
                break;
            // Nothing adds this event by itself; a script without it gives no sourceDisable
            // signal.
            case Event::Disable:
                Q_EMIT sourceDisable(index);
                break;
            }
        });
    }
}

void FakeTwainComponent::disableSource()
{
    ++disableCalls;
    // Events still queued see a different number and return without a signal.
    ++m_generation;
    m_loaded = -1;
}
