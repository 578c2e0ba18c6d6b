/*
 * Drives one scanner through the SANE entry points: it reads and writes the device's options and
 * scans pages. Options are found by name at each use, and the device's own words for modes and
 * paper sources are mapped to the program's values and back. scanPage starts the device, then
 * readFrames loops over the frames of the page, with a FrameSink carrying the bytes of each one to
 * a shared RawPageAssembler by way of memory or a temporary file. The methods share m_handle,
 * which open sets and close clears, and scanPage needs it set.
 */
#include "core/scanning/sane_device.h"

#include "core/scanning/pnm_frame_file.h"
#include "core/scanning/raw_page_assembler.h"

#include <QTemporaryFile>
#include <QVarLengthArray>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

// The most one sane_read call may return. readFrames allocates a single buffer of this size and
// reuses it for all frames of a page.
constexpr qsizetype ReadChunk = 512 * 1024;

RawFrameKind frameKind(SANE_Frame frame)
{
    switch (frame) {
    case SANE_FRAME_RGB:
        return RawFrameKind::Rgb;
    case SANE_FRAME_RED:
        return RawFrameKind::Red;
    case SANE_FRAME_GREEN:
        return RawFrameKind::Green;
    case SANE_FRAME_BLUE:
        return RawFrameKind::Blue;
    case SANE_FRAME_GRAY:
        break;
    }
    // Grey is also the answer for a format value outside the cases above.
    return RawFrameKind::Gray;
}

RawFrameLayout frameLayout(const SANE_Parameters &p)
{
    RawFrameLayout layout;
    layout.kind = frameKind(p.format);
    layout.depth = p.depth;
    layout.bytesPerLine = p.bytes_per_line;
    layout.pixelsPerLine = p.pixels_per_line;
    // A negative count from the device means an unknown height and is passed on as it is.
    layout.lines = p.lines;
    layout.lastFrame = p.last_frame;
    return layout;
}

using PageStatus = SaneDevice::PageStatus;
using PageOutcome = SaneDevice::PageOutcome;

// Records why the page was not read; false, for the caller to return.
bool failed(PageOutcome &outcome, PageStatus status, SANE_Status saneStatus, const QString &error = QString())
{
    // The image in the outcome is left untouched; only the reason for the failure is set here.
    outcome.status = status;
    outcome.saneStatus = int(saneStatus);
    outcome.error = error;
    return false;
}

const QString &unsupportedFormat()
{
    static const QString text = QStringLiteral("Format d'image du scanneur non pris en charge.");
    return text;
}

const QString &noLine()
{
    static const QString text = QStringLiteral("Le scanneur n'a envoyé aucune ligne.");
    return text;
}

// A read that ended in `status` before the end of its frame, after `done` bytes of it.
bool readFailed(const SaneApi &api, SANE_Status status, qint64 done, PageOutcome &outcome)
{
    if (status == SANE_STATUS_CANCELLED)
        return failed(outcome, PageStatus::Cancelled, status);
    // An empty feeder is reported only if nothing of the frame has arrived. The same status after
    // some bytes means a page was cut short, which counts as a failure.
    if (status == SANE_STATUS_NO_DOCS && done == 0)
        return failed(outcome, PageStatus::NoDocs, status);
    return failed(outcome, PageStatus::Failed, status, api.statusText(status));
}

} // namespace

// Matches parts of the lower-cased device word and leaves `mode` untouched when it returns false.
// "Color Lineart" is refused, "24bit Color" gives Color and "Black & White" gives BlackWhite. Grey
// is tested before bilevel, so "Gray Halftone" counts as Gray.
bool classifyColorMode(const QString &deviceValue, ScanColorMode &mode)
{
    const QString v = deviceValue.toLower();
    const bool bilevel = v.contains(QLatin1String("lineart")) || v.contains(QLatin1String("line art"))
        || v.contains(QLatin1String("binary")) || v.contains(QLatin1String("halftone"))
        || v.contains(QLatin1String("black"));
    const bool colour = v.contains(QLatin1String("color")) || v.contains(QLatin1String("colour"));
    if (colour && bilevel)
        return false; // 1-bit colour: not one of the program's modes
    if (colour) {
        mode = ScanColorMode::Color;
        return true;
    }
    if (v.contains(QLatin1String("gray")) || v.contains(QLatin1String("grey"))) {
        mode = ScanColorMode::Gray;
        return true;
    }
    if (bilevel) {
        mode = ScanColorMode::BlackWhite;
        return true;
    }
    return false;
}

