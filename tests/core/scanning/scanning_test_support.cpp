/*
 * Gives scanning tests a SANE setup they control and a user who answers from a script. A test
 * points SANE at a temporary configuration folder and may load the wrapper library, whose C
 * functions hold device lists back and count calls. The scripted interface hands out prepared
 * answers and logs what it was asked. Its acquisition run loads and enables a source, lets an
 * event recorder turn the component's signals into lists and counters, and converts the recorded
 * images into pages once the source is disabled.
 */
#include "core/scanning/scanning_test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QLibrary>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace scantest {

SaneTestConfig::SaneTestConfig(const QStringList &extraTestConf, const QStringList &backends)
{
    m_hadPrevious = qEnvironmentVariableIsSet("SANE_CONFIG_DIR");
    // qgetenv gives an empty array both for an unset variable and for one set to nothing, so the
    // flag decides whether the destructor restores or unsets it.
    m_previous = qgetenv("SANE_CONFIG_DIR");
    QFile dll(m_dir.filePath(QStringLiteral("dll.conf")));
    dll.open(QIODevice::WriteOnly);
    dll.write(backends.join(QLatin1Char('\n')).toUtf8() + '\n');
    dll.close();
    QStringList lines = { QStringLiteral("geometry_max 400.0"), QStringLiteral("br_x 210.0"),
        QStringLiteral("br_y 297.0"), QStringLiteral("test-picture \"Color pattern\"") };
    lines += extraTestConf;
    QFile conf(m_dir.filePath(QStringLiteral("test.conf")));
    conf.open(QIODevice::WriteOnly);
    conf.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    conf.close();
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(m_dir.path()));
}

// The body runs before m_dir is destroyed, so the variable no longer names the folder by the time
// it is removed.
SaneTestConfig::~SaneTestConfig()
{
    if (m_hadPrevious)
        qputenv("SANE_CONFIG_DIR", m_previous);
    else
        qunsetenv("SANE_CONFIG_DIR");
}

EventRecorder::EventRecorder(TwainComponent &component)
{
    connect(&component, &TwainComponent::imageAcquired, this, [this](int, const QImage &image) {
        images << image;
        order << QStringLiteral("image");
    });
    connect(&component, &TwainComponent::acquireProgress, this, [this] { ++progressEvents; });
    connect(&component, &TwainComponent::acquireCancel, this, [this](int index) {
        cancels << index;
        order << QStringLiteral("cancel");
    });
    connect(&component, &TwainComponent::acquireError, this, [this](int, int code, int more) {
        errors << qMakePair(code, more);
        order << QStringLiteral("error");
    });
    connect(&component, &TwainComponent::sourceDisable, this, [this] {
        // Counted before the signal goes out, because waitForDisable reads the counter once
        // disabled() has ended its loop.
        ++disables;
        order << QStringLiteral("disable");
        Q_EMIT disabled();
    });
}

struct SlowSane::Private {
    QLibrary library { SlowSane::path() };
    void (*hold)(int) = nullptr;
    int (*listings)() = nullptr;
    void (*markThread)() = nullptr;
    int (*listingsOnMarkedThread)() = nullptr;
    int (*overlaps)() = nullptr;
};

SlowSane::SlowSane()
    : d(std::make_unique<Private>())
{
    // Without the library all five pointers stay null: isLoaded is false, and the other calls do
    // nothing or return a fallback.
    if (!d->library.load())
        return;
    d->hold = reinterpret_cast<void (*)(int)>(d->library.resolve("vl_slow_sane_hold"));
    d->listings = reinterpret_cast<int (*)()>(d->library.resolve("vl_slow_sane_listings"));
    d->markThread = reinterpret_cast<void (*)()>(d->library.resolve("vl_slow_sane_mark_thread"));
    d->listingsOnMarkedThread
        = reinterpret_cast<int (*)()>(d->library.resolve("vl_slow_sane_listings_on_marked_thread"));
    d->overlaps = reinterpret_cast<int (*)()>(d->library.resolve("vl_slow_sane_overlaps"));
}

SlowSane::~SlowSane()
{
    // A listing still waiting in the library goes on at once instead of sitting out its 120 second
    // limit.
    hold(false);
    // The library stays loaded: a component may still be inside it.
}

QString SlowSane::path()
{
    return QStringLiteral(VL_SLOW_SANE_LIBRARY);
}

bool SlowSane::isLoaded() const
{
    return d->hold && d->listings && d->markThread && d->listingsOnMarkedThread && d->overlaps;
}

void SlowSane::hold(bool hold)
{
    if (d->hold)
        d->hold(hold ? 1 : 0);
}

int SlowSane::listings() const
{
    return d->listings ? d->listings() : 0;
}

