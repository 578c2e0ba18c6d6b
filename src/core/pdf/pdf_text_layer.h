#pragma once

// The invisible text layer of a searchable page: recognised words drawn in text render mode 3
// (neither filled nor stroked) with a font whose glyphs are all empty, so the page looks like its
// image alone while viewers can search, select and copy the words.

#include "core/common/recognized_word.h"

#include <QByteArray>

namespace pdftext {

// Every glyph of the font is this wide, in thousandths of the font size, and 1000 high.
inline constexpr int kGlyphWidth = 500;

// Number of PDF objects the font takes (Type0 font, CID font, descriptor, font program, ToUnicode).
inline constexpr int kFontObjectCount = 5;

// The resource name pages use for the font.
inline constexpr char kFontResource[] = "/FTxt";

// A TrueType font program of 65535 glyphs without outlines, each kGlyphWidth wide, ascent 1000,
// descent 0. Glyph n stands for the UTF-16 code unit n (the font is used with CIDToGIDMap
// Identity). Built once.
const QByteArray &glyphlessFont();

// The ToUnicode CMap that maps each two-byte code to the same UTF-16 code unit.
const QByteArray &identityToUnicode();

// The two-byte codes of `text` as a PDF hex string: one code per UTF-16 unit; characters outside
// the basic plane and control characters become U+FFFD.
QByteArray hexCodes(const QString &text);

// The content-stream operators that place each word of `words` (boxes in pixels of an image of
// `pixelWidth` × `pixelHeight`) over a page of `pointWidth` × `pointHeight` points: the baseline
// on the box's bottom edge, the font size the box's height and a horizontal scaling that makes
// the word as wide as its box. Empty when no word has text and a box.
QByteArray content(const TRecognizedWords &words, int pixelWidth, int pixelHeight, int pointWidth, int pointHeight);

// Deflates `data` (zlib format) for a /FlateDecode stream.
QByteArray deflate(const QByteArray &data);

} // namespace pdftext
