#pragma once

// Scanned pages made in code for the page-cleaning tests and benchmark: French text (or pictures,
// a signature, nothing) on a sheet turned by a known angle, with the scanner's dark borders, the
// paper's grain, dust, punched holes, show-through from the other side, and whole quarter turns.

#include "core/imaging/dib_graphic.h"

#include <QMargins>
#include <QRect>

namespace cleanuptest {

enum class Content {
    Text, // paragraphs of French text with a title and a rule
    TwoColumns, // two columns of text
    MostlyPicture, // a large picture with a title and a few lines of caption
    Photograph, // a full-page photograph-like picture, no text
    Blank, // paper only
    Signature, // a signature-like stroke, nothing else
    HandwrittenLine, // one short line of handwriting-like strokes
};

struct PageSpec {
    Content content = Content::Text;
    double angle = 0; // degrees the sheet is turned by, clockwise on the screen
    int dpi = 300; // the image is an A4 sheet at this resolution
    int quarterTurns = 0; // clockwise quarter turns of the whole scan, after the rest
    QMargins border; // dark scanner border on each side, in pixels of the image before the turns
    bool unevenBorder = false; // a border in shades (shadow) rather than flat
    bool grain = false; // noise of the paper
    bool dust = false; // dark specks
    bool holes = false; // punched holes on the left
    bool showThrough = false; // faint mirrored text of the other side
    TImageFormat format = ifTrueColor; // ifTrueColor, ifGray256 or ifBlackWhite
    unsigned seed = 1; // words, fonts and pictures
};

TDibGraphic makePage(const PageSpec &spec);

// Where the sheet lies in the image made for `spec` (before its quarter turns).
QRect sheetRect(const PageSpec &spec);

} // namespace cleanuptest
