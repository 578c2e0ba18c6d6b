#pragma once

// Result of nearly every operation; doubles as the severity of a log entry.
enum TxxResult : int {
    xxresOK = 0, // done
    xxresKO = 1, // not done, without an error (cancelled, refused, nothing to do)
    xxresERROR = 2, // failed; an error text is usually handed back beside it
};

// "xxresOK", "xxresKO" or "xxresERROR", for logs and test messages.
const char *xxResultName(TxxResult r);