// Duplex has to be tested first: "ADF Duplex" also contains "adf" and would otherwise become
// Feeder. A word that matches nothing, or an empty one, counts as Flatbed.
ScanPaperSource classifyPaperSource(const QString &deviceValue)
{
    const QString v = deviceValue.toLower();
    if (v.contains(QLatin1String("duplex")))
        return ScanPaperSource::Duplex;
    if (v.contains(QLatin1String("adf")) || v.contains(QLatin1String("feeder"))
        || v.contains(QLatin1String("automatic document")))
        return ScanPaperSource::Feeder;
    return ScanPaperSource::Flatbed;
}

SaneDevice::SaneDevice(SaneApi &api, QString deviceName)
    : m_api(api)
    , m_name(std::move(deviceName))
{
}

SaneDevice::~SaneDevice()
{
    close();
}

Outcome SaneDevice::open()
{
    // Opening twice is harmless: the second call keeps the handle already held.
    if (m_handle)
        return {};
    SANE_Handle handle = nullptr;
    SANE_Status status = SANE_STATUS_GOOD;
    traceSaneCall("sane_open", m_name, [&] { status = m_api.open(m_name.toUtf8().constData(), &handle); });
    // The handle is stored only after both checks, so a non-null m_handle means that sane_open
    // succeeded.
    if (status != SANE_STATUS_GOOD || !handle)
        return fail(FailureKind::DeviceError, m_api.statusText(status));
    m_handle = handle;
    return {};
}

void SaneDevice::close()
{
    if (!m_handle)
        return;
    traceSaneCall("sane_close", m_name, [this] { m_api.close(m_handle); });
    // Clearing the handle makes a second close do nothing, including the one from the destructor.
    m_handle = nullptr;
}

// Ends the current operation on the device but keeps the handle, so the device remains open.
void SaneDevice::cancel()
{
    if (m_handle)
        traceSaneCall("sane_cancel", m_name, [this] { m_api.cancel(m_handle); });
}

// Accepts the -1 that findOption returns for a missing option and answers null, which lets callers
// write descriptor(findOption(name)) and test the result once. Index 0 is excluded too, as SANE
// keeps the option count there.
const SANE_Option_Descriptor *SaneDevice::descriptor(int index) const
{
    return index > 0 && m_handle ? m_api.getOptionDescriptor(m_handle, index) : nullptr;
}

// Nothing is cached: each call walks the descriptors again. Option 0 holds the number of options,
// itself included, so the named ones run from 1 to count - 1. The result is -1 when the device is
// closed, the count cannot be read or no name matches.
int SaneDevice::findOption(const char *name) const
{
    if (!m_handle)
        return -1;
    SANE_Int count = 0;
    if (m_api.controlOption(m_handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor *d = m_api.getOptionDescriptor(m_handle, i);
        if (d && d->name && qstrcmp(d->name, name) == 0)
            return i;
    }
    return -1;
}

// An option can exist and still be inactive under the current mode, or be settable only by a
// button on the device; neither kind may be written.
bool SaneDevice::isUsable(int index) const
{
    const SANE_Option_Descriptor *d = descriptor(index);
    return d && SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap);
}

// Reads a number, or a boolean as 0 or 1. `value` changes only on success, so callers can preset a
// default.
bool SaneDevice::readNumber(int index, double &value) const
{
    const SANE_Option_Descriptor *d = descriptor(index);
    if (!d || !SANE_OPTION_IS_ACTIVE(d->cap)
        || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED && d->type != SANE_TYPE_BOOL))
        return false;
    // The backend fills the whole option, which may be an array, so the buffer must cover d->size
    // bytes: 1024 bytes need 256 words of 4 bytes. Only the first word is returned.
    std::vector<SANE_Word> words(std::max<size_t>(1, size_t(d->size) / sizeof(SANE_Word)));
    if (m_api.controlOption(m_handle, index, SANE_ACTION_GET_VALUE, words.data(), nullptr) != SANE_STATUS_GOOD)
        return false;
    // Fixed-point words carry 16 fractional bits: 98304 is 98304 / 65536 = 1.5.
    value = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(words[0]) : double(words[0]);
    return true;
}

