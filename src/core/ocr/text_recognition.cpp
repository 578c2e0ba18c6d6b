/*
 * Turns page images into text or boxed words with Tesseract. A recognition finds the language
 * data, starts an engine on them, converts and sets the page, runs with a monitor whose hooks
 * report progress and ask about stopping, then reads the results. RunOcr and GetOcrEngineInfo
 * start an engine of their own and end it on leaving, while RecognizeWords borrows one from a
 * process-wide pool guarded by a mutex. Living TOcrEngineKeeper objects decide whether that pool
 * keeps the engines it is given back. Failures come back as Outcome or Result values with a French
 * reason.
 */
#include "core/ocr/text_recognition.h"

#include "core/common/progress_gauge.h"
#include "install_layout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace {

const QString kUnsupportedEngine = QStringLiteral("Moteur OCR non supporté");
const QString kCancelled = QStringLiteral("Reconnaissance des caractères annulée");
const QString kNotAnalysed = QStringLiteral("Le moteur Tesseract n'a pas pu analyser l'image");
const QString kUnknownEngineError = QStringLiteral("Erreur inconnue du moteur OCR");

// What a recognition run comes to: stopped by the user, refused by the engine, or done.
Outcome recognitionOutcome(bool stopped, int recognized)
{
    // The stop is tested first: an interrupted run may also return an engine error, which would
    // otherwise be reported as a page that could not be analysed.
    if (stopped)
        return fail(FailureKind::Cancelled, kCancelled);
    if (recognized != 0)
        return fail(FailureKind::Internal, kNotAnalysed);
    return Done {};
}

QString programFolder()
{
    // applicationDirPath needs the application object. Without one, the link to the running
    // executable is resolved and its last part dropped: "/opt/app/bin/prog" gives "/opt/app/bin".
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

QStringList programDataFolders()
{
    const QString program = programFolder();
    // The macro is a string literal joined at compile time. cleanPath folds any ".." in it, so the
    // folder reads plainly when it is listed in an error.
    return { program, QDir::cleanPath(program + QStringLiteral("/" VL_DATA_DIR_FROM_BINDIR "/tessdata")) };
}

QStringList systemDataFolders()
{
    // Like the engine itself, a TESSDATA_PREFIX in the environment replaces the installed data.
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!prefix.isEmpty())
        return { prefix };
    QStringList folders;
    // The order matters: FindOcrLanguageData takes the first folder that holds the language.
    folders << QStringLiteral("/usr/share/tesseract-ocr/5/tessdata")
            << QStringLiteral("/usr/share/tesseract-ocr/4.00/tessdata") << QStringLiteral("/usr/share/tessdata")
            << QStringLiteral("/usr/local/share/tessdata");
    return folders;
}

// The engine's progress and stop hooks reach the run's mapper through this.
struct Monitor : tesseract::ETEXT_DESC {
    TxxocrRefreshProgress *mapper = nullptr;
    // The progress hook is not told the number of words, so the cancel hook leaves its latest
    // count here for it.
    int words = 0;
};

bool onEngineProgress(tesseract::ETEXT_DESC *desc, int, int, int, int)
{
    // The downcast holds because RunOcr hands Recognize a Monitor, the derived object itself.
    auto *monitor = static_cast<Monitor *>(desc);
    monitor->mapper->Progress(desc->progress, monitor->words);
    return true;
}

bool onEngineCancel(void *data, int words)
{
    // A void pointer is cast back without adjustment, so cancel_this must have been set from a
    // Monitor pointer, as RunOcr does.
    auto *monitor = static_cast<Monitor *>(data);
    monitor->words = words;
    // Read afresh at each call: the progress callback sets this flag through the reference that
    // Progress gives it.
    return monitor->mapper->Cancel;
}

