#pragma once

// The kind of a message or task dialog: its icon, default title and buttons. The values are the
// numbers the dialogs have always been told, so logs and stored scripts read the same.
enum TaskMessageKind : int {
    tmkInformation = 0,
    tmkWarning = 1,
    tmkError = 2,
    tmkRetry = 3, // Retry / Cancel
    tmkQuestion = 4, // Yes / No
    tmkShield = 6,
};