// Fits the value to the option's constraint, then writes it. A missing, inactive or non-numeric
// option counts as success, so apply can ask for settings that a device lacks; only a refusal by
// the device is an error.
Outcome SaneDevice::writeNumber(int index, double value)
{
    const SANE_Option_Descriptor *d = descriptor(index);
    if (!d || !isUsable(index) || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED))
        return {}; // nothing to set on this device
    const bool fixed = d->type == SANE_TYPE_FIXED;
    const auto toDouble = [fixed](SANE_Word w) { return fixed ? SANE_UNFIX(w) : double(w); };
    if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
        const SANE_Range *r = d->constraint.range;
        value = std::clamp(value, toDouble(r->min), toDouble(r->max));
        const double quant = toDouble(r->quant);
        // Steps are counted from the minimum, not from zero. With a range of 75 to 1200 in steps
        // of 75, a request for 200 gives round(125 / 75) = 2 steps, hence 225. A quant of 0 means
        // no steps.
        if (quant > 0)
            value = toDouble(r->min) + std::round((value - toDouble(r->min)) / quant) * quant;
    } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
        const SANE_Word *list = d->constraint.word_list;
        double best = value;
        double bestGap = -1;
        // Element 0 of a SANE word list is its length, so values start at 1. The nearest one wins
        // and a tie goes to the earlier: 250 against 100, 200, 300 gives 200. The negative gap
        // marks that no candidate has been taken yet.
        for (int i = 1; i <= list[0]; ++i) {
            const double candidate = toDouble(list[i]);
            if (bestGap < 0 || std::abs(candidate - value) < bestGap) {
                best = candidate;
                bestGap = std::abs(candidate - value);
            }
        }
        value = best;
    }
    std::vector<SANE_Word> words(std::max<size_t>(1, size_t(d->size) / sizeof(SANE_Word)));
    const SANE_Word word = fixed ? SANE_FIX(value) : SANE_Word(std::lround(value));
    // An option that is an array gets the same value in all its elements.
    std::fill(words.begin(), words.end(), word);
    SANE_Int info = 0;
    const SANE_Status status = m_api.controlOption(m_handle, index, SANE_ACTION_SET_VALUE, words.data(), &info);
    if (status != SANE_STATUS_GOOD)
        return fail(FailureKind::DeviceError,
            QStringLiteral("Option \"%1\" refusée par le scanneur : %2")
                .arg(QString::fromUtf8(d->name), m_api.statusText(status)));
    return {};
}

bool SaneDevice::readString(int index, QString &value) const
{
    const SANE_Option_Descriptor *d = descriptor(index);
    if (!d || !SANE_OPTION_IS_ACTIVE(d->cap) || d->type != SANE_TYPE_STRING || d->size <= 0)
        return false;
    // The extra zero byte guarantees an end to the string even if the backend fills all d->size
    // bytes.
    QByteArray buffer(d->size + 1, '\0');
    if (m_api.controlOption(m_handle, index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) != SANE_STATUS_GOOD)
        return false;
    value = QString::fromUtf8(buffer.constData());
    return true;
}

// As in writeNumber, an option that cannot be set counts as success.
Outcome SaneDevice::writeString(int index, const QString &value)
{
    const SANE_Option_Descriptor *d = descriptor(index);
    if (!d || !isUsable(index) || d->type != SANE_TYPE_STRING)
        return {};
    QByteArray buffer = value.toUtf8();
    // SANE expects a buffer of the option's full size, whatever the length of the text. "Color"
    // for an option of 32 bytes is padded with zeros to 32; for one of 4 bytes the buffer is 6, so
    // the text keeps its terminator.
    buffer.resize(std::max<qsizetype>(d->size, buffer.size() + 1), '\0');
    SANE_Int info = 0;
    const SANE_Status status = m_api.controlOption(m_handle, index, SANE_ACTION_SET_VALUE, buffer.data(), &info);
    if (status != SANE_STATUS_GOOD)
        return fail(FailureKind::DeviceError,
            QStringLiteral("Option \"%1\" = \"%2\" refusée par le scanneur : %3")
                .arg(QString::fromUtf8(d->name), value, m_api.statusText(status)));
    return {};
}

// The list ends with a null pointer. A missing option, or one without a string list, gives an
// empty result, which callers loop over without a separate check.
QStringList SaneDevice::stringList(int index) const
{
    QStringList out;
    const SANE_Option_Descriptor *d = descriptor(index);
    if (!d || !SANE_OPTION_IS_ACTIVE(d->cap) || d->constraint_type != SANE_CONSTRAINT_STRING_LIST)
        return out;
    for (const SANE_String_Const *s = d->constraint.string_list; s && *s; ++s)
        out << QString::fromUtf8(*s);
    return out;
}

