#pragma once

#include "core/scanning/twain_component.h"

#include <memory>

// The scanning component over SANE, loaded at run time: the library is "libsane.so.1" unless
// told otherwise, the source manager is sane_init and the device list, a source is a device.
// Pages are read on a worker thread, and the device list is read on the same one (it can take
// seconds with network backends): no two calls into SANE ever run at once, and the component's
// thread does not wait for a list it has not asked to wait for. The events reach the
// component's thread queued.
class SaneDevice;

class SaneTwainComponent : public TwainComponent
{
    Q_OBJECT
public:
    explicit SaneTwainComponent(QString libraryName = QString(), QObject *parent = nullptr);
    ~SaneTwainComponent() override;

    bool isLibraryLoaded() const override;
    Outcome loadLibrary() override;
    bool isSourceManagerLoaded() const override;
    Outcome loadSourceManager() override;
    void enumerate() override;
    std::shared_ptr<SourceListing> startListing() override;
    int sourceCount() const override;
    TwainIdentity source(int index) const override;
    Outcome loadSource(int index) override;
    void enableSource(bool showUi) override;
    void disableSource() override;

    // Whether settings accepted in the source's dialog are kept in the registry as the source's
    // last values (on by default).
    void setRememberSettings(bool remember);
    // The options of the loaded source (empty when none is loaded).
    ScanDeviceOptions loadedSourceOptions() const;

private:
    // The stored settings of the source `name`, brought within what the device offers.
    ScanSettings preparedSettings(const QString &name, const ScanDeviceOptions &options) const;
    // The worker's reading: the pages of one scan, each handed over on the component's thread.
    void readPages(
        SaneDevice &device, int index, int generation, TwainTransferMode mode, const QString &tempFolder, bool batch);

    // Reads the device list on the worker.
    std::shared_ptr<SourceListing> beginListing();

    class Previewer;
    struct Private;
    std::unique_ptr<Private> d;
};
