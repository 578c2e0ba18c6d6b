#pragma once

// Text recognition of a page image with the Tesseract engine, in French by default. The engine
// runs on the calling thread; a run reports its progress through a callback (or, without one,
// through a gauge of its own) and can be stopped from that callback.

#include "core/common/color.h"
#include "core/common/recognized_word.h"
#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"

#include <QString>
#include <QStringList>

#include <functional>

class ProgressGauge;

// The only engine: "Google Tesseract OCR".
inline constexpr int kOcrEngineTesseract = 1;

// A progress report of the engine: `progress` already mapped onto the run's range, `words` the
// words found so far. Setting `cancel` stops the recognition. Called on the thread of the run.
using TxxocrProgressEvent = std::function<void(bool &cancel, int progress, int words)>;

// Maps the engine's 0..100 progress onto a range of the gauge and hands it on.
struct TxxocrRefreshProgress {
    TxxocrProgressEvent OnProgress;
    ProgressGauge *Gauge = nullptr;
    int StartValue = 0;
    int EndValue = 100;
    // Set once a stop was asked; the engine stops at its next word.
    bool Cancel = false;

    // Ceiling of start + (end - start) * progress / 100.
    static int MapProgress(int progress, int start, int end);
    // The engine's progress handler: forwards the mapped value to the callback, or else to the
    // gauge ("Traitement en cours... Patience.").
    void Progress(int progress, int words);
};

// The folders of recognition data that come with the program, searched before the system's:
// the program's own folder, then the "tessdata" folder of its installed data (share/vellumio
// beside the installed bin folder, wherever the installed tree lies).
QStringList ProgramOcrDataFolders();

// Where the data of one language lie, as the engine must be given them.
struct OcrLanguageData {
    QString folder; // with a trailing "/"
    QString engineLanguage; // the file's base name ("fra")
};

// Where the engine data for `language` lie: the program's folders first (ProgramOcrDataFolders),
// then the system's data folder (TESSDATA_PREFIX when set, else the usual installation folders).
// The file name is compared without regard to case ("FRA" finds "fra.traineddata"). NotFound when
// no folder holds it, its detail the French reason (the file and the folders searched).
Result<OcrLanguageData> FindOcrLanguageData(const QString &language);

// What a recognition run gives: the text, and the words with their boxes when they were asked.
struct OcrText {
    QString text;
    TRecognizedWords words;
};

// Recognises the text of `image`. `start` and `end` (-1 for 0 and 100) are the range the
// progress is mapped onto. Without `progress`, a gauge with `busyColor` shows the run. The text
// comes back with CR LF between lines (empty for an empty image). The failures, each with the
// French reason as detail: Cancelled when stopped by the callback, Unsupported for an engine
// other than 1 ("Moteur OCR non supporté"), NotFound when the language data are missing,
// Unavailable when the engine does not start, Internal when it fails on the page. With
// `withWords`, the words with their boxes come from the same run.
Result<OcrText> RunOcr(const QString &documentName, const TDibGraphic &image, int engine, const QString &language,
    const TxxocrProgressEvent &progress, TColor busyColor, int start, int end, bool withWords = false);

// While an object of this class lives, engines started by RecognizeWords are kept for later
// calls (one for each call running at the same time); the last one to go ends them. Hold one over
// a batch of pages so that each page does not start an engine anew.
class TOcrEngineKeeper
{
public:
    TOcrEngineKeeper();
    ~TOcrEngineKeeper();
    TOcrEngineKeeper(const TOcrEngineKeeper &) = delete;
    TOcrEngineKeeper &operator=(const TOcrEngineKeeper &) = delete;
};

// Recognises the words of `image` with their boxes (in pixels of the image), on the calling
// thread. Calls on several threads at once each use an engine of their own (see TOcrEngineKeeper). `progress`
// (optional) gets the engine's 0..100 progress, and `cancelled` (optional) is asked as the engine goes: true stops it.
// Fails as RunOcr does (no words for an empty image).
Result<TRecognizedWords> RecognizeWords(const TDibGraphic &image, const QString &language,
    const std::function<void(int percent)> &progress = {}, const std::function<bool()> &cancelled = {});

// Describes the engine (its version and the versions of the image libraries) and proves that it
// starts with `language`; fails as RunOcr does.
Result<QString> GetOcrEngineInfo(int engine, const QString &language);
