#include "core/scanning/sane_twain_component.h"

#include "core/common/file_utils.h"
#include "core/scanning/sane_api.h"
#include "core/scanning/sane_device.h"
#include "core/scanning/twain_settings_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFuture>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace {

QString limited(const char *text)
{
    return QString::fromUtf8(text ? text : "").left(34);
}

} // namespace

struct SaneTwainComponent::Private {
    explicit Private(const QString &libraryName)
        : api(libraryName.isEmpty() ? QString::fromLatin1(SaneApi::DefaultLibraryName) : libraryName)
    {
    }

    SaneApi api;
    bool managerLoaded = false;
    // The device list is read when first needed: listing the network backends takes seconds,
    // and a start with no stored scanner needs no list at all.
    bool listed = false;
    int versionCode = 0;
    QList<TwainIdentity> sources;
    std::unique_ptr<SaneDevice> device;
    int deviceIndex = -1;
    bool rememberSettings = true;
    // The settings of the last run, by source name: a run started again without the source's
    // dialog (after the device refused it) takes them.
    QString lastName;
    ScanSettings lastSettings;
    // The device list being read on the worker, and the task reading it.
    std::shared_ptr<SourceListing> listing;
    QFuture<void> listingWorker;
    std::atomic_bool stop { false };
    std::atomic_int generation { 0 };
    QFuture<void> worker;
    // The worker runs in a pool of its own: a device that never returns from ending its scan
    // must not hold up the program's other pools nor its exit.
    // It has one thread: the reads and the device list never overlap.
    QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    bool stuck = false;

    // Waits at most `ms` for the device list under way, if any, and takes it (an unreadable
    // list leaves no source). Every call into SANE from the component's thread comes after it.
    // The answer, or the list as it is when none was under way or it did not come in time.
    SourceListing::Sources settleListing(int ms = -1)
    {
        if (!listing)
            return sources;
        if (!listing->waitFor(ms))
            return sources;
        const SourceListing::Sources answer = listing->sources();
        sources = answer ? *answer : QList<TwainIdentity>();
        listed = true;
        listing.reset();
        while (!listingWorker.isFinished()) // returns right after its answer
            QThread::msleep(1);
        listingWorker = QFuture<void>();
        return answer;
    }

    // Waits for the worker, at most `ms`. A worker still running after that is abandoned with
    // its device (closing a device that is still cancelling is not safe).
    void waitForWorker(int ms = 10000)
    {
        if (worker.isValid() && !worker.isFinished()) {
            QElapsedTimer clock;
            clock.start();
            while (!worker.isFinished() && clock.elapsed() < ms)
                QThread::msleep(5);
            if (!worker.isFinished()) {
                stuck = true;
                (void)device.release();
                deviceIndex = -1;
            }
        }
        worker = QFuture<void>();
    }

    // A device whose worker was still ending its scan when the run stopped: closed once the
    // worker is done, at the latest before the next device is opened.
    std::unique_ptr<SaneDevice> retiring;
    QFuture<void> retiringWorker;

    void finishRetiring(int ms = 10000)
    {
        if (!retiring)
            return;
        QElapsedTimer clock;
        clock.start();
        while (!retiringWorker.isFinished() && clock.elapsed() < ms)
            QThread::msleep(5);
        if (!retiringWorker.isFinished()) {
            stuck = true;
            (void)retiring.release();
        } else {
            (void)settleListing();
            retiring->close();
            retiring.reset();
        }
        retiringWorker = QFuture<void>();
    }
};

SaneTwainComponent::SaneTwainComponent(QString libraryName, QObject *parent)
    : TwainComponent(parent)
    , d(std::make_unique<Private>(libraryName))
{
}

SaneTwainComponent::~SaneTwainComponent()
{
    (void)d->settleListing(10000);
    if (d->listing) {
        // SANE never answered the device list: the worker still uses the library and its
        // state, so both stay.
        (void)d.release();
        return;
    }
    disableSource();
    d->finishRetiring();
    if (d->stuck) {
        // A device thread never came back: leave the library loaded and its pool running.
        (void)d->pool;
        return;
    }
    delete d->pool;
    if (d->managerLoaded)
        traceSaneCall("sane_exit", QString(), [this] { d->api.exit(); });
    traceSaneCall("unload", QString(), [this] { d->api.unload(); });
}

bool SaneTwainComponent::isLibraryLoaded() const
{
    return d->api.isLoaded();
}

Outcome SaneTwainComponent::loadLibrary()
{
    Outcome loaded = fail(FailureKind::Unavailable);
    traceSaneCall("load", QString(), [&] { loaded = d->api.load(); });
    return loaded;
}

