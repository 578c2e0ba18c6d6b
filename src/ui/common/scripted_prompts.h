#pragma once

// A TxxPrompts that answers from queues and records every request, for tests of any window.
//
//   TxxScriptedPrompts prompts;
//   TxxScopedPrompts installed(&prompts);     // every helper now asks `prompts`
//   prompts.no();                             // the next question is answered "Non"
//   prompts.saveAs(dir + "/scan.jpg", 1);     // the next save prompt picks that path, filter 1
//   ... run the code under test ...
//   ASSERT_EQ(prompts.tasks().size(), 1);
//   EXPECT_EQ(prompts.tasks()[0].instruction, "Scanneur non branché ?");
//   EXPECT_EQ(prompts.tasks()[0].content, "...");    // content as shown, final "." included
//   EXPECT_EQ(prompts.unscripted(), 0);               // no question went unanswered
//
// Rules when a queue is empty: a message whose only button is OK is answered OK (messages need
// no script); any other task dialog takes its default button (or default choice) and a file
// prompt is cancelled, and both count in unscripted(). A queued task answer is used by the next
// task dialog, whatever it is; likewise file answers for file prompts. A printer set-up without a
// queued answer is cancelled and counts in unscripted().

#include "ui/common/prompts.h"

#include <QList>

#include <functional>
#include <optional>

class TxxScriptedPrompts : public TxxPrompts
{
public:
    TxxScriptedPrompts();
    ~TxxScriptedPrompts() override;

    // Queue answers for the next task dialogs.
    TxxScriptedPrompts &button(TxxButton pressed, std::optional<bool> checkState = std::nullopt);
    TxxScriptedPrompts &yes(std::optional<bool> checkState = std::nullopt)
    {
        return button(TxxButton::Yes, checkState);
    }
    TxxScriptedPrompts &no(std::optional<bool> checkState = std::nullopt) { return button(TxxButton::No, checkState); }
    TxxScriptedPrompts &ok(std::optional<bool> checkState = std::nullopt) { return button(TxxButton::Ok, checkState); }
    // Picks the item `index` (from 0) of a radio or command-link list.
    TxxScriptedPrompts &choice(int index, std::optional<bool> checkState = std::nullopt);

    // Queue answers for the next file prompts.
    TxxScriptedPrompts &saveAs(const QString &path, int filterIndex = 1);
    TxxScriptedPrompts &open(const QString &path, int filterIndex = 1);
    TxxScriptedPrompts &cancelFile();
    TxxScriptedPrompts &failFile(const QString &error);

    // Queue answers for the next colour dialogs (an unscripted one is cancelled).
    TxxScriptedPrompts &pickColor(const QColor &color);
    TxxScriptedPrompts &cancelColor();
    // Queue answers for the next printer set-ups: `configure` sets the printer up as a user
    // would in the dialog (it is accepted); printToPdf points it at a PDF file with the given
    // orientation and copies, as a user choosing "print to file" would.
    TxxScriptedPrompts &printer(std::function<void(QPrinter &)> configure);
    TxxScriptedPrompts &printToPdf(const QString &path, bool landscape = false, int copies = 1);
    TxxScriptedPrompts &cancelPrinter();

    // Called with each task request as it is asked, before it is answered (e.g. to look at the
    // state of a window while its question is on screen).
    void setOnTask(std::function<void(const TxxTaskRequest &)> hook) { m_onTask = std::move(hook); }

    // What was asked, in order.
    const QList<TxxTaskRequest> &tasks() const { return m_tasks; }
    const QList<TxxFileRequest> &files() const { return m_files; }
    const QList<TxxColorRequest> &colors() const { return m_colors; }
    // Printer set-ups asked.
    int printerSetups() const { return m_printerSetups; }
    // Questions and file prompts answered without a queued answer.
    int unscripted() const { return m_unscripted; }
    // Answers queued and not used yet.
    int pending() const
    {
        return int(m_taskAnswers.size() + m_fileAnswers.size() + m_colorAnswers.size() + m_printerAnswers.size());
    }
    void clear();

    // A one-line description of a request, for assertion messages.
    static QString describe(const TxxTaskRequest &request);

    TxxTaskAnswer showTask(const TxxTaskRequest &request) override;
    TxxFileAnswer askFile(const TxxFileRequest &request) override;
    TxxColorAnswer askColor(const TxxColorRequest &request) override;
    bool setupPrinter(QPrinter &printer, QWidget *owner) override;

private:
    struct TaskScript {
        std::optional<TxxButton> button;
        int choice = -1;
        std::optional<bool> checkState;
    };
    QList<TaskScript> m_taskAnswers;
    QList<TxxFileAnswer> m_fileAnswers;
    QList<TxxTaskRequest> m_tasks;
    QList<TxxFileRequest> m_files;
    QList<TxxColorAnswer> m_colorAnswers;
    QList<TxxColorRequest> m_colors;
    QList<std::function<void(QPrinter &)>> m_printerAnswers; // empty function: cancelled
    int m_printerSetups = 0;
    int m_unscripted = 0;
    std::function<void(const TxxTaskRequest &)> m_onTask;
};