// Grey or RGB bytes as the engine takes them; other formats are converted first.
QImage engineImage(const TDibGraphic &image)
{
    const QImage &pixels = image.image();
    // setPage counts one byte a pixel for Grayscale8 and three for any other format, so each case
    // must end in one of these two layouts. The first two cases pass the pixels on unconverted and
    // rely on the image already having such a layout.
    switch (image.ImageFormat()) {
    case ifGray256:
    case ifTrueColor:
        return pixels;
    case ifBlackWhite:
    case ifGray16:
        return pixels.convertToFormat(QImage::Format_Grayscale8);
    default:
        return pixels.convertToFormat(QImage::Format_RGB888);
    }
}

// The engine, started for `language` from the data it finds.
struct Engine {
    tesseract::TessBaseAPI api;
    bool started = false;
    ~Engine()
    {
        // Runs on early returns and exceptions too, so a started engine is ended however its owner
        // leaves.
        if (started)
            api.End();
    }
    Outcome start(const QString &language)
    {
        // Looking for the file first lets missing data fail as NotFound, apart from data that the
        // engine refuses, which fail as Unavailable.
        const Result<OcrLanguageData> data = FindOcrLanguageData(language);
        if (!data)
            return data.failure();
        return start(*data);
    }
    Outcome start(const OcrLanguageData &data)
    {
        // Init returns 0 on success. The LSTM recogniser is the one asked for, so data holding
        // just the older character patterns will not start.
        if (api.Init(QFile::encodeName(data.folder).constData(), data.engineLanguage.toUtf8().constData(),
                tesseract::OEM_LSTM_ONLY)
            != 0) {
            return fail(FailureKind::Unavailable,
                QStringLiteral("Le moteur Tesseract %1 n'a pas pu démarrer avec les données de langue « %2 » du "
                               "dossier « %3 »")
                    .arg(QString::fromLatin1(tesseract::TessBaseAPI::Version()), data.engineLanguage, data.folder));
        }
        started = true;
        return Done {};
    }
};

// Gives the engine the page, with its resolution when the image records a real one.
void setPage(Engine &ocr, const TDibGraphic &image, const QImage &pixels)
{
    const int bytesPerPixel = pixels.format() == QImage::Format_Grayscale8 ? 1 : 3;
    // A page may hold columns and blocks: the full layout analysis, as for a scan.
    ocr.api.SetPageSegMode(tesseract::PSM_AUTO);
    // The real row length is passed because QImage pads rows to four bytes: 101 RGB pixels take
    // 303 bytes in a row of 304. SetImage must come before SetSourceResolution, which applies to
    // the image already set. A page at 300 dpi passes its resolution on; one at 60 does not.
    ocr.api.SetImage(pixels.constBits(), pixels.width(), pixels.height(), bytesPerPixel, int(pixels.bytesPerLine()));
    // Files opened from disk say 96 dpi whatever they hold: the engine guesses better.
    if (image.XDotsPerInch() != TDibGraphic::DefaultDotsPerInch && image.XDotsPerInch() >= 70)
        ocr.api.SetSourceResolution(image.XDotsPerInch());
}

// The words of the last recognition with their boxes.
void readWords(Engine &ocr, TRecognizedWords &words)
{
    // The iterator belongs to the caller and points into the engine's current results, so the
    // words must be read before the engine is cleared or ended. It is null when there are no
    // results.
    std::unique_ptr<tesseract::ResultIterator> it(ocr.api.GetIterator());
    if (!it || it->Empty(tesseract::RIL_WORD))
        return;
    do {
        // The engine allocates this text with new[], hence the array form of the pointer.
        std::unique_ptr<char[]> utf8(it->GetUTF8Text(tesseract::RIL_WORD));
        TRecognizedWord word;
        word.text = utf8 ? QString::fromUtf8(utf8.get()).trimmed() : QString();
        // A word that is blank after trimming, or has no box, is left out. The continue jumps to
        // the loop condition, so Next still moves on.
        if (word.text.isEmpty()
            || !it->BoundingBox(tesseract::RIL_WORD, &word.left, &word.top, &word.right, &word.bottom))
            continue;
        words.append(word);
    } while (it->Next(tesseract::RIL_WORD));
}