bool SaneTwainComponent::isSourceManagerLoaded() const
{
    return d->managerLoaded;
}

Outcome SaneTwainComponent::loadSourceManager()
{
    if (d->managerLoaded)
        return {};
    if (!d->api.isLoaded()) {
        Outcome loaded = fail(FailureKind::Unavailable);
        traceSaneCall("load", QString(), [&] { loaded = d->api.load(); });
        if (!loaded)
            return loaded;
    }
    SANE_Int version = 0;
    SANE_Status status = SANE_STATUS_GOOD;
    traceSaneCall("sane_init", QString(), [&] { status = d->api.init(&version, nullptr); });
    if (status != SANE_STATUS_GOOD)
        return fail(FailureKind::Unavailable, d->api.statusText(status));
    d->versionCode = version;
    d->managerLoaded = true;
    d->listed = false;
    return {};
}

std::shared_ptr<SourceListing> SaneTwainComponent::beginListing()
{
    auto listing = std::make_shared<SourceListing>();
    d->listing = listing;
    // The component takes the list as soon as the answer reaches its thread, whoever asked.
    listing->whenFinished(this, [this](const SourceListing::Sources &) { (void)d->settleListing(); });
    SaneApi *api = &d->api;
    const int versionCode = d->versionCode;
    d->listingWorker = QtConcurrent::run(d->pool, [api, versionCode, listing] {
        const SANE_Device **list = nullptr;
        SANE_Status status = SANE_STATUS_GOOD;
        traceSaneCall("sane_get_devices", QString(), [&] { status = api->getDevices(&list, SANE_FALSE); });
        if (status != SANE_STATUS_GOOD) {
            listing->finish(fail(FailureKind::DeviceError,
                QStringLiteral("Liste des scanneurs illisible : %1").arg(api->statusText(status))));
            return;
        }
        QList<TwainIdentity> found;
        for (const SANE_Device **p = list; p && *p; ++p) {
            TwainIdentity id;
            id.majorNum = SANE_VERSION_MAJOR(versionCode);
            id.minorNum = SANE_VERSION_MINOR(versionCode);
            id.versionInfo = QStringLiteral("%1.%2.%3")
                                 .arg(SANE_VERSION_MAJOR(versionCode))
                                 .arg(SANE_VERSION_MINOR(versionCode))
                                 .arg(SANE_VERSION_BUILD(versionCode));
            id.manufacturer = limited((*p)->vendor);
            id.productFamily = limited((*p)->type);
            id.productName = limited((*p)->model);
            id.deviceName = QString::fromUtf8((*p)->name);
            found << id;
        }
        listing->finish(found);
    });
    return listing;
}

std::shared_ptr<SourceListing> SaneTwainComponent::startListing()
{
    if (!d->managerLoaded)
        return SourceListing::finished(QList<TwainIdentity>());
    if (d->listing)
        return d->listing;
    // A list already read is shown as it is, and so is the last one when a device thread never
    // came back (the worker is taken).
    if (d->listed || d->stuck)
        return SourceListing::finished(d->sources);
    return beginListing();
}

void SaneTwainComponent::enumerate()
{
    if (!d->managerLoaded)
        return;
    (void)d->settleListing();
    if (d->stuck)
        return;
    beginListing();
    const SourceListing::Sources sources = d->settleListing();
    if (!sources)
        throw TwainException(sources.detail());
}

int SaneTwainComponent::sourceCount() const
{
    if (!d->managerLoaded)
        return 0;
    if (d->listing)
        (void)d->settleListing();
    else if (!d->listed && !d->stuck) {
        // An unreadable list reads as no source; an explicit enumeration reports the error.
        const_cast<SaneTwainComponent *>(this)->beginListing();
        (void)d->settleListing();
    }
    return int(d->sources.size());
}

TwainIdentity SaneTwainComponent::source(int index) const
{
    if (index < 0 || index >= sourceCount())
        throw TwainException(QStringLiteral("Source n° %1 inexistante.").arg(index));
    return d->sources.at(index);
}

Outcome SaneTwainComponent::loadSource(int index)
{
    (void)d->settleListing();
    disableSource();
    d->finishRetiring();
    if (d->stuck)
        return fail(FailureKind::DeviceError,
            QStringLiteral("Le scanneur ne répond plus depuis l'arrêt de la numérisation précédente ; "
                           "débranchez-le, rebranchez-le puis redémarrez le programme."));
    if (index < 0 || index >= sourceCount())
        return fail(FailureKind::NotFound, QStringLiteral("Source n° %1 inexistante.").arg(index));
    auto device = std::make_unique<SaneDevice>(d->api, d->sources.at(index).deviceName);
    if (Outcome opened = device->open(); !opened)
        return opened;
    d->device = std::move(device);
    d->deviceIndex = index;
    return {};
}

