#pragma once

// Keeps a top-level window's position, size and maximised state in the registry, as one string
// value "left*top*height*width*maximised" under a key of the current user.

#include "core/common/result.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>

class FormSizeKeeper
{
public:
    FormSizeKeeper(QWidget *form, const QString &section, const QString &valueName);

    // Reads the stored value and applies it (moved back onto the screen when needed); false
    // when nothing usable was stored.
    bool Restore();
    // Stores the window's current placement; a minimised window stores its normal placement.
    TxxResult Save();

    struct Placement {
        QRect geometry;     // left, top, width, height
        bool maximized = false;
    };
    static QString encode(const Placement &p);
    static std::optional<Placement> decode(const QString &value);

    QString section() const { return m_section; }
    QString valueName() const { return m_valueName; }

private:
    QPointer<QWidget> m_form;
    QString m_section;
    QString m_valueName;
};
