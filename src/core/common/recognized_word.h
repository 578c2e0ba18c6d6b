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

    bool operator==(const TRecognizedWord &) const = default;
};

using TRecognizedWords = QList<TRecognizedWord>;