void SaneTwainComponent::setRememberSettings(bool remember)
{
    d->rememberSettings = remember;
}

ScanDeviceOptions SaneTwainComponent::loadedSourceOptions() const
{
    return d->device ? d->device->options() : ScanDeviceOptions();
}

ScanSettings SaneTwainComponent::preparedSettings(const QString &name, const ScanDeviceOptions &options) const
{
    ScanSettings settings = TwainSettingsStore().load(name, d->device->currentSettings());
    if (!options.colorModes.isEmpty() && !options.colorModes.contains(settings.colorMode))
        settings.colorMode = options.colorModes.first();
    if (!options.paperSources.isEmpty() && !options.paperSources.contains(settings.paperSource))
        settings.paperSource = options.paperSources.first();
    settings.resolution = options.nearestResolution(settings.resolution);
    return settings;
}

// The preview of the loaded device: the whole glass at the lowest resolution from 75 dpi, read
// on the component's worker.
class SaneTwainComponent::Previewer : public ScanPreviewer
{
public:
    Previewer(SaneTwainComponent &component, const ScanDeviceOptions &options)
        : m_component(component)
        , m_options(options)
    {
    }
    double previewResolution() const override
    {
        double lowest = m_options.resolutions.isEmpty() ? m_options.resolutionMin : m_options.resolutions.first();
        for (double r : m_options.resolutions)
            lowest = std::min(lowest, r);
        return lowest > 75 ? lowest : m_options.nearestResolution(75);
    }
    void startPreview(ScanColorMode mode, QObject *context, std::function<void(Result<QImage>)> done) override
    {
        Private &d = *m_component.d;
        if (!d.device) {
            done(fail(FailureKind::NotFound));
            return;
        }
        (void)d.settleListing();
        d.waitForWorker();
        ScanSettings settings = d.device->currentSettings();
        settings.colorMode = mode;
        settings.resolution = previewResolution();
        settings.paperSource = ScanPaperSource::Flatbed;
        settings.areaMm = QRectF(); // the whole glass
        if (Outcome applied = d.device->apply(settings); !applied) {
            done(applied.failure());
            return;
        }
        d.stop = false;
        SaneDevice *device = d.device.get();
        QPointer<QObject> target(context);
        d.worker = QtConcurrent::run(d.pool, [&d, device, target, done] {
            SaneDevice::PageOutcome outcome = device->scanPage(ttmMemory, d.stop, {}, QString());
            device->cancel();
            Result<QImage> result = outcome.status == SaneDevice::PageStatus::Page
                ? Result<QImage>(std::move(outcome.image))
                : Result<QImage>(fail(outcome.status == SaneDevice::PageStatus::Stopped ? FailureKind::Cancelled
                                                                                        : FailureKind::DeviceError,
                    outcome.error));
            if (target)
                QMetaObject::invokeMethod(
                    target.data(),
                    [target, done, result] {
                        if (target)
                            done(result);
                    },
                    Qt::QueuedConnection);
        });
    }

private:
    SaneTwainComponent &m_component;
    ScanDeviceOptions m_options;
};

void SaneTwainComponent::enableSource(bool showUi)
{
    if (!d->device)
        throw TwainException(QStringLiteral("Aucune source n'est chargée."));
    (void)d->settleListing();
    d->waitForWorker();
    const int index = d->deviceIndex;
    const int generation = ++d->generation;
    const TwainIdentity identity = d->sources.at(index);
    const QString name = identity.displayName();

    const ScanDeviceOptions options = d->device->options();
    ScanSettings settings = !showUi && d->lastName == name ? d->lastSettings : preparedSettings(name, options);
    if (showUi) {
        Previewer previewer(*this, options);
        const bool accepted = userInterface().editSettingsWithPreview(identity, options, settings, previewer);
        // A preview still under way ends before the scan is set up.
        d->stop = true;
        d->waitForWorker();
        d->stop = false;
        if (!d->device)
            throw TwainException(QStringLiteral("Aucune source n'est chargée."));
        if (!accepted) {
            // The user closed the source's dialog: the source ends without a page.
            QMetaObject::invokeMethod(
                this,
                [this, index, generation] {
                    if (d->generation == generation)
                        Q_EMIT sourceDisable(index);
                },
                Qt::QueuedConnection);
            return;
        }
        if (d->rememberSettings)
            (void)TwainSettingsStore().save(name, settings); // a refused write only loses the memory of the values
    }
    d->lastName = name;
    d->lastSettings = settings;
    if (const Outcome applied = d->device->apply(settings); !applied)
        throw TwainException(applied.detail());

    const bool batch = settings.paperSource != ScanPaperSource::Flatbed && !options.paperSources.isEmpty();
    const TwainTransferMode mode = transferMode();
    QString tempFolder = temporaryFolder();
    if (tempFolder.isEmpty())
        tempFolder = GetTempFolder();
    if (tempFolder.isEmpty() && mode == ttmFile)
        throw TwainException(
            QStringLiteral("Aucun dossier temporaire privé n'est utilisable pour le transfert par fichier."));
    d->stop = false;
    SaneDevice *device = d->device.get();
    d->worker = QtConcurrent::run(d->pool, [this, device, index, generation, mode, tempFolder, batch] {
        readPages(*device, index, generation, mode, tempFolder, batch);
    });
}

