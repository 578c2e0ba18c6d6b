#pragma once

// Everything modal that a user answers (messages, questions, choices, file prompts) goes
// through one replaceable object, TxxPrompts. The program uses the Qt implementation
// (TxxQtPrompts, installed by default); tests install a TxxScriptedPrompts
// (ui/common/scripted_prompts.h) that answers from a queue and records what was asked.
//
// The helpers callers use (ShowTaskMessage, AskYesNo, AskChoice, AskSaveFileName, ...) live in
// ui/common/message_dialogs.h and ui/common/file_prompts.h: they build a request, apply the
// text rules (content punctuation, default titles, buttons of each kind, filter conversion),
// hand it to TxxPrompts::current() and turn the raw answer into their result. So the request a
// scripted responder records is exactly what a user would see.
//
// Adding another seam (printer set-up, colour choice, source selection...) follows the same
// pattern in its own files: an abstract class with the raw question/answer, a static current()
// falling back to the real dialog, install() returning the previous object, and a scoped
// installer for tests.

#include "core/common/task_message_kind.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPrinter;

// Buttons of a task dialog. The values are the results the helpers hand back (6 = Yes, 7 = No).
enum class TxxButton : int {
    Ok = 1,
    Cancel = 2,
    Retry = 4,
    Yes = 6,
    No = 7,
};

// Icons of a task dialog, its footer included.
enum class TxxIcon : int {
    None = 0,
    Information,
    Warning,
    Error,
    Question,
    Shield,
};

// One task dialog as the user sees it.
struct TxxTaskRequest {
    TaskMessageKind kind = tmkInformation;
    TxxIcon icon = TxxIcon::Information;
    QString title; // window title
    QString instruction; // bold main instruction
    QString content; // content sentence, punctuation already applied
    QString detail; // text behind the expander; empty: no expander
    QList<TxxButton> buttons; // common buttons, in order (empty with command links)
    TxxButton defaultButton = TxxButton::Ok;
    QStringList choices; // radio buttons or command links; empty: none
    bool radioChoices = true; // true: radio buttons + OK; false: command links
    int defaultChoice = 0;
    bool hasCheckBox = false;
    QString checkText;
    bool checkState = false;
    QString footer; // empty: no footer
    TxxIcon footerIcon = TxxIcon::None;
    QPointer<QWidget> owner; // parent window; null: the application's active window
};

// What the user did with a task dialog.
struct TxxTaskAnswer {
    TxxButton button = TxxButton::Ok; // button pressed (Cancel when the dialog was closed)
    int choice = -1; // index of the chosen item when there were choices
    bool checkState = false; // final state of the check box
};

// One file prompt as the user sees it.
struct TxxFileRequest {
    bool save = false; // save dialog (else open)
    bool folder = false; // a folder is chosen, not a file
    QPointer<QWidget> owner;
    QString defaultExtension; // ".PDF" (with or without the dot)
    QString filter; // "description|pattern|" pairs as the caller wrote them
    QStringList nameFilters; // the same, converted for the dialog ("description (patterns)")
    QString initialFolder;
    QString title;
    QString fileName; // initial file name
    bool overwritePrompt = false; // save: ask before replacing an existing file
    bool mustExist = false; // open: the file must exist
    bool keepCurrentFolder = false; // leave the process's current folder unchanged
    int filterIndex = 1; // initially selected filter, counted from 1
};

// What the user did with a file prompt.
struct TxxFileAnswer {
    bool accepted = false; // false: cancelled
    QString path; // chosen path
    int filterIndex = 1; // chosen filter, counted from 1
    QString error; // non-empty: the dialog itself failed
};

// The colour dialog.
struct TxxColorRequest {
    QColor initial;
    QString title; // empty: the dialog's own title
    QPointer<QWidget> owner;
};

// What the user did with the colour dialog.
struct TxxColorAnswer {
    bool accepted = false; // false: cancelled
    QColor color;
};

class TxxPrompts
{
public:
    virtual ~TxxPrompts();

    virtual TxxTaskAnswer showTask(const TxxTaskRequest &request) = 0;
    virtual TxxFileAnswer askFile(const TxxFileRequest &request) = 0;
    virtual TxxColorAnswer askColor(const TxxColorRequest &request) = 0;
    // The printer set-up dialog, which configures `printer` (printer, copies, duplex, page...).
    // False when the user cancelled it; this base answers false.
    virtual bool setupPrinter(QPrinter &printer, QWidget *owner);

    // The installed object, or the Qt dialogs when none is installed.
    static TxxPrompts &current();
    // Installs an object (not owned; null restores the Qt dialogs) and returns the previous one.
    static TxxPrompts *install(TxxPrompts *prompts);
};

// Installs an object for the life of a scope, then puts the previous one back.
class TxxScopedPrompts
{
public:
    explicit TxxScopedPrompts(TxxPrompts *prompts)
        : m_previous(TxxPrompts::install(prompts))
    {
    }
    ~TxxScopedPrompts() { TxxPrompts::install(m_previous); }
    TxxScopedPrompts(const TxxScopedPrompts &) = delete;
    TxxScopedPrompts &operator=(const TxxScopedPrompts &) = delete;

private:
    TxxPrompts *m_previous;
};
