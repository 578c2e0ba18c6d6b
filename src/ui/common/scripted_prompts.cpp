/*
 * Answers prompts from four first-in, first-out queues, one each for tasks, files, colours and
 * printers, without showing a dialog. The scripting methods append to a queue and return the
 * object so that calls can be chained. Each prompt first records its request, or counts it for
 * printers, then takes the oldest answer from its queue. An empty queue leads to a default or
 * cancelled answer.
 */
#include "ui/common/scripted_prompts.h"

#include <QPageLayout>
#include <QPrinter>

TxxScriptedPrompts::TxxScriptedPrompts() = default;
TxxScriptedPrompts::~TxxScriptedPrompts() = default;

TxxScriptedPrompts &TxxScriptedPrompts::button(TxxButton pressed, std::optional<bool> checkState)
{
    // Choice -1 leaves the request's default choice in place.
    m_taskAnswers.append(TaskScript { pressed, -1, checkState });
    return *this;
}

TxxScriptedPrompts &TxxScriptedPrompts::choice(int index, std::optional<bool> checkState)
{
    // No button is stored here: showTask picks one when it knows whether the request has radio
    // buttons or command links.
    m_taskAnswers.append(TaskScript { std::nullopt, index, checkState });
    return *this;
}

TxxScriptedPrompts &TxxScriptedPrompts::saveAs(const QString &path, int filterIndex)
{
    TxxFileAnswer a;
    a.accepted = true;
    a.path = path;
    a.filterIndex = filterIndex;
    m_fileAnswers.append(a);
    return *this;
}

TxxScriptedPrompts &TxxScriptedPrompts::open(const QString &path, int filterIndex)
{
    // Both kinds of file answer share one queue, so their order must follow the order of the
    // prompts, whether they open or save.
    return saveAs(path, filterIndex);
}

TxxScriptedPrompts &TxxScriptedPrompts::cancelFile()
{
    m_fileAnswers.append(TxxFileAnswer {});
    return *this;
}

TxxScriptedPrompts &TxxScriptedPrompts::failFile(const QString &error)
{
    TxxFileAnswer a;
    a.error = error;
    m_fileAnswers.append(a);
    return *this;
}

TxxScriptedPrompts &TxxScriptedPrompts::pickColor(const QColor &color)
{
    m_colorAnswers.append(TxxColorAnswer { true, color });
    return *this;
}

TxxScriptedPrompts &TxxScriptedPrompts::cancelColor()
{
    m_colorAnswers.append(TxxColorAnswer {});
    return *this;
}

// Drops the queued answers along with the recordings and counters; the hook given to setOnTask
// stays installed.
void TxxScriptedPrompts::clear()
{
    m_taskAnswers.clear();
    m_fileAnswers.clear();
    m_colorAnswers.clear();
    m_tasks.clear();
    m_files.clear();
    m_colors.clear();
    m_printerAnswers.clear();
    m_printerSetups = 0;
    m_unscripted = 0;
}

QString TxxScriptedPrompts::describe(const TxxTaskRequest &r)
{
    // The two-argument arg() fills %2 and %3 in one pass, so a "%3" inside the instruction text is
    // left as it stands.
    QString s = QStringLiteral("[kind %1] \"%2\" / \"%3\"").arg(int(r.kind)).arg(r.instruction, r.content);
    if (!r.detail.isEmpty())
        s += QStringLiteral(" detail \"%1\"").arg(r.detail);
    if (!r.choices.isEmpty())
        s += QStringLiteral(" choices {%1}").arg(r.choices.join(QStringLiteral(" | ")));
    return s;
}

TxxTaskAnswer TxxScriptedPrompts::showTask(const TxxTaskRequest &request)
{
    m_tasks.append(request);
    // The hook runs before the queue is looked at, so it can still queue the answer to this very
    // request.
    if (m_onTask)
        m_onTask(request);

    TxxTaskAnswer answer;
    answer.button = request.defaultButton;
    answer.checkState = request.checkState;
    if (!request.choices.isEmpty())
        answer.choice = request.defaultChoice;

    const bool plainMessage
        = request.choices.isEmpty() && request.buttons.size() == 1 && request.buttons.first() == TxxButton::Ok;
    if (m_taskAnswers.isEmpty()) {
        if (!plainMessage)
            ++m_unscripted;
        return answer;
    }

    const TaskScript script = m_taskAnswers.takeFirst();
    if (script.button)
        answer.button = *script.button;
    // After choice(2), a radio request answers choice 2 with Ok, while a command-link request
    // answers choice 2 with its default button.
    if (script.choice >= 0) {
        answer.choice = script.choice;
        // A radio list is confirmed with OK; a command link closes the dialog by itself.
        if (!script.button)
            answer.button = request.radioChoices ? TxxButton::Ok : request.defaultButton;
    }
    if (script.checkState)
        answer.checkState = *script.checkState;
    return answer;
}

TxxFileAnswer TxxScriptedPrompts::askFile(const TxxFileRequest &request)
{
    m_files.append(request);
    if (m_fileAnswers.isEmpty()) {
        ++m_unscripted;
        return TxxFileAnswer {};
    }
    return m_fileAnswers.takeFirst();
}

TxxColorAnswer TxxScriptedPrompts::askColor(const TxxColorRequest &request)
{
    m_colors.append(request);
    if (m_colorAnswers.isEmpty()) {
        ++m_unscripted;
        return TxxColorAnswer {};
    }
    return m_colorAnswers.takeFirst();
}

TxxScriptedPrompts &TxxScriptedPrompts::printer(std::function<void(QPrinter &)> configure)
{
    // An empty function in the queue means cancelled, so a missing `configure` is replaced by one
    // that does nothing and the set-up is still accepted.
    if (!configure)
        configure = [](QPrinter &) {};
    m_printerAnswers.append(std::move(configure));
    return *this;
}

TxxScriptedPrompts &TxxScriptedPrompts::printToPdf(const QString &path, bool landscape, int copies)
{
    // The values are captured by copy because the function runs later, when setupPrinter is
    // called. Setting the format explicitly gives a PDF even if the path has no .pdf suffix.
    return printer([path, landscape, copies](QPrinter &p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(path);
        p.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        p.setCopyCount(copies);
    });
}

TxxScriptedPrompts &TxxScriptedPrompts::cancelPrinter()
{
    m_printerAnswers.append(std::function<void(QPrinter &)>());
    return *this;
}

bool TxxScriptedPrompts::setupPrinter(QPrinter &printer, QWidget *)
{
    ++m_printerSetups;
    if (m_printerAnswers.isEmpty()) {
        ++m_unscripted;
        return false;
    }
    const std::function<void(QPrinter &)> answer = m_printerAnswers.takeFirst();
    // This is the marker left by cancelPrinter; calling an empty std::function would throw.
    if (!answer)
        return false;
    answer(printer);
    return true;
}
