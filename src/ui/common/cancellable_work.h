#pragma once

// A window that may be running background work (an edit, an export) which must be stopped
// before the program closes.
class CancellableWork
{
public:
    virtual ~CancellableWork() = default;
    // Asks the running work, if any, to stop and returns once it has ended and its result has
    // been applied (the page or file left as it was for a cancelled one). No effect when idle.
    virtual void cancelWorkAndWait() = 0;
};
