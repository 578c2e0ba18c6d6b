#pragma once

#include <QString>

#include <stdexcept>

// Error raised by the PDF writer and reader. The text is the one the user finally sees in the
// detail of an error box, so it is kept as a QString beside the std::exception message. The
// reader's own texts are in English (Reader); refusals written for the user are complete French
// sentences (ForUser).
class EPdfError : public std::runtime_error
{
public:
    enum Kind { Reader, ForUser };

    explicit EPdfError(const QString &message, Kind kind = Reader)
        : std::runtime_error(message.toStdString())
        , m_message(message)
        , m_kind(kind)
    {
    }
    const QString &message() const noexcept { return m_message; }
    Kind kind() const noexcept { return m_kind; }

    // The text for the user: French sentences as they are; a reader text behind a French
    // sentence that says what it means ("Parameter not found !" on a page: the file holds more
    // than scanned images).
    QString userMessage() const
    {
        if (m_kind == ForUser)
            return m_message;
        if (m_message == QLatin1String("Parameter not found !"))
            return QStringLiteral("Le document PDF n'a pas pu être lu : ce PDF ne contient pas que des images "
                                  "numérisées (%1)")
                .arg(m_message);
        return QStringLiteral("Le document PDF n'a pas pu être lu : %1").arg(m_message);
    }

private:
    QString m_message;
    Kind m_kind;
};
