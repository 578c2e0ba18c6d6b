#pragma once

#include "core/imaging/dib_graphic.h"
#include "core/settings/app_settings.h"

#include <QList>
#include <QPair>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

// Identity of a source as the source manager reports it. Each text holds at most 34 characters.
struct TwainIdentity {
    int majorNum = 0;
    int minorNum = 0;
    int language = 0;
    int country = 0;
    QString versionInfo;
    QString manufacturer;
    QString productFamily;
    QString productName;
    // The device name the backend knows the source by ("test:0"); not shown.
    QString deviceName;

    // Trimmed manufacturer, a space, trimmed product name.
    QString displayName() const;
    // Whether the source is a network scanner (its backend's vendor is the protocol, eSCL or WSD).
    bool isNetwork() const;
    // The address of a network scanner ("192.168.1.20"); empty when unknown or not a network one.
    QString networkAddress() const;
};

// The names a list of sources shows: each source's displayName() (for a network scanner, its
// network name, "scanneur réseau", its protocol and its address), followed by its device name in
// brackets when another source of the list has the same display name ("Noname frontend-tester
// (test:0)"), so that two devices of one make and model can be told apart.
QStringList distinctSourceNames(const QList<TwainIdentity> &sources);

// How pages travel from the source to the program (TTwainTransferMode of the settings):
// ttmMemory fills the page strip by strip as the data arrives, ttmFile sends each frame through
// a temporary image file, ttmNative assembles the whole page before it is delivered. All three
// give identical pages.
using TwainTransferMode = TTwainTransferMode;

// What a device said when a run failed: the additional code of TwainComponent::acquireError.
// The values are SANE's statuses.
enum class ScanDeviceStatus : int {
    Busy = 3, // the device is in use (another job, another computer)
    Jammed = 6,
    CoverOpen = 8,
    LinkLost = 9, // the data stopped coming: the cable or the network went away in the middle
    OutOfMemory = 10,
    AccessDenied = 11,
};

enum class ScanColorMode { Color, Gray, BlackWhite };
enum class ScanPaperSource { Flatbed, Feeder, Duplex };

// What a device offers, read from its options.
struct ScanDeviceOptions {
    QList<ScanColorMode> colorModes; // in the device's order
    QList<double> resolutions; // the list of values offered (dpi), or
    double resolutionMin = 0, resolutionMax = 0; // a range when the list is empty
    QList<ScanPaperSource> paperSources; // empty: the device has no source option
    QRectF maxAreaMm; // largest scan area in millimetres; empty: unknown
    bool hasBrightness = false;
    double brightnessMin = 0, brightnessMax = 0;
    bool hasContrast = false;
    double contrastMin = 0, contrastMax = 0;

    // The offered resolution nearest to `dpi`.
    double nearestResolution(double dpi) const;
};

// What the user asked for in the source's settings.
struct ScanSettings {
    ScanColorMode colorMode = ScanColorMode::Color;
    double resolution = 300;
    ScanPaperSource paperSource = ScanPaperSource::Flatbed;
    QRectF areaMm; // empty: the whole area of the device
    std::optional<double> brightness; // nothing: the device's default
    std::optional<double> contrast;
};

// French labels used by the settings dialog and the command-line tool.
QString colorModeLabel(ScanColorMode mode);
QString paperSourceLabel(ScanPaperSource source);

// Named page sizes offered for the scan area, in millimetres.
struct ScanPageSize {
    QString name;
    double widthMm;
    double heightMm;
};
const QList<ScanPageSize> &standardPageSizes();

// Pages of an acquisition: the index the source reported, in decimal, and the page.
using TwainPageList = QList<QPair<QString, TDibGraphic>>;
