/*
 * Builds the request for each message or question from one common base, shows it through the
 * current TxxPrompts and turns the raw answer into the caller's result. MakeTaskRequest settles
 * text, icon, title and buttons by kind; the functions that need a check box, choices or a footer
 * change that request before they show it. No state is kept between calls: a check box state comes
 * in from the caller and goes back to it.
 */
#include "ui/common/message_dialogs.h"

#include "core/common/app_environment.h"

#include "ui/common/look_helpers.h"

// Looks at the last character only: "Fichier absent" becomes "Fichier absent.", while "Continuer
// ?" stays as it is. The empty test comes first because back() needs at least one character.
QString FormatTaskContent(const QString &content)
{
    if (content.isEmpty())
        return content;
    const QChar last = content.back();
    if (last == u'!' || last == u'.' || last == u':' || last == u'?')
        return content;
    return content + u'.';
}

TxxTaskRequest MakeTaskRequest(
    TaskMessageKind kind, const QString &instruction, const QString &content, const QString &detail, bool defaultNo)
{
    TxxTaskRequest r;
    r.kind = kind;
    r.instruction = instruction;
    r.content = FormatTaskContent(content);
    // Runs after the punctuation, otherwise the last character would be the ">" of the closing tag
    // and the full stop would land outside the paragraph. "A\nB" has become "A\nB." by now and
    // ends as "<p>A<p></p>B.</p>". replace() edits in place, hence the copy.
    if (!IsVistaOrLater() && !r.content.isEmpty())
        r.content = QStringLiteral("<p>%1</p>").arg(QString(r.content).replace(u'\n', QStringLiteral("<p></p>")));
    r.detail = detail;
    switch (kind) {
    case tmkWarning:
        r.icon = TxxIcon::Warning;
        r.title = QStringLiteral("Attention");
        r.buttons = { TxxButton::Ok };
        break;
    case tmkError:
        r.icon = TxxIcon::Error;
        r.title = QStringLiteral("Stop");
        r.buttons = { TxxButton::Ok };
        break;
    case tmkRetry:
        r.icon = TxxIcon::Warning;
        r.title = QStringLiteral("Question");
        r.buttons = { TxxButton::Retry, TxxButton::Cancel };
        r.defaultButton = TxxButton::Retry;
        break;
    case tmkQuestion:
        r.icon = TxxIcon::Question;
        r.title = QStringLiteral("Question");
        r.buttons = { TxxButton::Yes, TxxButton::No };
        r.defaultButton = defaultNo ? TxxButton::No : TxxButton::Yes;
        break;
    case tmkShield:
        r.icon = TxxIcon::Shield;
        r.title = QStringLiteral("Attention");
        r.buttons = { TxxButton::Ok };
        break;
    default:
        r.icon = TxxIcon::Information;
        r.title = QStringLiteral("Information");
        r.buttons = { TxxButton::Ok };
        break;
    }
    if (r.buttons.size() == 1)
        r.defaultButton = TxxButton::Ok;
    return r;
}

int ShowTaskDialog(
    TaskMessageKind kind, const QString &instruction, const QString &content, const QString &detail, bool defaultNo)
{
    // The cast works because the TxxButton values equal the xxId constants: Retry is 4 in both.
    return int(TxxPrompts::current().showTask(MakeTaskRequest(kind, instruction, content, detail, defaultNo)).button);
}

void ShowTaskMessage(TaskMessageKind kind, const QString &instruction, const QString &content, const QString &detail)
{
    ShowTaskDialog(kind, instruction, content, detail);
}

int AskYesNo(const QString &instruction, const QString &content, const QString &detail, bool defaultNo)
{
    const TxxButton b
        = TxxPrompts::current().showTask(MakeTaskRequest(tmkQuestion, instruction, content, detail, defaultNo)).button;
    // Anything but Yes counts as No, so a dialog that was closed (Cancel) returns 7.
    return b == TxxButton::Yes ? xxIdYes : xxIdNo;
}

int AskYesNoWithCheck(const QString &instruction, const QString &content, const QString &detail, bool &checkState,
    const QString &checkText, bool defaultNo)
{
    TxxTaskRequest r = MakeTaskRequest(tmkQuestion, instruction, content, detail, defaultNo);
    r.hasCheckBox = true;
    r.checkText = checkText;
    r.checkState = checkState;
    const TxxTaskAnswer a = TxxPrompts::current().showTask(r);
    // Written back whichever button was pressed, so a No or a closed dialog can change the
    // caller's flag too.
    checkState = a.checkState;
    return a.button == TxxButton::Yes ? xxIdYes : xxIdNo;
}

int AskChoice(const QString &instruction, const QString &content, const QString &detail, const QStringList &choices,
    bool asRadio, int defaultIndex)
{
    // The information kind supplies the OK button that a radio list needs; icon and title are then
    // replaced to make it a question, but r.kind stays tmkInformation.
    TxxTaskRequest r = MakeTaskRequest(tmkInformation, instruction, content, detail);
    r.icon = TxxIcon::Question;
    r.title = QStringLiteral("Question");
    r.choices = choices;
    r.radioChoices = asRadio;
    // With three choices, 5 becomes 2 and -1 becomes 0. The inner qMax keeps the upper limit at 0
    // for an empty list.
    r.defaultChoice = qBound(0, defaultIndex, qMax(0, int(choices.size()) - 1));
    // A command link is itself the answer, so no common button is left.
    if (!asRadio)
        r.buttons.clear();
    const TxxTaskAnswer a = TxxPrompts::current().showTask(r);
    // No choice (-1) or an index outside the list gives the default, so the caller can't tell a
    // closed dialog from a default that was picked.
    if (a.choice < 0 || a.choice >= choices.size())
        return r.defaultChoice;
    return a.choice;
}

void ShowInformationWithFooter(const QString &instruction, const QString &content, const QString &detail,
    const QString &footer, TxxIcon footerIcon, bool *checkState, const QString &checkText)
{
    TxxTaskRequest r = MakeTaskRequest(tmkInformation, instruction, content, detail);
    r.footer = footer;
    r.footerIcon = footer.isEmpty() ? TxxIcon::None : footerIcon;
    // A null checkState means no check box, and nothing is written back below.
    if (checkState) {
        r.hasCheckBox = true;
        r.checkText = checkText;
        r.checkState = *checkState;
    }
    const TxxTaskAnswer a = TxxPrompts::current().showTask(r);
    if (checkState)
        *checkState = a.checkState;
}

void ShowConditionFailed(const QString &detail)
{
    ShowTaskMessage(
        tmkError, QStringLiteral("Condition invalide !"), QStringLiteral("Un contrôle conditionnel a échoué."), detail);
}

// The two tests are independent, so one call can show both messages.
void ShowSettingsStartProblems(const AppEnvironment &general)
{
    if (general.IsSecondInstance())
        ShowTaskMessage(tmkError, QStringLiteral("Erreur mémoire !"),
            QStringLiteral("La structure générale n'a pu être instanciée."));
    if (!general.TempDirError().isEmpty())
        ShowTaskMessage(tmkError, QStringLiteral("Dossier temporaire inutilisable !"), general.TempDirError());
}