void SaneTwainComponent::readPages(
    SaneDevice &device, int index, int generation, TwainTransferMode mode, const QString &tempFolder, bool batch)
{
    // Delivers `fn` on the component's thread unless the run was stopped since.
    const auto post = [this, generation](auto fn) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, fn] {
                if (d->generation == generation)
                    fn();
            },
            Qt::QueuedConnection);
    };
    int pages = 0;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    int lastPercent = -1;
    const auto progress = [&](qint64 done, qint64 total) {
        const int percent = total > 0 ? int(done * 100 / total) : -1;
        if (percent == lastPercent && sinceProgress.elapsed() < 250)
            return;
        lastPercent = percent;
        sinceProgress.restart();
        post([this, index, done, total] { Q_EMIT acquireProgress(index, done, total); });
    };
    bool emptyFeeder = false;
    bool interrupted = false;
    for (;;) {
        SaneDevice::PageOutcome outcome = device.scanPage(mode, d->stop, progress, tempFolder);
        if (outcome.status == SaneDevice::PageStatus::Page) {
            ++pages;
            QImage image = std::move(outcome.image);
            post([this, index, image] { Q_EMIT imageAcquired(index, image); });
            if (!batch)
                break;
            lastPercent = -1;
            continue;
        }
        if (outcome.status == SaneDevice::PageStatus::NoDocs) {
            emptyFeeder = pages == 0;
            // Some devices report the empty feeder from their first read, once the frame has
            // started: end that scan with the same care as an interrupted one.
            interrupted = emptyFeeder;
        } else if (outcome.status == SaneDevice::PageStatus::Cancelled) {
            post([this, index] { Q_EMIT acquireCancel(index); });
            interrupted = true;
        } else if (outcome.status == SaneDevice::PageStatus::Failed) {
            const int code = outcome.saneStatus;
            post([this, index, code] { Q_EMIT acquireError(index, 1, code); });
            interrupted = true;
        }
        break;
    }
    // A device that stopped in the middle of a frame may still be starting its reader:
    // ending the scan at that very moment can leave it stuck, so give it a moment first.
    if (interrupted)
        QThread::msleep(200);
    device.cancel();
    post([this, index, emptyFeeder] {
        if (emptyFeeder)
            userInterface().sourceNotice(TwainNotice::EmptyFeeder);
        Q_EMIT sourceDisable(index);
    });
}

void SaneTwainComponent::disableSource()
{
    ++d->generation;
    d->stop = true;
    if (d->worker.isValid() && !d->worker.isFinished() && d->device) {
        // The worker looks at the stop flag after every read; a device whose next bytes are
        // slow to come (a page crawling over the network) is held up in its read until told
        // to cancel, which SANE allows from another thread while a read is blocked.
        // A cancel that lands between two calls of the worker is taken for the page under way
        // and the worker's next read blocks again: keep telling it until it has stopped.
        QElapsedTimer clock;
        clock.start();
        qint64 nextCancel = 1000;
        while (!d->worker.isFinished() && clock.elapsed() < 2500) {
            if (clock.elapsed() >= nextCancel) {
                d->device->cancel();
                nextCancel = clock.elapsed() + 250;
            }
            QThread::msleep(5);
        }
        if (!d->worker.isFinished()) {
            // Some network backends finish cancelling a transfer only once their request has
            // timed out: let the worker end on its own rather than hold up the caller, and close
            // the device after it.
            d->finishRetiring();
            d->retiring = std::move(d->device);
            d->retiringWorker = d->worker;
            d->worker = QFuture<void>();
            d->deviceIndex = -1;
            return;
        }
    }
    d->waitForWorker();
    if (d->device) {
        (void)d->settleListing();
        d->device->close();
    }
    d->device.reset();
    d->deviceIndex = -1;
}