// Started engines waiting for their next page, by language. Each run takes one (or starts one)
// and gives it back, so runs on several threads never share an engine.
class EnginePool
{
public:
    // Hands over an idle engine of the same language, or starts one. The caller owns it until
    // give; if it is dropped instead, it simply ends.
    Result<std::unique_ptr<Engine>> take(const OcrLanguageData &data)
    {
        {
            // The lock covers the search alone. Starting an engine loads its data, and other
            // threads need not wait for that.
            std::lock_guard lock(m_mutex);
            for (auto it = m_idle.begin(); it != m_idle.end(); ++it) {
                if (it->first == data.engineLanguage) {
                    // Moved out before the erase, which would otherwise destroy the engine with
                    // its entry.
                    std::unique_ptr<Engine> engine = std::move(it->second);
                    m_idle.erase(it);
                    return engine;
                }
            }
        }
        auto engine = std::make_unique<Engine>();
        if (Outcome started = engine->start(data); !started)
            return started.failure();
        return engine;
    }
    // `language` must be the engineLanguage that take compares, not the caller's spelling: "FRA"
    // and "fra" both resolve to the file's own name and so share engines.
    void give(const QString &language, std::unique_ptr<Engine> engine)
    {
        // Drops the page and its results, so an idle engine holds no image and the next run starts
        // without them.
        engine->api.Clear();
        std::lock_guard lock(m_mutex);
        // With no keeper alive the engine is not stored, and it ends with the parameter that owns
        // it.
        if (m_keepers > 0)
            m_idle.emplace_back(language, std::move(engine));
    }
    void keep()
    {
        std::lock_guard lock(m_mutex);
        ++m_keepers;
    }
    void release()
    {
        // The idle engines are swapped into this list, declared outside the locked block, so they
        // end after the mutex is released.
        std::vector<std::pair<QString, std::unique_ptr<Engine>>> ending;
        {
            std::lock_guard lock(m_mutex);
            if (--m_keepers == 0)
                ending.swap(m_idle);
        }
    }

private:
    std::mutex m_mutex;
    // Number of living TOcrEngineKeeper objects; engines are stored while it is above zero.
    // Guarded by m_mutex, like m_idle.
    int m_keepers = 0;
    // A language may appear more than once: three simultaneous runs in "fra" can leave three
    // entries.
    std::vector<std::pair<QString, std::unique_ptr<Engine>>> m_idle;
};

EnginePool &enginePool()
{
    // Built on first use, which C++ makes thread-safe even when several threads arrive together.
    static EnginePool pool;
    return pool;
}

} // namespace

TOcrEngineKeeper::TOcrEngineKeeper()
{
    enginePool().keep();
}

TOcrEngineKeeper::~TOcrEngineKeeper()
{
    enginePool().release();
}

namespace {

// Progress and stop hooks of RecognizeWords.
struct WordMonitor : tesseract::ETEXT_DESC {
    // These point at the caller's functions, which outlive the Recognize call. Either function may
    // be empty, so the hooks test it before calling.
    const std::function<void(int)> *progress = nullptr;
    const std::function<bool()> *cancelled = nullptr;
    bool stopped = false;
};

bool onWordProgress(tesseract::ETEXT_DESC *desc, int, int, int, int)
{
    auto *monitor = static_cast<WordMonitor *>(desc);
    if (*monitor->progress)
        (*monitor->progress)(desc->progress);
    return true;
}

bool onWordCancel(void *data, int)
{
    auto *monitor = static_cast<WordMonitor *>(data);
    // Once the answer is true it is kept: the caller is not asked again, and RecognizeWords later
    // reads `stopped` to tell a cancelled run from a failed one.
    if (!monitor->stopped && *monitor->cancelled && (*monitor->cancelled)())
        monitor->stopped = true;
    return monitor->stopped;
}

// Takes ownership of a string allocated by Leptonica, which must go back through lept_free rather
// than delete. Null gives an empty text.
QString takeLeptonicaText(char *text)
{
    const QString result = text ? QString::fromUtf8(text).trimmed() : QString();
    if (text)
        lept_free(text);
    return result;
}

} // namespace

