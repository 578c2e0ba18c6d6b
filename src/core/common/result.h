#pragma once

// What an operation of the core reports to its caller. `Result<T>` holds either the value made or a
// `Failure`: a kind the caller can branch on and a detail for the message (a position, a reader's
// own text, a system error). The core never words the message for the user: the user interface
// turns a failure into its French sentence.

#include <QString>

#include <optional>
#include <utility>
#include <variant>

// Result of the older operations that hand an error text back beside it; doubles as the severity of a
// log entry.
enum TxxResult : int {
    xxresOK = 0, // done
    xxresKO = 1, // not done, without an error (cancelled, refused, nothing to do)
    xxresERROR = 2, // failed; an error text is usually handed back beside it
};

// "xxresOK", "xxresKO" or "xxresERROR", for logs and test messages.
const char *xxResultName(TxxResult r);

// Why an operation did not give its result.
enum class FailureKind {
    Cancelled, // stopped by the user (or by the caller's progress callback); nothing is wrong
    Refused, // not done, without an error: nothing to do, or the user said no
    NotFound, // the file, page, device or entry is not there
    Unsupported, // a format, a variant of one or an option this program does not handle
    Damaged, // the input is malformed or truncated
    TooLarge, // over a limit that protects the program (pixels, file size, pages)
    OutOfMemory, // the memory for the result could not be had
    AccessDenied, // the system refused access (permissions, a locked file)
    WriteFailed, // writing did not complete (disk full, device gone); nothing half-written kept
    DeviceError, // the scanner or its driver failed
    Unavailable, // a needed part is missing or not working (library, engine, server, network)
    Internal, // anything else
};

// "Cancelled", "NotFound"…, for logs and test messages.
const char *failureKindName(FailureKind kind);

struct Failure {
    FailureKind kind = FailureKind::Internal;
    QString detail; // not worded for the user; may be empty

    // Cancelled and Refused are not errors: the caller shows nothing for them.
    bool isError() const { return kind != FailureKind::Cancelled && kind != FailureKind::Refused; }
    // The older convention: xxresKO for a non-error, xxresERROR otherwise.
    TxxResult legacyResult() const { return isError() ? xxresERROR : xxresKO; }
};

inline Failure fail(FailureKind kind, QString detail = {})
{
    return Failure { kind, std::move(detail) };
}

template <typename T> class [[nodiscard]] Result
{
public:
    Result(T value)
        : m_state(std::move(value))
    {
    }
    Result(Failure failure)
        : m_state(std::move(failure))
    {
    }

    bool ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return ok(); }

    // The value; only when ok().
    T &value() & { return std::get<0>(m_state); }
    const T &value() const & { return std::get<0>(m_state); }
    T &&value() && { return std::get<0>(std::move(m_state)); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }

    // The failure; only when !ok().
    const Failure &failure() const { return std::get<1>(m_state); }
    FailureKind kind() const { return failure().kind; }
    const QString &detail() const { return failure().detail; }
    bool cancelled() const { return !ok() && failure().kind == FailureKind::Cancelled; }

    // The older convention, for callers not yet moved to Result.
    TxxResult legacyResult() const { return ok() ? xxresOK : failure().legacyResult(); }

private:
    std::variant<T, Failure> m_state;
};

// Success without a value.
struct Done {
};

template <> class [[nodiscard]] Result<void>
{
public:
    Result() = default;
    Result(Done) { }
    Result(Failure failure)
        : m_failure(std::move(failure))
    {
    }

    bool ok() const { return !m_failure.has_value(); }
    explicit operator bool() const { return ok(); }

    const Failure &failure() const { return *m_failure; }
    FailureKind kind() const { return m_failure->kind; }
    const QString &detail() const { return m_failure->detail; }
    bool cancelled() const { return m_failure && m_failure->kind == FailureKind::Cancelled; }

    TxxResult legacyResult() const { return ok() ? xxresOK : m_failure->legacyResult(); }

private:
    std::optional<Failure> m_failure;
};

// The outcome of an operation that makes no value.
using Outcome = Result<void>;
