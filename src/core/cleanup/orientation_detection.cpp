#include "core/cleanup/orientation_detection.h"

#include "core/cleanup/grey_raster.h"
#include "core/imaging/image_transforms.h"
#include "core/ocr/text_recognition.h"

#include <QFile>
#include <QProcess>

#include <tesseract/baseapi.h>

#include <exception>

namespace {

// The engine reads characters best near 300 dpi; larger pages are reduced to it.
constexpr double kEngineDpi = 300;
// Under this the engine's answer is a guess (a page of pictures, a few letters).
constexpr float kMinConfidence = 2.0f;

} // namespace

struct TOrientationDetector::Engine {
    tesseract::TessBaseAPI api;
    bool started = false;
    QString failure;

    ~Engine()
    {
        if (started)
            api.End();
    }
};

TOrientationDetector::TOrientationDetector() = default;
TOrientationDetector::~TOrientationDetector() = default;

Result<TPageOrientation> TOrientationDetector::detect(const TDibGraphic &page, const TImageProgress &progress)
{
    if (page.isNull())
        return fail(FailureKind::Refused, QStringLiteral("empty page"));
    ProgressTicker ticker(progress);
    if (!ticker.report(0))
        return fail(FailureKind::Cancelled);
    std::lock_guard lock(m_mutex);
    try {
        if (!m_engine) {
            auto engine = std::make_unique<Engine>();
            const Result<OcrLanguageData> data = FindOcrLanguageData(QStringLiteral("osd"));
            if (!data)
                return fail(FailureKind::Unavailable, data.detail());
            // The orientation data is of the engine's first generation.
            if (engine->api.Init(QFile::encodeName(data->folder).constData(), data->engineLanguage.toUtf8().constData(),
                    tesseract::OEM_TESSERACT_ONLY)
                != 0)
                return fail(
                    FailureKind::Unavailable, QStringLiteral("the engine did not start with %1").arg(data->folder));
            engine->api.SetPageSegMode(tesseract::PSM_OSD_ONLY);
            // "Too few characters" and the like are answers here, not news for the terminal.
            engine->api.SetVariable("debug_file", QProcess::nullDevice().toLocal8Bit().constData());
            engine->started = true;
            m_engine = std::move(engine);
        }
        if (!ticker.report(10))
            return fail(FailureKind::Cancelled);

        // Grey pixels near 300 dpi.
        const int factor = reductionFor(page, kEngineDpi);
        const TGreyRaster grey = reduceToGrey(page, factor, &ticker, 10, 30);
        if (ticker.cancelled())
            return fail(FailureKind::Cancelled);
        m_engine->api.SetImage(grey.pixels.data(), grey.width, grey.height, 1, grey.width);
        m_engine->api.SetSourceResolution(int(effectivePageDpi(page) / factor + 0.5));
        int degrees = 0;
        float confidence = 0;
        const char *script = nullptr;
        float scriptConfidence = 0;
        const bool detected = m_engine->api.DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence);
        m_engine->api.Clear();
        if (!ticker.report(100))
            return fail(FailureKind::Cancelled);
        TPageOrientation orientation;
        if (!detected)
            return orientation; // too few characters to tell
        orientation.confidence = confidence;
        // The engine gives the clockwise turn the page has had; it is undone by the same turn
        // counter-clockwise.
        const int turned = ((degrees / 90) % 4 + 4) % 4;
        orientation.found = confidence >= kMinConfidence;
        orientation.quarterTurns = orientation.found ? (4 - turned) % 4 : 0;
        return orientation;
    } catch (const std::exception &e) {
        return fail(FailureKind::Internal, QString::fromLocal8Bit(e.what()));
    }
}

Result<TPageOrientation> UprightPage(
    TOrientationDetector &detector, const TDibGraphic &source, TDibGraphic &dest, const TImageProgress &progress)
{
    const auto detectProgress = [&](int p) { return !progress || progress(p * 70 / 100); };
    Result<TPageOrientation> orientation = detector.detect(source, detectProgress);
    if (!orientation)
        return orientation;
    const auto turnProgress = [&](int p) { return !progress || progress(70 + p * 30 / 100); };
    Outcome turned;
    switch (orientation->quarterTurns) {
    case 1:
        turned = RotateImage(source, dest, 90, turnProgress);
        break;
    case 3:
        turned = RotateImage(source, dest, 270, turnProgress);
        break;
    case 2: {
        TDibGraphic mirrored;
        turned = MirrorImage(source, mirrored, true, {});
        if (turned)
            turned = MirrorImage(mirrored, dest, false, turnProgress);
        break;
    }
    default:
        dest.assignDeepCopy(source);
        if (dest.isNull())
            return fail(FailureKind::TooLarge, QStringLiteral("out of memory"));
        if (!turnProgress(100))
            return fail(FailureKind::Cancelled);
        break;
    }
    if (turned.cancelled())
        return fail(FailureKind::Cancelled);
    // As the other cleaning steps, a failed turn is reported as the memory it lacked.
    if (!turned)
        return fail(FailureKind::TooLarge, turned.detail());
    return orientation;
}
