/*
 * Builds TPdfValue trees from tokens by recursive descent. parseFrom() does the work on a token
 * already taken and calls itself for array items and dictionary values, while parseValue() and
 * parseIndirectObject() start it at depth 0. The tokenizer's position is the shared state:
 * lookahead that does not fit is undone with setPos(), so a caller can go on reading right after
 * the value.
 */
#include "core/pdf/pdf_object.h"

#include "core/pdf/pdf_error.h"

#include <limits>

namespace {

// The outermost value has depth 0, so depth 64 is still accepted and 65 is an error. This bounds
// the recursion, and with it the stack, whatever the input holds.
constexpr int kMaxNesting = 64;

[[noreturn]] void syntaxError(qsizetype offset)
{
    throw EPdfError(QStringLiteral("Invalid PDF stream: syntax error at offset %1 !").arg(offset));
}

// The upper bound makes the later casts to int exact; "1.0" fails because it is written with a
// point.
bool isObjectNumber(const TPdfToken &t)
{
    return t.kind == TPdfToken::Number && t.integer && t.number >= 0 && t.number <= std::numeric_limits<int>::max();
}

TPdfValue parseFrom(TPdfTokenizer &tokens, const TPdfToken &first, int depth);

TPdfValue parseNext(TPdfTokenizer &tokens, int depth)
{
    return parseFrom(tokens, tokens.next(), depth);
}

TPdfValue parseFrom(TPdfTokenizer &tokens, const TPdfToken &t, int depth)
{
    if (depth > kMaxNesting)
        syntaxError(t.start);
    TPdfValue v;
    switch (t.kind) {
    case TPdfToken::Number: {
        v.type = TPdfValue::Number;
        v.number = t.number;
        v.integer = t.integer;
        if (!isObjectNumber(t))
            return v;
        // "n g R" is a reference; anything else leaves the tokens after n where they were.
        const qsizetype after = tokens.pos();
        const TPdfToken g = tokens.next();
        if (isObjectNumber(g) && g.number <= 65535) {
            const TPdfToken r = tokens.next();
            if (r.isKeyword("R")) {
                v.type = TPdfValue::Reference;
                v.objectNumber = int(t.number);
                v.generation = int(g.number);
                return v;
            }
        }
        tokens.setPos(after);
        return v;
    }
    case TPdfToken::Name:
        v.type = TPdfValue::Name;
        v.text = t.text;
        return v;
    case TPdfToken::String:
    case TPdfToken::HexString:
        v.type = TPdfValue::String;
        v.text = t.text;
        return v;
    case TPdfToken::Keyword:
        if (t.text == "true" || t.text == "false") {
            v.type = TPdfValue::Boolean;
            v.number = t.text == "true" ? 1 : 0;
        } else if (t.text == "null") {
            v.type = TPdfValue::Null;
        } else {
            // Unknown words are kept, not refused; judging them is left to the caller.
            v.type = TPdfValue::Keyword;
            v.text = t.text;
        }
        return v;
    case TPdfToken::ArrayOpen:
        v.type = TPdfValue::Array;
        for (;;) {
            const TPdfToken n = tokens.next();
            if (n.kind == TPdfToken::ArrayClose)
                return v;
            // Without this test an unclosed array would fail only later, in the default case of
            // the nested call.
            if (n.kind == TPdfToken::End)
                syntaxError(n.start);
            v.items.push_back(parseFrom(tokens, n, depth + 1));
        }
    case TPdfToken::DictOpen:
        v.type = TPdfValue::Dictionary;
        for (;;) {
            const TPdfToken key = tokens.next();
            if (key.kind == TPdfToken::DictClose)
                return v;
            if (key.kind != TPdfToken::Name)
                syntaxError(key.start);
            const TPdfToken value = tokens.next();
            // Catches a key without a value: "<< /A >>" is reported at the offset of ">>".
            if (value.kind == TPdfToken::DictClose || value.kind == TPdfToken::End)
                syntaxError(value.start);
            // Repeated keys are all stored; find() returns the first. An entry whose value is null
            // is stored too, so find() gives a pointer to a Null value, not nullptr.
            v.entries.emplace_back(key.text, parseFrom(tokens, value, depth + 1));
        }
    default:
        syntaxError(t.start);
    }
}

} // namespace

const TPdfValue *TPdfValue::find(QByteArrayView key) const
{
    if (type != Dictionary)
        return nullptr;
    for (const auto &[k, v] : entries) {
        if (k == key)
            return &v;
    }
    return nullptr;
}

namespace pdfsyntax {

TPdfValue parseValue(TPdfTokenizer &tokens)
{
    return parseNext(tokens, 0);
}

TPdfValue parseIndirectObject(TPdfTokenizer &tokens, int number, qsizetype *streamData)
{
    const TPdfToken n = tokens.next();
    const TPdfToken g = tokens.next();
    const TPdfToken obj = tokens.next();
    // The number must match the one asked for, which exposes a wrong offset; the generation only
    // has to be a valid number.
    if (!isObjectNumber(n) || int(n.number) != number || !isObjectNumber(g) || !obj.isKeyword("obj"))
        throw EPdfError(QStringLiteral("Invalid PDF stream: object offset %1 not valid !").arg(number));
    TPdfValue value = parseNext(tokens, 0);
    if (streamData) {
        *streamData = -1;
        const qsizetype after = tokens.pos();
        const TPdfToken s = tokens.next();
        if (value.isDictionary() && s.isKeyword("stream")) {
            const QByteArrayView text = tokens.text();
            qsizetype p = s.end;
            // Skips CR LF, a lone LF or a lone CR, and no more than one line end, since the next
            // byte already belongs to the data. If "stream" ends at 100 and CR LF follows, the
            // data starts at 102.
            if (p < text.size() && text[p] == '\r')
                ++p;
            if (p < text.size() && text[p] == '\n')
                ++p;
            *streamData = p;
        } else {
            // Not a stream: the token after the value is given back.
            tokens.setPos(after);
        }
    }
    return value;
}

} // namespace pdfsyntax