namespace {

// True only for an explicit word list that contains 1, as in 1, 8, 16; a depth given as a range
// does not count.
bool offersDepth1(const SANE_Option_Descriptor *d)
{
    if (!d || d->constraint_type != SANE_CONSTRAINT_WORD_LIST || !d->constraint.word_list)
        return false;
    for (int i = 1; i <= d->constraint.word_list[0]; ++i)
        if (d->constraint.word_list[i] == 1)
            return true;
    return false;
}

} // namespace

// Returns the device's own word for a mode, ready for writeString, or an empty string when the
// device has none. The first match wins. With modes "Gray" and "Color" and depths 1 and 8,
// BlackWhite gives "Gray" and sets needsDepth1, and the caller must then write depth 1 as well.
QString SaneDevice::modeValue(ScanColorMode mode, bool &needsDepth1) const
{
    needsDepth1 = false;
    const QStringList modes = stringList(findOption(SANE_NAME_SCAN_MODE));
    for (const QString &m : modes) {
        ScanColorMode c;
        if (classifyColorMode(m, c) && c == mode)
            return m;
    }
    if (mode == ScanColorMode::BlackWhite && offersDepth1(descriptor(findOption(SANE_NAME_BIT_DEPTH)))) {
        // No bilevel mode, but grey at one bit per pixel.
        for (const QString &m : modes) {
            ScanColorMode c;
            if (classifyColorMode(m, c) && c == ScanColorMode::Gray) {
                needsDepth1 = true;
                return m;
            }
        }
    }
    return QString();
}

// The first word that classifies as the wanted source, or an empty string, upon which apply leaves
// the source alone.
QString SaneDevice::sourceValue(ScanPaperSource source) const
{
    for (const QString &s : stringList(findOption(SANE_NAME_SCAN_SOURCE)))
        if (classifyPaperSource(s) == source)
            return s;
    return QString();
}

ScanDeviceOptions SaneDevice::options() const
{
    ScanDeviceOptions o;
    for (const QString &m : stringList(findOption(SANE_NAME_SCAN_MODE))) {
        ScanColorMode c;
        // Several device words can map to one mode; each mode is listed once, and words that
        // classifyColorMode refuses are left out.
        if (classifyColorMode(m, c) && !o.colorModes.contains(c))
            o.colorModes << c;
    }
    // The same condition as the fallback in modeValue. The two must stay in step, or a mode would
    // be offered here that apply cannot set.
    if (!o.colorModes.contains(ScanColorMode::BlackWhite) && o.colorModes.contains(ScanColorMode::Gray)
        && offersDepth1(descriptor(findOption(SANE_NAME_BIT_DEPTH))))
        o.colorModes << ScanColorMode::BlackWhite;
    readResolutionChoices(o);
    for (const QString &s : stringList(findOption(SANE_NAME_SCAN_SOURCE))) {
        const ScanPaperSource p = classifyPaperSource(s);
        if (!o.paperSources.contains(p))
            o.paperSources << p;
    }
    o.maxAreaMm = maximumArea();
    o.hasBrightness = readRange(SANE_NAME_BRIGHTNESS, o.brightnessMin, o.brightnessMax);
    o.hasContrast = readRange(SANE_NAME_CONTRAST, o.contrastMin, o.contrastMax);
    return o;
}

void SaneDevice::readResolutionChoices(ScanDeviceOptions &o) const
{
    int res = findOption(SANE_NAME_SCAN_RESOLUTION);
    // Devices with separate axes have no common resolution option; the horizontal one then stands
    // for both.
    if (res < 0)
        res = findOption(SANE_NAME_SCAN_X_RESOLUTION);
    const SANE_Option_Descriptor *d = descriptor(res);
    if (!d)
        return;
    const bool fixed = d->type == SANE_TYPE_FIXED;
    const auto toDouble = [fixed](SANE_Word w) { return fixed ? SANE_UNFIX(w) : double(w); };
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
        // A word list fills the discrete choices and a range fills only the minimum and maximum,
        // so which fields are set tells the caller what kind of device it is.
        for (int i = 1; i <= d->constraint.word_list[0]; ++i)
            o.resolutions << toDouble(d->constraint.word_list[i]);
    } else if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
        o.resolutionMin = toDouble(d->constraint.range->min);
        o.resolutionMax = toDouble(d->constraint.range->max);
    }
}

