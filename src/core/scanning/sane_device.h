#pragma once

// One open SANE device: its options in the program's terms, and the reading of one page in
// each transfer mode. Private to the scanning piece.

#include "core/common/result.h"
#include "core/scanning/sane_api.h"
#include "core/scanning/twain_types.h"

#include <QImage>
#include <QString>

#include <atomic>
#include <functional>
#include <vector>

class SaneDevice
{
public:
    SaneDevice(SaneApi &api, QString deviceName);
    ~SaneDevice();
    SaneDevice(const SaneDevice &) = delete;
    SaneDevice &operator=(const SaneDevice &) = delete;

    // Opens the device; DeviceError with the library's status text when it cannot.
    Outcome open();
    void close();
    bool isOpen() const { return m_handle != nullptr; }
    const QString &name() const { return m_name; }

    // What the device offers, read from its current options.
    ScanDeviceOptions options() const;
    // The settings the device holds now (mode, resolution, source, area, brightness, contrast).
    ScanSettings currentSettings() const;
    // Sets the device's options from `settings`; options the device lacks are skipped, values are
    // brought within what it accepts. DeviceError, naming the option, when the device refuses a
    // value.
    Outcome apply(const ScanSettings &settings);

    // Horizontal and vertical resolution the device scans at, in dots per inch.
    void resolution(double &x, double &y) const;

    enum class PageStatus {
        Page, // a page was read
        NoDocs, // the feeder is empty
        Cancelled, // the device reported a cancel
        Stopped, // the program asked to stop
        Failed, // the device reported an error
    };
    struct PageOutcome {
        PageStatus status = PageStatus::Failed;
        int saneStatus = 0;
        QImage image; // with the device's resolution as dots per metre
        QString error;
    };
    using Progress = std::function<void(qint64 done, qint64 total)>;

    // Starts the device and reads one page (all frames of it). `stop` is looked at after every
    // read; the file mode writes its frames under `tempFolder`.
    PageOutcome scanPage(
        TwainTransferMode mode, const std::atomic_bool &stop, const Progress &progress, const QString &tempFolder);
    // Ends the current batch (sane_cancel).
    void cancel();

private:
    class FrameSink;

    int findOption(const char *name) const;
    const SANE_Option_Descriptor *descriptor(int index) const;
    bool isUsable(int index) const;
    bool readNumber(int index, double &value) const;
    // Sets a number or string option; done without a write when the device lacks a settable one.
    Outcome writeNumber(int index, double value);
    bool readString(int index, QString &value) const;
    Outcome writeString(int index, const QString &value);
    QStringList stringList(int index) const;
    QString modeValue(ScanColorMode mode, bool &needsDepth1) const;
    QString sourceValue(ScanPaperSource source) const;
    // The resolutions the device offers, as a list or a range.
    void readResolutionChoices(ScanDeviceOptions &options) const;
    // The largest scan area in millimetres; empty when the device does not give it in millimetres.
    QRectF maximumArea() const;
    // The range of the number option `name`; false when the device has no such settable range.
    bool readRange(const char *name, double &min, double &max) const;
    // The frames of one page (one, or three for a three-pass colour scan) into `outcome.image`.
    bool readFrames(TwainTransferMode mode, const std::atomic_bool &stop, const Progress &progress,
        const QString &tempFolder, PageOutcome &outcome);
    // The bytes of the current frame into `sink`, read in pieces of `chunk`'s size, until its end.
    bool readFrame(FrameSink &sink, std::vector<uchar> &chunk, qint64 total, const std::atomic_bool &stop,
        const Progress &progress, PageOutcome &outcome);

    SaneApi &m_api;
    QString m_name;
    SANE_Handle m_handle = nullptr;
};

// The program's name for a mode or source offered by a device, from the device's own word.
bool classifyColorMode(const QString &deviceValue, ScanColorMode &mode);
ScanPaperSource classifyPaperSource(const QString &deviceValue);
