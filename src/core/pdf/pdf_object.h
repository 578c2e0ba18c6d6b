#pragma once

#include "core/pdf/pdf_tokenizer.h"

#include <QByteArray>
#include <QByteArrayView>

#include <utility>
#include <vector>

// One PDF value as written in a file: null, boolean, number, name, string, array, dictionary,
// indirect reference, or a bare keyword (what an object body holds around "obj" and "stream").
struct TPdfValue {
    enum Type { Null, Boolean, Number, Name, String, Array, Dictionary, Reference, Keyword };
    Type type = Null;
    double number = 0; // Number; Boolean: 1 or 0
    bool integer = false; // Number without a point
    QByteArray text; // Name (without "/"), String bytes, Keyword
    int objectNumber = 0; // Reference
    int generation = 0; // Reference
    std::vector<TPdfValue> items; // Array
    std::vector<std::pair<QByteArray, TPdfValue>> entries; // Dictionary, in file order

    bool isName(QByteArrayView name) const { return type == Name && text == name; }
    bool isDictionary() const { return type == Dictionary; }
    bool isArray() const { return type == Array; }
    bool isReference() const { return type == Reference; }
    bool isInteger() const { return type == Number && integer; }

    // The entry `key` (without "/") of a dictionary, or nullptr.
    const TPdfValue *find(QByteArrayView key) const;
    bool contains(QByteArrayView key) const { return find(key) != nullptr; }
};

namespace pdfsyntax {

// Parses one value starting at the tokenizer's position ("1 0 R" is one reference). Throws
// EPdfError on a syntax error or on arrays and dictionaries nested deeper than 64 levels.
TPdfValue parseValue(TPdfTokenizer &tokens);

// Parses "n g obj" followed by a value, checking that n is `number`. `streamData` gets the offset
// (in the tokenizer's text) of the first byte after "stream" and its line end, or -1 when the
// object is not a stream. Throws EPdfError.
TPdfValue parseIndirectObject(TPdfTokenizer &tokens, int number, qsizetype *streamData);

} // namespace pdfsyntax