// The largest lower-right corner, measured from the origin: maxima of 216 and 297 give a rectangle
// of 216 × 297 mm. Both axes need a range in millimetres; if either has none, for instance because
// it is in pixels, the result is a null rectangle.
QRectF SaneDevice::maximumArea() const
{
    const auto rangeMax = [this](const char *name, double &max) {
        const SANE_Option_Descriptor *d = descriptor(findOption(name));
        if (!d || d->unit != SANE_UNIT_MM || d->constraint_type != SANE_CONSTRAINT_RANGE || !d->constraint.range)
            return false;
        max = d->type == SANE_TYPE_FIXED ? SANE_UNFIX(d->constraint.range->max) : double(d->constraint.range->max);
        return true;
    };
    double maxX = 0, maxY = 0;
    if (rangeMax(SANE_NAME_SCAN_BR_X, maxX) && rangeMax(SANE_NAME_SCAN_BR_Y, maxY))
        return QRectF(0, 0, maxX, maxY);
    return QRectF();
}

// Succeeds only for an option that can be set now and has a numeric range; otherwise `min` and
// `max` keep their values.
bool SaneDevice::readRange(const char *name, double &min, double &max) const
{
    const int i = findOption(name);
    const SANE_Option_Descriptor *d = descriptor(i);
    if (!d || !isUsable(i) || d->constraint_type != SANE_CONSTRAINT_RANGE || !d->constraint.range)
        return false;
    const bool fixed = d->type == SANE_TYPE_FIXED;
    if (!fixed && d->type != SANE_TYPE_INT)
        return false;
    min = fixed ? SANE_UNFIX(d->constraint.range->min) : d->constraint.range->min;
    max = fixed ? SANE_UNFIX(d->constraint.range->max) : d->constraint.range->max;
    return true;
}

// Reads the device's state back into the program's terms. Whatever cannot be read keeps the
// default of ScanSettings.
ScanSettings SaneDevice::currentSettings() const
{
    ScanSettings s;
    QString text;
    ScanColorMode mode;
    if (readString(findOption(SANE_NAME_SCAN_MODE), text) && classifyColorMode(text, mode))
        s.colorMode = mode;
    double depth = 8;
    // The reverse of the fallback in modeValue: a grey mode at depth 1 is the program's black and
    // white.
    if (s.colorMode == ScanColorMode::Gray && readNumber(findOption(SANE_NAME_BIT_DEPTH), depth) && depth == 1)
        s.colorMode = ScanColorMode::BlackWhite;
    double x = 0, y = 0;
    resolution(x, y);
    if (x > 0)
        s.resolution = x;
    if (readString(findOption(SANE_NAME_SCAN_SOURCE), text))
        s.paperSource = classifyPaperSource(text);
    double tlx = 0, tly = 0, brx = 0, bry = 0;
    // The area is taken only when all four corners can be read; a partial one would mix device
    // values with zeros.
    if (readNumber(findOption(SANE_NAME_SCAN_TL_X), tlx) && readNumber(findOption(SANE_NAME_SCAN_TL_Y), tly)
        && readNumber(findOption(SANE_NAME_SCAN_BR_X), brx) && readNumber(findOption(SANE_NAME_SCAN_BR_Y), bry))
        s.areaMm = QRectF(QPointF(tlx, tly), QPointF(brx, bry));
    double v = 0;
    if (readNumber(findOption(SANE_NAME_BRIGHTNESS), v))
        s.brightness = v;
    if (readNumber(findOption(SANE_NAME_CONTRAST), v))
        s.contrast = v;
    return s;
}

