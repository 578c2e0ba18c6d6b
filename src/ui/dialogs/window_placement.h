#pragma once

#include <QRect>
#include <QString>

// Where a window stands between runs: its normal geometry and whether it is maximised, and the text
// it is stored as. The text has two layouts, both read by fromText:
//  - short: "-" for a maximised window (whose geometry is then not kept), else
//    "left*top*height*width";
//  - with the state: "left*top*height*width*maximised", the normal geometry and 0 or 1.
struct WindowPlacement {
    enum class Layout { Short, WithState };

    // The normal (not maximised) geometry. A field the text lacked or held no number for reads -1.
    QRect geometry;
    bool maximized = false;
    // The text gave the four numbers of the geometry (and a number for the state when it had one).
    // The state of a text that is not complete is not taken: maximized is then false, except for
    // the short layout's "-", which holds nothing but the state.
    bool complete = false;

    QString toText(Layout layout) const;
    static WindowPlacement fromText(const QString &text);

    // Only the state was stored: the short layout's "-".
    bool stateOnly() const { return maximized && !complete; }
    // A complete geometry of at least 64 pixels each way, worth applying as a whole.
    bool hasWholeGeometry() const;

    bool operator==(const WindowPlacement &) const = default;
};
