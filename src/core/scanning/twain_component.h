#pragma once

#include "core/scanning/source_listing.h"
#include "core/scanning/twain_types.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

#include "core/common/result.h"

// A failure of the source manager or a source that the caller reports as an exception would be.
class TwainException : public std::runtime_error
{
public:
    explicit TwainException(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString text() const { return QString::fromStdString(what()); }
};

// What a source tells its user; the user interface words it.
enum class TwainNotice {
    EmptyFeeder, // the feeder held no sheet when the scan started
};

// A quick look at the whole glass at a low resolution, for the source's settings to frame the
// area to scan. Given to the settings dialog while the source is loaded.
class ScanPreviewer
{
public:
    virtual ~ScanPreviewer();
    // The resolution the preview is taken at.
    virtual double previewResolution() const = 0;
    // Starts the preview in `mode`; `done` gets the image (its resolution as dots per metre) or
    // why there is none, on the thread of `context`, unless `context` is gone by then.
    virtual void startPreview(ScanColorMode mode, QObject *context, std::function<void(Result<QImage>)> done) = 0;
};

// What a source asks its user: the source-selection list, the source's own settings, and the
// notices of the source itself. The component is given its object (setUserInterface); without
// one, the installed object answers (a test's), else nothing is asked (no source is chosen, the
// settings are taken as given).
class TwainUserInterface
{
public:
    virtual ~TwainUserInterface();

    // The index of the chosen source in `sources`, or -1 when the user cancels.
    virtual int selectSource(const QList<TwainIdentity> &sources, int current) = 0;
    // The same while the sources are still being read: the index among the sources `listing`
    // ends with, or -1. By default the answer is waited for, then the list is shown.
    virtual int selectSourceWhileListing(const std::shared_ptr<SourceListing> &listing, int current);
    // Shows the source's settings; `settings` holds the last values and receives the new ones.
    // False when the user cancels.
    virtual bool editSettings(const TwainIdentity &source, const ScanDeviceOptions &options, ScanSettings &settings)
        = 0;
    // The same with a preview of the glass at hand; by default the preview is not offered.
    virtual bool editSettingsWithPreview(
        const TwainIdentity &source, const ScanDeviceOptions &options, ScanSettings &settings, ScanPreviewer &previewer)
    {
        (void)previewer;
        return editSettings(source, options, settings);
    }
    // A notice of the source itself (an empty feeder, ...).
    virtual void sourceNotice(TwainNotice notice) = 0;

    // The installed object, or the one that asks nothing.
    static TwainUserInterface &current();
    // Installs an object (not owned; null restores the default) and returns the previous one.
    static TwainUserInterface *install(TwainUserInterface *ui);
};

class TwainScopedUserInterface
{
public:
    explicit TwainScopedUserInterface(TwainUserInterface *ui)
        : m_previous(TwainUserInterface::install(ui))
    {
    }
    ~TwainScopedUserInterface() { TwainUserInterface::install(m_previous); }
    TwainScopedUserInterface(const TwainScopedUserInterface &) = delete;
    TwainScopedUserInterface &operator=(const TwainScopedUserInterface &) = delete;

private:
    TwainUserInterface *m_previous;
};

// The scanning component: loads the scanner library and its source manager, lists the sources,
// runs one source, and reports what happens while it runs through its signals, always on the
// thread the component lives on. Methods marked "throws" raise TwainException.
class TwainComponent : public QObject
{
    Q_OBJECT
public:
    explicit TwainComponent(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    ~TwainComponent() override;

    // The component's own version text.
    static QString version() { return QStringLiteral("1.5"); }

    // The loading methods fail with Unavailable when the scanner library or its source manager
    // (the driver) is missing or does not start, NotFound when there is no such source, and
    // DeviceError when the source is there but its device fails; the detail is the sentence to
    // show.
    virtual bool isLibraryLoaded() const = 0;
    // Loads the scanner library (Unavailable).
    virtual Outcome loadLibrary() = 0;
    virtual bool isSourceManagerLoaded() const = 0;
    // Loads the library when it is not yet, then the source manager (Unavailable); may list the
    // sources (throws).
    virtual Outcome loadSourceManager() = 0;
    // Lists the sources again (throws).
    virtual void enumerate() = 0;
    // 0 while the library or the source manager is not loaded.
    virtual int sourceCount() const = 0;
    // Identity of source `index` (throws when there is no such source).
    virtual TwainIdentity source(int index) const = 0;

    // The sources, read when they are not yet. By default they are read at once; a component
    // whose reading takes time answers later, off the caller's thread. A listing still under way
    // is given again rather than started twice.
    virtual std::shared_ptr<SourceListing> startListing();

    // Shows the source-selection list, which may open before the sources are read; the chosen
    // index or -1 (throws when the sources could not be read before the list opened).
    int selectSource(int current);

    // Opens source `index`: NotFound when there is no such source, DeviceError when its device
    // cannot be opened or no longer answers.
    virtual Outcome loadSource(int index) = 0;
    // Starts the loaded source: with `showUi`, its own settings first (throws). The events
    // follow; sourceDisable ends every run that started.
    virtual void enableSource(bool showUi) = 0;
    // Stops the running source, if any, and closes it. Events not delivered yet are dropped.
    virtual void disableSource() = 0;

    // The application's identity presented to the source manager.
    void setApplicationIdentity(const TwainIdentity &identity) { m_appIdentity = identity; }
    const TwainIdentity &applicationIdentity() const { return m_appIdentity; }
    void setTransferMode(TwainTransferMode mode) { m_transferMode = mode; }
    TwainTransferMode transferMode() const { return m_transferMode; }
    // Folder of the temporary files of the file transfer mode.
    void setTemporaryFolder(const QString &folder) { m_tempFolder = folder; }
    const QString &temporaryFolder() const { return m_tempFolder; }
    // The object that answers the source's questions (not owned; null: the installed one).
    void setUserInterface(TwainUserInterface *ui) { m_ui = ui; }
    TwainUserInterface &userInterface() const { return m_ui ? *m_ui : TwainUserInterface::current(); }

Q_SIGNALS:
    void imageAcquired(int index, const QImage &image);
    void acquireProgress(int index, qint64 current, qint64 total);
    void acquireCancel(int index);
    void acquireError(int index, int errorCode, int additionalCode);
    void sourceDisable(int index);

private:
    TwainIdentity m_appIdentity;
    TwainTransferMode m_transferMode = ttmMemory;
    QString m_tempFolder;
    TwainUserInterface *m_ui = nullptr;
};