// Writes the settings in an order that matters, since one option can change what another offers.
// It stops at the first refusal, and the options already written stay written.
Outcome SaneDevice::apply(const ScanSettings &settings)
{
    // The number options named, in order, each looked up when its turn comes; the first refusal
    // ends the writing.
    const auto writeNumbers = [this](std::initializer_list<std::pair<const char *, double>> values) -> Outcome {
        for (const auto &[name, value] : values)
            if (Outcome written = writeNumber(findOption(name), value); !written)
                return written;
        return {};
    };

    // The source first: it can change the area a device offers.
    const QString source = sourceValue(settings.paperSource);
    // No matching word on the device is not an error: its current source is kept. The mode below
    // is treated the same way.
    if (!source.isEmpty())
        if (Outcome written = writeString(findOption(SANE_NAME_SCAN_SOURCE), source); !written)
            return written;

    bool depth1 = false;
    const QString mode = modeValue(settings.colorMode, depth1);
    if (!mode.isEmpty())
        if (Outcome written = writeString(findOption(SANE_NAME_SCAN_MODE), mode); !written)
            return written;
    const int depth = findOption(SANE_NAME_BIT_DEPTH);
    if (depth > 0) {
        // Fetched after the mode was written, so it shows the depth choices of the new mode.
        const SANE_Option_Descriptor *d = descriptor(depth);
        // Depth 8 is written only where the device lists its depths. For a true bilevel mode the
        // depth is left alone.
        const bool listed = d && d->constraint_type == SANE_CONSTRAINT_WORD_LIST;
        if (depth1) {
            if (Outcome written = writeNumber(depth, 1); !written)
                return written;
        } else if (listed && settings.colorMode != ScanColorMode::BlackWhite) {
            // Eight bits per sample is what the pages hold; more would only be thrown away.
            if (Outcome written = writeNumber(depth, 8); !written)
                return written;
        }
    }

    const int res = findOption(SANE_NAME_SCAN_RESOLUTION);
    if (Outcome written = res > 0 ? writeNumber(res, settings.resolution)
                                  : writeNumbers({ { SANE_NAME_SCAN_X_RESOLUTION, settings.resolution },
                                      { SANE_NAME_SCAN_Y_RESOLUTION, settings.resolution } });
        !written)
        return written;

    // Read again only now, because the source and mode just written may have changed the largest
    // area.
    const ScanDeviceOptions offered = options();
    QRectF area = settings.areaMm;
    // An empty area asks for the whole surface. If the device does not tell its size either, the
    // corners are not written at all.
    if (area.isEmpty())
        area = offered.maxAreaMm;
    if (!area.isEmpty()) {
        // The page size goes before the corners, as a backend may limit the corners to it.
        const int pw = findOption(SANE_NAME_PAGE_WIDTH);
        const int ph = findOption(SANE_NAME_PAGE_HEIGHT);
        if (pw > 0)
            if (Outcome written = writeNumber(pw, area.width()); !written)
                return written;
        if (ph > 0)
            if (Outcome written = writeNumber(ph, area.height()); !written)
                return written;
        // The rectangle becomes two corners: left 10, top 20, 100 wide and 50 high gives 10, 20
        // and 110, 70.
        if (Outcome written = writeNumbers({ { SANE_NAME_SCAN_TL_X, area.left() }, { SANE_NAME_SCAN_TL_Y, area.top() },
                { SANE_NAME_SCAN_BR_X, area.right() }, { SANE_NAME_SCAN_BR_Y, area.bottom() } });
            !written)
            return written;
    }
    // An unset brightness or contrast leaves the device's own value in place.
    if (settings.brightness)
        if (Outcome written = writeNumber(findOption(SANE_NAME_BRIGHTNESS), *settings.brightness); !written)
            return written;
    if (settings.contrast)
        if (Outcome written = writeNumber(findOption(SANE_NAME_CONTRAST), *settings.contrast); !written)
            return written;
    return {};
}

// Gives 0 for what cannot be read, which scanPage and currentSettings test for. With separate
// axes, a missing vertical value takes the horizontal one.
void SaneDevice::resolution(double &x, double &y) const
{
    x = y = 0;
    if (readNumber(findOption(SANE_NAME_SCAN_RESOLUTION), x)) {
        y = x;
        return;
    }
    readNumber(findOption(SANE_NAME_SCAN_X_RESOLUTION), x);
    if (!readNumber(findOption(SANE_NAME_SCAN_Y_RESOLUTION), y))
        y = x;
}

// Scans one page with the settings already on the device. The outcome tells apart a page, an empty
// feeder, a cancel by the device, a stop by the program and a failure. It does not call cancel
// itself, not even after a stop or a failure.
SaneDevice::PageOutcome SaneDevice::scanPage(
    TwainTransferMode mode, const std::atomic_bool &stop, const Progress &progress, const QString &tempFolder)
{
    PageOutcome outcome;
    // Tested before sane_start, so a stop requested between pages does not set the device going
    // for another one.
    if (stop.load()) {
        outcome.status = PageStatus::Stopped;
        return outcome;
    }
    SANE_Status status = SANE_STATUS_GOOD;
    traceSaneCall("sane_start", m_name, [&] { status = m_api.start(m_handle); });
    outcome.saneStatus = int(status);
    if (status == SANE_STATUS_NO_DOCS) {
        outcome.status = PageStatus::NoDocs;
        return outcome;
    }
    if (status == SANE_STATUS_CANCELLED) {
        outcome.status = PageStatus::Cancelled;
        return outcome;
    }
    if (status != SANE_STATUS_GOOD) {
        outcome.status = PageStatus::Failed;
        outcome.error = m_api.statusText(status);
        return outcome;
    }
    if (!readFrames(mode, stop, progress, tempFolder, outcome))
        return outcome;
    outcome.status = PageStatus::Page;
    // The resolution is read back from the device because writeNumber may have moved it to a value
    // the device supports. QImage wants dots per metre: 300 / 0.0254 gives 11811.
    double x = 0, y = 0;
    resolution(x, y);
    if (x > 0 && y > 0) {
        outcome.image.setDotsPerMeterX(qRound(x / 0.0254));
        outcome.image.setDotsPerMeterY(qRound(y / 0.0254));
    }
    return outcome;
}

