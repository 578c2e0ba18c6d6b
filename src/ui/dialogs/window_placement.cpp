/*
 * Converts a window's placement to its stored text and back. Reading tolerates damaged text:
 * unreadable numbers become -1 and clear `complete`, which hasWholeGeometry() checks before the
 * size.
 */
#include "ui/dialogs/window_placement.h"

#include <QStringList>

#include <optional>

namespace {

const QLatin1String kMaximizedOnly("-");
constexpr int kSmallestSide = 64;

// Gives no value both for a missing field and for one that is not a number, so an empty text
// yields four -1 values.
std::optional<int> numberAt(const QStringList &fields, qsizetype i)
{
    if (i >= fields.size())
        return std::nullopt;
    bool ok = false;
    const int v = fields.at(i).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

} // namespace

QString WindowPlacement::toText(Layout layout) const
{
    if (layout == Layout::Short) {
        if (maximized)
            return kMaximizedOnly;
        return QStringLiteral("%1*%2*%3*%4")
            .arg(geometry.left())
            .arg(geometry.top())
            .arg(geometry.height())
            .arg(geometry.width());
    }
    return QStringLiteral("%1*%2*%3*%4*%5")
        .arg(geometry.left())
        .arg(geometry.top())
        .arg(geometry.height())
        .arg(geometry.width())
        .arg(maximized ? 1 : 0);
}

WindowPlacement WindowPlacement::fromText(const QString &text)
{
    WindowPlacement p;
    p.geometry = QRect(-1, -1, -1, -1);
    if (text == kMaximizedOnly) {
        p.maximized = true;
        return p;
    }
    const QStringList fields = text.split(QLatin1Char('*'));
    const std::optional<int> left = numberAt(fields, 0);
    const std::optional<int> top = numberAt(fields, 1);
    const std::optional<int> height = numberAt(fields, 2);
    const std::optional<int> width = numberAt(fields, 3);
    const std::optional<int> state = numberAt(fields, 4);
    // The text holds height before width, but QRect takes width first: "10*20*300*400" gives a
    // rectangle 400 wide and 300 high.
    p.geometry = QRect(left.value_or(-1), top.value_or(-1), width.value_or(-1), height.value_or(-1));
    const bool hasState = fields.size() > 4;
    // A missing fifth field is accepted, an unreadable one is not: "10*20*300*400*x" keeps its
    // geometry but is not complete.
    p.complete = left && top && height && width && (!hasState || state);
    // Testing `complete` first ensures that `state` holds a number before it is read.
    p.maximized = p.complete && hasState && *state != 0;
    return p;
}

bool WindowPlacement::hasWholeGeometry() const
{
    return complete && geometry.width() >= kSmallestSide && geometry.height() >= kSmallestSide;
}