// Polls, since the counter sits behind a C function that sends no signal. The library counts a
// listing before it waits, so this can return true while the list is still held.
bool SlowSane::waitForListings(int count, int ms) const
{
    const QDeadlineTimer deadline(ms);
    while (listings() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return listings() >= count;
}

void SlowSane::markThread()
{
    if (d->markThread)
        d->markThread();
}

int SlowSane::listingsOnMarkedThread() const
{
    return d->listingsOnMarkedThread ? d->listingsOnMarkedThread() : -1;
}

int SlowSane::overlaps() const
{
    return d->overlaps ? d->overlaps() : -1;
}

bool EventRecorder::waitForDisable(int ms)
{
    // The source may already be disabled before this call, and the signal that would end the loop
    // would then not come again.
    if (disables > 0)
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &EventRecorder::disabled, &loop, &QEventLoop::quit);
    deadline.start(ms);
    loop.exec();
    return disables > 0;
}

int ScriptedTwainUi::selectSource(const QList<TwainIdentity> &sources, int)
{
    ++selectCalls;
    lastSources = sources;
    return selections.isEmpty() ? -1 : selections.takeFirst();
}

bool ScriptedTwainUi::editSettings(const TwainIdentity &, const ScanDeviceOptions &options, ScanSettings &settings)
{
    // Copied before onSettings can change them through the reference, so the log keeps what the
    // dialog was offered.
    shownSettings << settings;
    shownOptions << options;
    return onSettings ? onSettings(settings) : true;
}

void ScriptedTwainUi::sourceNotice(TwainNotice notice)
{
    notices << notice;
}

TwainMissingSourceAction ScriptedTwainUi::missingSource(const QString &name)
{
    missingAsked << name;
    return missingAnswers.isEmpty() ? TwainMissingSourceAction::Abandon : missingAnswers.takeFirst();
}

void ScriptedTwainUi::reconnectSource()
{
    ++reconnects;
    if (onReconnect)
        onReconnect();
}

bool ScriptedTwainUi::keepMissingStoredSource(const QString &name)
{
    keepAsked << name;
    if (onKeep)
        onKeep();
    // takeFirst needs an element, so the list is tested first. onKeep has already run and may
    // still have added the answer used here.
    return !keepAnswers.isEmpty() && keepAnswers.takeFirst();
}

void ScriptedTwainUi::reportProblem(TwainProblem problem, const QString &detail)
{
    problems << qMakePair(problem, detail);
}

Result<TwainPageList> ScriptedTwainUi::runAcquisition(
    TwainComponent &component, const ScanSource &source, TwainTransferMode mode, bool)
{
    ++runs;
    runIndexes << source.index;
    runFailed = false;
    component.setTransferMode(mode);
    if (const Outcome loaded = component.loadSource(source.index); !loaded) {
        runFailed = true;
        return fail(FailureKind::DeviceError, loaded.detail());
    }
    // Connected after loading but before enabling, so that events sent while enableSource runs are
    // recorded as well.
    EventRecorder recorder(component);
    try {
        component.enableSource(true);
    } catch (const std::exception &e) {
        component.disableSource();
        runFailed = true;
        return fail(FailureKind::DeviceError, QString::fromUtf8(e.what()));
    }
    const bool ended = recorder.waitForDisable();
    component.disableSource();
    // Timeout, cancel, error and no image are tested in this order and the first that applies
    // decides; images already received are then dropped. runFailed stays false here, as it marks
    // only load and enable failures.
    if (!ended)
        return fail(FailureKind::DeviceError, QStringLiteral("the source never ended"));
    if (!recorder.cancels.isEmpty())
        return fail(FailureKind::Cancelled);
    if (!recorder.errors.isEmpty())
        return fail(FailureKind::DeviceError);
    if (recorder.images.isEmpty())
        return fail(FailureKind::Refused);
    TwainPageList pages;
    for (const QImage &image : recorder.images) {
        // Dots per metre to dots per inch: 11811 gives 299.9994, rounded to 300. An image with 0
        // gets 1, and the upper bound keeps the value within quint16.
        const auto dpi = [](int dpm) { return quint16(qBound(1, qRound(dpm * 0.0254), 65535)); };
        pages << qMakePair(QString::number(pages.size()),
            TDibGraphic::fromImage(image, dpi(image.dotsPerMeterX()), dpi(image.dotsPerMeterY())));
    }
    return pages;
}

int a4Width(int dpi)
{
    return int(210.0 / 25.4 * dpi);
}

int a4Height(int dpi)
{
    // The cast cuts the fraction off: at 300 dpi 3507.87 becomes 3507, where rounding would give
    // 3508.
    return int(297.0 / 25.4 * dpi);
}

} // namespace scantest