// Where the bytes of one frame go in each transfer mode: straight into the page (memory), into
// memory whole before the page gets them (native), or into a temporary PNM file that is read back
// into the page (file, and any other mode).
class SaneDevice::FrameSink
{
public:
    // A sink serves a single frame, in the order begin, feed, finish. It keeps a reference to the
    // page, which must outlive it. Qt replaces the XXXXXX with a unique name when the file is
    // opened.
    FrameSink(TwainTransferMode mode, RawPageAssembler &page, const QString &tempFolder)
        : m_mode(mode)
        , m_page(page)
        , m_tempFolder(tempFolder)
        , m_tempFile(tempFolder + QStringLiteral("/vlscan-XXXXXX.pnm"))
    {
    }

    // Gets ready for a frame of `layout` holding `total` bytes (-1 when its height is not known).
    bool begin(const RawFrameLayout &layout, qint64 total, PageOutcome &outcome)
    {
        m_layout = layout;
        if (m_mode == ttmMemory) {
            if (const Outcome begun = m_page.beginFrame(layout); !begun)
                return failed(outcome, PageStatus::Failed, SANE_STATUS_INVAL, begun.detail());
            return true;
        }
        if (m_mode == ttmNative) {
            // The page sees the layout only in finishNative, so an impossible one is refused here,
            // before the whole frame is read for nothing.
            if (layout.minimumBytesPerLine() == 0)
                return failed(outcome, PageStatus::Failed, SANE_STATUS_INVAL, unsupportedFormat());
            // A total of -1 reserves nothing, and the buffer grows as data comes.
            if (total > 0)
                m_raw.reserve(total);
            return true;
        }
        if (!m_tempFile.open())
            return failed(outcome, PageStatus::Failed, SANE_STATUS_IO_ERROR,
                QStringLiteral("Impossible de créer un fichier temporaire dans \"%1\" : %2")
                    .arg(m_tempFolder, m_tempFile.errorString()));
        // Opening was needed only to create the file and fix its name. The writer opens it again
        // by that name, and QTemporaryFile removes it when the sink is destroyed.
        m_tempFile.close();
        if (layout.minimumBytesPerLine() == 0)
            return failed(outcome, PageStatus::Failed, SANE_STATUS_INVAL, unsupportedFormat());
        if (const Outcome opened = m_fileWriter.open(m_tempFile.fileName(), layout); !opened)
            return failed(outcome, PageStatus::Failed, SANE_STATUS_IO_ERROR, opened.detail());
        return true;
    }

    void feed(const uchar *data, qsizetype size)
    {
        if (m_mode == ttmMemory)
            m_page.feed(data, size);
        else if (m_mode == ttmNative)
            m_raw.append(reinterpret_cast<const char *>(data), size);
        else
            m_fileWriter.feed(data, size);
    }

    // Hands what the native and file modes kept over to the page.
    bool finish(PageOutcome &outcome)
    {
        // In memory mode the page received its lines during feed, so nothing is left to hand over.
        if (m_mode == ttmMemory)
            return true;
        return m_mode == ttmNative ? finishNative(outcome) : finishFile(outcome);
    }

private:
    bool finishNative(PageOutcome &outcome)
    {
        RawFrameLayout layout = m_layout;
        // With the whole frame in memory an unknown height can be worked out: 10050 bytes at 100 a
        // line make 100 lines, and the 50 left over never complete another. The page is then
        // allocated once at its final size.
        if (layout.lines < 0)
            layout.lines = int(m_raw.size() / layout.bytesPerLine);
        if (layout.lines <= 0)
            return failed(outcome, PageStatus::Failed, SANE_STATUS_INVAL, noLine());
        if (const Outcome begun = m_page.beginFrame(layout); !begun)
            return failed(
                outcome, PageStatus::Failed, SANE_STATUS_INVAL, begun.detail().isEmpty() ? noLine() : begun.detail());
        m_page.feed(reinterpret_cast<const uchar *>(m_raw.constData()), m_raw.size());
        // Frees the raw copy as soon as the page holds the pixels.
        m_raw = QByteArray();
        return true;
    }

