/*
 * Turns the two result enums into fixed texts for logs and tests. Neither switch has a default, so
 * a compiler that warns about unhandled enumerators can point at one added later without a name
 * here.
 */
#include "core/common/result.h"

const char *xxResultName(TxxResult r)
{
    switch (r) {
    case xxresOK:
        return "xxresOK";
    case xxresKO:
        return "xxresKO";
    case xxresERROR:
        return "xxresERROR";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "?";
}

const char *failureKindName(FailureKind kind)
{
    switch (kind) {
    case FailureKind::Cancelled:
        return "Cancelled";
    case FailureKind::Refused:
        return "Refused";
    case FailureKind::NotFound:
        return "NotFound";
    case FailureKind::Unsupported:
        return "Unsupported";
    case FailureKind::Damaged:
        return "Damaged";
    case FailureKind::TooLarge:
        return "TooLarge";
    case FailureKind::OutOfMemory:
        return "OutOfMemory";
    case FailureKind::AccessDenied:
        return "AccessDenied";
    case FailureKind::WriteFailed:
        return "WriteFailed";
    case FailureKind::DeviceError:
        return "DeviceError";
    case FailureKind::Unavailable:
        return "Unavailable";
    case FailureKind::Internal:
        return "Internal";
    }
    return "?";
}
