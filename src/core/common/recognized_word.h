#pragma once

#include <QList>
#include <QRect>
#include <QString>

// A word found by text recognition: its text and the box it covers on the page image, in pixels
// (left, top, right and bottom edges, the right and bottom ones excluded).
struct TRecognizedWord {
    QString text;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    // Written out: the PDF code that includes this header is also compiled as C++17.
    bool operator==(const TRecognizedWord &other) const
    {
        return text == other.text && left == other.left && top == other.top && right == other.right
            && bottom == other.bottom;
    }
    bool operator!=(const TRecognizedWord &other) const { return !(*this == other); }
};

using TRecognizedWords = QList<TRecognizedWord>;
