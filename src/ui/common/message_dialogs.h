#pragma once

// Task-dialog helpers: every message and question of the program goes through them, and they go
// through the replaceable TxxPrompts (ui/common/prompts.h).

#include "ui/common/prompts.h"

class AppEnvironment;

#include <QString>
#include <QStringList>

// Results of the dialogs, as the helpers return them.
constexpr int xxIdOk = 1;
constexpr int xxIdCancel = 2;
constexpr int xxIdRetry = 4;
constexpr int xxIdYes = 6;
constexpr int xxIdNo = 7;

// The content as shown: a final "." is added unless it ends with "!", ".", ":" or "?".
// An empty content stays empty.
QString FormatTaskContent(const QString &content);

// The request of the core task dialog for a message kind (information, warning, error, retry,
// question, shield; others as information): icon, default title, buttons, default
// button, content punctuation and, on old systems, the simple HTML form of the content.
TxxTaskRequest MakeTaskRequest(TaskMessageKind kind, const QString &instruction, const QString &content,
    const QString &detail, bool defaultNo = false);

// The core task dialog for any kind; returns the button pressed (xxIdOk, xxIdRetry, ...).
int ShowTaskDialog(TaskMessageKind kind, const QString &instruction, const QString &content, const QString &detail,
    bool defaultNo = false);

// Information, warning or error.
void ShowTaskMessage(
    TaskMessageKind kind, const QString &instruction, const QString &content, const QString &detail = QString());

// Yes / No question; 6 for Yes, 7 for No. `defaultNo` makes No the default button.
int AskYesNo(const QString &instruction, const QString &content, const QString &detail, bool defaultNo);

// As AskYesNo with a verification check box; its final state is written back to `checkState`.
int AskYesNoWithCheck(const QString &instruction, const QString &content, const QString &detail, bool &checkState,
    const QString &checkText, bool defaultNo);

// A list of choices as radio buttons (with OK) or as command links; returns the chosen index
// (from 0).
int AskChoice(const QString &instruction, const QString &content, const QString &detail, const QStringList &choices,
    bool asRadio, int defaultIndex);

// Information with a footer line (and optionally a check box whose state is written back).
void ShowInformationWithFooter(const QString &instruction, const QString &content, const QString &detail,
    const QString &footer, TxxIcon footerIcon, bool *checkState = nullptr, const QString &checkText = QString());

// Reports an internal check that failed: "Condition invalide !" / "Un contrôle conditionnel a échoué."
void ShowConditionFailed(const QString &detail);

// Tells the user what the settings object could not do when it was made: a second object
// ("Erreur mémoire !") or a refused temporary folder ("Dossier temporaire inutilisable !").
void ShowSettingsStartProblems(const AppEnvironment &general);