    bool finishFile(PageOutcome &outcome)
    {
        // The writer must finish before the file is read back.
        if (const Outcome finished = m_fileWriter.finish(); !finished)
            return failed(outcome, PageStatus::Failed, SANE_STATUS_IO_ERROR, finished.detail());
        RawFrameLayout back;
        if (const Outcome read = readPnmFrame(m_tempFile.fileName(), back, m_raw); !read)
            return failed(outcome, PageStatus::Failed, SANE_STATUS_IO_ERROR, read.detail());
        // Without this a red pass would start a grey page, and the green one would then be refused
        // as not matching.
        if (m_layout.kind != RawFrameKind::Rgb)
            back.kind = m_layout.kind; // the file holds a single-colour frame as grey
        if (const Outcome begun = m_page.beginFrame(back); !begun)
            return failed(outcome, PageStatus::Failed, SANE_STATUS_INVAL, begun.detail());
        m_page.feed(reinterpret_cast<const uchar *>(m_raw.constData()), m_raw.size());
        m_raw = QByteArray();
        return true;
    }

    TwainTransferMode m_mode;
    RawPageAssembler &m_page;
    QString m_tempFolder;
    RawFrameLayout m_layout;
    PnmFrameWriter m_fileWriter;
    QTemporaryFile m_tempFile;
    // The raw frame: gathered by feed in native mode, filled from the file in finishFile, unused
    // in memory mode.
    QByteArray m_raw;
};

// One assembler lasts for the whole page while each frame gets a new sink; that is how three
// colour passes end up in one image. The first frame must already have been started by scanPage.
bool SaneDevice::readFrames(TwainTransferMode mode, const std::atomic_bool &stop, const Progress &progress,
    const QString &tempFolder, PageOutcome &outcome)
{
    RawPageAssembler page;
    std::vector<uchar> chunk(static_cast<size_t>(ReadChunk));
    for (;;) {
        SANE_Parameters p {};
        // Asked again for each frame, after its sane_start, since SANE guarantees these values
        // only from then on.
        SANE_Status status = m_api.getParameters(m_handle, &p);
        if (status != SANE_STATUS_GOOD)
            return failed(outcome, PageStatus::Failed, status, m_api.statusText(status));
        FrameSink sink(mode, page, tempFolder);
        // Widened before multiplying: 60000 bytes by 40000 lines is 2,400,000,000, more than a
        // 32-bit int holds. An unknown height gives -1, which the progress callback receives too.
        const qint64 total = p.lines > 0 ? qint64(p.bytes_per_line) * p.lines : -1;
        // The short-circuit keeps the order begin, read, finish and skips the rest after a
        // failure. The step that failed has already filled in the outcome.
        if (!sink.begin(frameLayout(p), total, outcome) || !readFrame(sink, chunk, total, stop, progress, outcome)
            || !sink.finish(outcome))
            return false;
        page.endFrame();
        if (p.last_frame)
            break;
        // The next frame of a three-pass scan.
        traceSaneCall("sane_start", m_name, [&] { status = m_api.start(m_handle); });
        // No case for an empty feeder here: the page is already under way, so that status is a
        // failure.
        if (status != SANE_STATUS_GOOD)
            return failed(outcome, status == SANE_STATUS_CANCELLED ? PageStatus::Cancelled : PageStatus::Failed, status,
                m_api.statusText(status));
    }
    outcome.image = page.takeImage();
    if (outcome.image.isNull())
        return failed(outcome, PageStatus::Failed, SANE_STATUS_INVAL, noLine());
    return true;
}

// Reads until the device reports the end of the frame, the only way to return true. `done` starts
// at 0 for each frame, so in a three-pass scan the progress runs through three times.
bool SaneDevice::readFrame(FrameSink &sink, std::vector<uchar> &chunk, qint64 total, const std::atomic_bool &stop,
    const Progress &progress, PageOutcome &outcome)
{
    qint64 done = 0;
    for (;;) {
        SANE_Int length = 0;
        const SANE_Status status = m_api.read(m_handle, chunk.data(), SANE_Int(chunk.size()), &length);
        if (status == SANE_STATUS_EOF)
            return true;
        if (status != SANE_STATUS_GOOD)
            return readFailed(m_api, status, done, outcome);
        // A good status with no bytes is allowed and simply leads to another read.
        if (length > 0) {
            sink.feed(chunk.data(), length);
            done += length;
            if (progress)
                progress(done, total);
        }
        // Tested after each read, so a stop takes effect once the read in progress returns. If
        // that read reports the end of the frame, the frame counts as complete.
        if (stop.load())
            return failed(outcome, PageStatus::Stopped, SANE_STATUS_CANCELLED);
    }
}
