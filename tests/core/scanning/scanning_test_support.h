#pragma once

#include "core/scanning/twain_component.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace scantest {

// A private SANE configuration folder holding the test backend (dll.conf) and its test.conf
// (A4 scan area and the colour pattern, then `extraTestConf`). SANE_CONFIG_DIR points at it for
// the life of the object.
class SaneTestConfig
{
public:
    explicit SaneTestConfig(const QStringList &extraTestConf = {}, const QStringList &backends = {QStringLiteral("test")});
    ~SaneTestConfig();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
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
};

// Answers the source's questions from a script and records them.
class ScriptedTwainUi : public TwainUserInterface
{
public:
    QList<int> selections;                              // answers of selectSource, in order
    std::function<bool(ScanSettings &)> onSettings;     // null: accept the settings as shown
    QList<ScanSettings> shownSettings;                  // the settings each dialog showed
    QList<ScanDeviceOptions> shownOptions;
    QList<QStringList> messages;                        // instruction, text
    int selectCalls = 0;
    QList<TwainIdentity> lastSources;

    int selectSource(const QList<TwainIdentity> &sources, int current) override;
    bool editSettings(const TwainIdentity &source, const ScanDeviceOptions &options, ScanSettings &settings) override;
    void sourceMessage(const QString &instruction, const QString &text) override;
};

// A4 at `dpi` in pixels, as the test device computes it.
int a4Width(int dpi);
int a4Height(int dpi);

} // namespace scantest
