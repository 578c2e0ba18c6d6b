/*
 * Declares a fake TWAIN component that a test steers through public fields: the sources it lists,
 * the events it plays, the steps that fail and the counters to check afterwards.
 */
#pragma once

#include "core/scanning/twain_component.h"

#include <QImage>
#include <QList>

// A component that plays a script, for the failure paths a real device does not give on demand.
class FakeTwainComponent : public TwainComponent
{
    Q_OBJECT
public:
    struct Event {
        enum Kind { Image, Progress, Cancel, Error, Disable } kind;
        QImage image;
        // Sent with Progress and Error only; the other kinds ignore both numbers.
        int code = 0;
        int extra = 0;
        Event(Kind k, QImage i = QImage(), int c = 0, int e = 0)
            : kind(k)
            , image(std::move(i))
            , code(c)
            , extra(e)
        {
        }
    };

    // Read live, so a test can add or remove a scanner while the service is running.
    QList<TwainIdentity> sources;
    QList<Event> script; // played, queued, when the source is enabled
    // The failure flags are read at each call, so they can be set after a successful start.
    bool libraryFails = false;
    bool managerFails = false;
    bool enumerateThrows = false;
    bool sourceThrows = false;
    bool loadSourceFails = false;
    bool enableThrows = false;
    int enumerateCalls = 0;
    int disableCalls = 0;

    static TwainIdentity identity(const QString &manufacturer, const QString &product);
    static QImage page(int width, int height, int dpi);

    bool isLibraryLoaded() const override { return m_library; }
    Outcome loadLibrary() override;
    bool isSourceManagerLoaded() const override { return m_manager; }
    Outcome loadSourceManager() override;
    void enumerate() override;
    // Lists nothing before the manager is loaded, however many sources were given.
    int sourceCount() const override { return m_manager ? int(sources.size()) : 0; }
    TwainIdentity source(int index) const override;
    Outcome loadSource(int index) override;
    void enableSource(bool showUi) override;
    void disableSource() override;

private:
    bool m_library = false;
    bool m_manager = false;
    // -1 while no source is open.
    int m_loaded = -1;
    int m_generation = 0;
};