QStringList ProgramOcrDataFolders()
{
    return programDataFolders();
}

int TxxocrRefreshProgress::MapProgress(int progress, int start, int end)
{
    // Floating point keeps the fraction for the ceiling: 33 on the range 10 to 60 is 26.5, giving
    // 27. The result is not clamped, so `progress` is expected within 0 to 100.
    return int(std::ceil(double(start) + double(end - start) * double(progress) / 100.0));
}

void TxxocrRefreshProgress::Progress(int progress, int words)
{
    // A callback takes precedence over the gauge, and with neither the report is dropped. The
    // callback receives Cancel itself, which the cancel hook reads afterwards.
    const int value = MapProgress(progress, StartValue, EndValue);
    if (OnProgress)
        OnProgress(Cancel, value, words);
    else if (Gauge)
        Gauge->Update(
            QStringLiteral("-"), QStringLiteral("Traitement en cours... Patience."), QString(), qint16(value));
}

Result<OcrLanguageData> FindOcrLanguageData(const QString &language)
{
    const QString wanted = language + QStringLiteral(".traineddata");
    QStringList searched;
    QStringList folders = programDataFolders();
    folders += systemDataFolders();
    for (const QString &candidate : folders) {
        const QDir dir(candidate);
        searched << QDir::toNativeSeparators(dir.absolutePath());
        // Folders are listed rather than probed for one name, since a direct test for
        // "FRA.traineddata" would miss "fra.traineddata" where case counts. A folder that does not
        // exist lists nothing and the search goes on.
        const QStringList files = dir.entryList({ QStringLiteral("*.traineddata") }, QDir::Files | QDir::Readable);
        for (const QString &file : files) {
            if (file.compare(wanted, Qt::CaseInsensitive) == 0) {
                // The name is taken from the file found, not from the request, because the engine
                // rebuilds the file name from it.
                return OcrLanguageData { dir.absolutePath() + QLatin1Char('/'), QFileInfo(file).completeBaseName() };
            }
        }
    }
    // The values go in through a single arg call, so a "%1" inside a folder name is not taken for
    // a placeholder.
    return fail(FailureKind::NotFound,
        QStringLiteral("Données de langue « %1 » introuvables pour le moteur Tesseract %2 (fichier « %3 » cherché "
                       "dans : %4)")
            .arg(language, QString::fromLatin1(tesseract::TessBaseAPI::Version()), wanted.toLower(),
                searched.join(QStringLiteral(", "))));
}

Result<OcrText> RunOcr(const QString &documentName, const TDibGraphic &image, int engine, const QString &language,
    const TxxocrProgressEvent &progress, TColor busyColor, int start, int end, bool withWords)
{
    if (engine != kOcrEngineTesseract)
        return fail(FailureKind::Unsupported, kUnsupportedEngine);
    // Created even when a callback is given, but then never shown. It is declared before the
    // mapper that points to it and so outlives it.
    std::unique_ptr<ProgressGauge> gauge = createProgressGauge();
    gauge->SetBusyColor(busyColor);
    TxxocrRefreshProgress mapper;
    mapper.OnProgress = progress;
    mapper.Gauge = gauge.get();
    mapper.StartValue = start == -1 ? 0 : start;
    mapper.EndValue = end == -1 ? 100 : end;
    if (!progress) {
        gauge->Show(QStringLiteral("Reconnaître les caractères du document %1").arg(documentName), true);
        gauge->Update(QStringLiteral("-"), QStringLiteral("Initialisation de la procédure"), QString(),
            qint16(mapper.StartValue));
    }
    // Wrapped in a lambda so that every return and caught exception comes back to the code below
    // that closes the gauge.
    const auto recognise = [&]() -> Result<OcrText> {
        try {
            Engine ocr;
            // The engine starts before the image is tested, so missing language data fail even for
            // an empty image. RecognizeWords tests in the other order.
            if (Outcome started = ocr.start(language); !started)
                return started.failure();
            if (image.image().isNull())
                return OcrText();
            const QImage pixels = engineImage(image);
            setPage(ocr, image, pixels);
            Monitor monitor;
            monitor.mapper = &mapper;
            monitor.progress_callback2 = &onEngineProgress;
            monitor.cancel = &onEngineCancel;
            monitor.cancel_this = &monitor;
            const int recognized = ocr.api.Recognize(&monitor);
            if (Outcome outcome = recognitionOutcome(mapper.Cancel, recognized); !outcome)
                return outcome.failure();
            std::unique_ptr<char[]> utf8(ocr.api.GetUTF8Text());
            OcrText result;
            result.text = utf8 ? QString::fromUtf8(utf8.get()) : QString();
            // The engine ends lines with a lone LF.
            result.text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
            if (withWords)
                readWords(ocr, result.words);
            return result;
        } catch (const std::exception &e) {
            return fail(FailureKind::Internal, QString::fromLocal8Bit(e.what()));
        } catch (...) {
            return fail(FailureKind::Internal, kUnknownEngineError);
        }
    };
    Result<OcrText> result = recognise();
    // Failed and cancelled runs pass here too, so a gauge that was shown is closed in each case.
    if (!progress) {
        gauge->Update(
            QStringLiteral("-"), QStringLiteral("Reconnaissance terminée."), QString(), qint16(mapper.EndValue));
        gauge->Close();
    }
    return result;
}

