#pragma once

// Finding whether a page's text is turned by a quarter, a half or three quarters of a turn, with
// the engine's orientation and script detection (the "osd" data, found where the recognition
// data is: FindOcrLanguageData), and turning it upright. Pages without text are left as they are.
//
// The engine runs on the calling thread. Its OpenMP threads are bounded by the thread limit the
// program starts with (RestartWithEngineThreadLimit).

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"
#include "core/imaging/image_progress.h"

#include <memory>
#include <mutex>

struct TPageOrientation {
    int quarterTurns = 0; // clockwise quarter turns that make the page upright (0..3)
    double confidence = 0; // the engine's: 15 and more is sure; 0 without text
    bool found = false; // text was found and its orientation is clear
};

// One engine kept for several pages (starting one takes a good part of a second). Calls from
// several threads take turns.
class TOrientationDetector
{
public:
    TOrientationDetector();
    ~TOrientationDetector();
    TOrientationDetector(const TOrientationDetector &) = delete;
    TOrientationDetector &operator=(const TOrientationDetector &) = delete;

    // The orientation of `page`. Unavailable (with the reason) when the engine or its data is
    // missing; Cancelled when `progress` stops it before or after the engine's run (the run
    // itself cannot be stopped; it takes a fraction of a second).
    Result<TPageOrientation> detect(const TDibGraphic &page, const TImageProgress &progress = {});

private:
    struct Engine;
    std::mutex m_mutex;
    std::unique_ptr<Engine> m_engine;
};

// Finds the orientation of `source` and writes it upright into `dest` (another object): turned by
// whole quarter turns, exactly; copied unchanged when it is upright or has no clear text.
Result<TPageOrientation> UprightPage(
    TOrientationDetector &detector, const TDibGraphic &source, TDibGraphic &dest, const TImageProgress &progress = {});
