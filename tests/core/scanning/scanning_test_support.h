#pragma once

#include "core/scanning/acquisition_service.h"
#include "core/scanning/twain_component.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>

namespace scantest {

// A private SANE configuration folder holding the test backend (dll.conf) and its test.conf
// (A4 scan area and the colour pattern, then `extraTestConf`). SANE_CONFIG_DIR points at it for
// the life of the object.
class SaneTestConfig
{
public:
    explicit SaneTestConfig(
        const QStringList &extraTestConf = {}, const QStringList &backends = { QStringLiteral("test") });
    ~SaneTestConfig();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

// The SANE library of the tests that passes every call on to the system's one and holds the
// device list back on demand (slow_sane_library.cpp). Lets go of the list when destroyed.
class SlowSane
{
public:
    SlowSane();
    ~SlowSane();
    SlowSane(const SlowSane &) = delete;
    SlowSane &operator=(const SlowSane &) = delete;

    // The library file, to give a component.
    static QString path();
    bool isLoaded() const;

    // While held, a device list asked for waits.
    void hold(bool hold);
    // Device lists asked for so far.
    int listings() const;
    // Runs the event loop until `count` device lists were asked for; false after `ms`.
    bool waitForListings(int count, int ms = 30000) const;
    // Marks the calling thread; listingsOnMarkedThread counts the lists read on it since.
    void markThread();
    int listingsOnMarkedThread() const;
    // Calls into SANE that started while another was running (sane_cancel aside).
    int overlaps() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Records the events of a component.
class EventRecorder : public QObject
{
    Q_OBJECT
public:
    explicit EventRecorder(TwainComponent &component);

    QList<QImage> images;
    QList<int> cancels;
    QList<QPair<int, int>> errors; // error code, additional code
    int progressEvents = 0;
    int disables = 0;
    QStringList order; // "image", "cancel", "error", "disable" as they came

    // Runs the event loop until the source is disabled; false after `ms` without it.
    bool waitForDisable(int ms = 60000);

Q_SIGNALS:
    void disabled();
};

// Answers the questions of a source and of the acquisition service from a script and records
// them; an acquisition run plays the source to its end, without a window, and keeps its pages.
class ScriptedTwainUi : public AcquisitionUserInterface
{
public:
    QList<int> selections; // answers of selectSource, in order
    std::function<bool(ScanSettings &)> onSettings; // null: accept the settings as shown
    QList<ScanSettings> shownSettings; // the settings each dialog showed
    QList<ScanDeviceOptions> shownOptions;
    QList<TwainNotice> notices; // the source's notices
    int selectCalls = 0;
    QList<TwainIdentity> lastSources;

    QList<TwainMissingSourceAction> missingAnswers; // answers of missingSource (then Abandon)
    QStringList missingAsked; // the names missingSource was asked about
    std::function<void()> onReconnect; // what the user does before confirming
    int reconnects = 0;
    QList<bool> keepAnswers; // answers of keepMissingStoredSource (then false)
    QStringList keepAsked;
    std::function<void()> onKeep; // what the user does before answering
    QList<QPair<TwainProblem, QString>> problems; // reported problems and their details
    int runs = 0; // acquisition runs
    QList<int> runIndexes; // the source index of each run
    bool runFailed = false; // the last run could not load or enable

    int selectSource(const QList<TwainIdentity> &sources, int current) override;
    bool editSettings(const TwainIdentity &source, const ScanDeviceOptions &options, ScanSettings &settings) override;
    void sourceNotice(TwainNotice notice) override;
    TwainMissingSourceAction missingSource(const QString &name) override;
    void reconnectSource() override;
    bool keepMissingStoredSource(const QString &name) override;
    void reportProblem(TwainProblem problem, const QString &detail) override;
    // Every page when the source ended with pages and without a cancel or an error.
    Result<TwainPageList> runAcquisition(
        TwainComponent &component, const ScanSource &source, TwainTransferMode mode, bool debug) override;
};

// A4 at `dpi` in pixels, as the test device computes it.
int a4Width(int dpi);
int a4Height(int dpi);

} // namespace scantest

// A source as test messages show it.
inline void PrintTo(const ScanSource &source, std::ostream *os)
{
    *os << source.index << " \"" << source.name.toStdString() << '"';
}
