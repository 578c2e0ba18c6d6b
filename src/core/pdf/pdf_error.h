#pragma once

#include <QString>

#include <stdexcept>

// Error raised by the PDF writer and reader. The text is the one the user finally sees in the
// detail of an error box, so it is kept as a QString beside the std::exception message.
class EPdfError : public std::runtime_error
{
public:
    explicit EPdfError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString &message() const noexcept { return m_message; }

private:
    QString m_message;
};