Result<TRecognizedWords> RecognizeWords(const TDibGraphic &image, const QString &language,
    const std::function<void(int)> &progress, const std::function<bool()> &cancelled)
{
    // Answers before any search for data: an empty image gives no words even when the language is
    // unknown.
    if (image.image().isNull())
        return TRecognizedWords();
    try {
        const Result<OcrLanguageData> data = FindOcrLanguageData(language);
        if (!data)
            return data.failure();
        Result<std::unique_ptr<Engine>> taken = enginePool().take(*data);
        if (!taken)
            return taken.failure();
        std::unique_ptr<Engine> ocr = std::move(taken).value();
        const QImage pixels = engineImage(image);
        setPage(*ocr, image, pixels);
        WordMonitor monitor;
        monitor.progress = &progress;
        monitor.cancelled = &cancelled;
        monitor.progress_callback2 = &onWordProgress;
        monitor.cancel = &onWordCancel;
        monitor.cancel_this = &monitor;
        const int recognized = ocr->api.Recognize(&monitor);
        const Outcome outcome = recognitionOutcome(monitor.stopped, recognized);
        TRecognizedWords words;
        // Reading comes before give, which clears the engine's results.
        if (outcome)
            readWords(*ocr, words);
        // A cancelled or failed run gives its engine back as well, since Clear drops what it left.
        // After an exception the engine is not given back but ends with its pointer.
        enginePool().give(data->engineLanguage, std::move(ocr));
        if (!outcome)
            return outcome.failure();
        return words;
    } catch (const std::exception &e) {
        return fail(FailureKind::Internal, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return fail(FailureKind::Internal, kUnknownEngineError);
    }
}

Result<QString> GetOcrEngineInfo(int engine, const QString &language)
{
    if (engine != kOcrEngineTesseract)
        return fail(FailureKind::Unsupported, kUnsupportedEngine);
    try {
        QString description
            = QStringLiteral("%1 (%2) version %3\n%4\n%5)")
                  .arg(QStringLiteral("Google Tesseract OCR"), QStringLiteral("API C++ tesseract::TessBaseAPI"),
                      QString::fromLatin1(tesseract::TessBaseAPI::Version()), takeLeptonicaText(getImagelibVersions()),
                      takeLeptonicaText(getLeptonicaVersion()));
        // Started just to prove that it can be: the description is returned if this succeeds, and
        // the engine ends on return.
        Engine ocr;
        if (Outcome started = ocr.start(language); !started)
            return started.failure();
        return description;
    } catch (const std::exception &e) {
        return fail(FailureKind::Internal, QString::fromLocal8Bit(e.what()));
    }
}
