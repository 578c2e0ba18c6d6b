#pragma once

#include <QString>

// Removes every "<...>" stretch (first "<" to the next ">" after it, again and again) and then
// decodes the common entities (&eacute; &agrave; &egrave; &ecirc; &ucirc; &euro; &ccedil; &nbsp;
// &amp; &apos;, in lower and upper case). An unclosed "<" keeps everything from it on.
QString HtmlToText(const QString &text);

// Field `field` (counted from 1) of `text` cut at `separator`; the last field runs to the end;
// empty when the text has fewer fields or `field` is below 1.
QString ExtractField(const QString &text, const QString &separator, int field);
