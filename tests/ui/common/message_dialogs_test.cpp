/*
 * Checks the message helpers at two levels: the request they build, with its texts, icon and
 * buttons, and the real dialog that shows such a request. Where scripted prompts are installed, a
 * helper call is answered from a queue and its request is kept in tasks(), so no window opens.
 * Answers have to be queued before the call that uses them, and tasks() grows in call order. The
 * TaskDialog tests work on real widgets, either through a callback armed before a blocking call or
 * by showing a dialog and clicking its children.
 */
#include "ui/common/message_dialogs.h"

#include "core/common/app_environment.h"

#include "ui/common/scripted_prompts.h"
#include "ui/common/task_dialog.h"

#include "ui/common/modal_helper.h"

#include <QApplication>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Button texts can carry an '&' that marks the keyboard mnemonic; without it the labels compare as
// plain words. The string is taken by value, so the caller's text is left alone.
QString stripAmp(QString s)
{
    return s.remove(u'&');
}

} // namespace

TEST(TaskContent, FinalPunctuationRule)
{
    // Only the very end of the text counts: "Valeur 12" gains a full stop, "Liste :" does not, and
    // the first line of "Deux lignes\nseconde" gets none. A closing quote does not count as final
    // punctuation, so a stop follows it. Empty text stays empty.
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        { "Le document a été enregistré", "Le document a été enregistré." },
        { "Voulez-vous continuer ?", "Voulez-vous continuer ?" },
        { "Attention !", "Attention !" },
        { "Fin.", "Fin." },
        { "Liste :", "Liste :" },
        { "", "" },
        { "Valeur 12", "Valeur 12." },
        { "Deux lignes\nseconde", "Deux lignes\nseconde." },
        { "Entre guillemets \"x\"", "Entre guillemets \"x\"." },
    };
    // The literals hold accented letters, so both sides are decoded as UTF-8 before they are
    // compared.
    for (const Case &c : cases)
        EXPECT_EQ(FormatTaskContent(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(TaskRequest, KindsGiveIconTitleAndButtons)
{
    // kind is a plain int so that the table can also hold values outside the named kinds; the cast
    // to TaskMessageKind is made in the loop.
    struct Case {
        int kind;
        TxxIcon icon;
        const char *title;
        QList<TxxButton> buttons;
        TxxButton def;
    } cases[] = {
        { tmkInformation, TxxIcon::Information, "Information", { TxxButton::Ok }, TxxButton::Ok },
        { tmkWarning, TxxIcon::Warning, "Attention", { TxxButton::Ok }, TxxButton::Ok },
        { tmkError, TxxIcon::Error, "Stop", { TxxButton::Ok }, TxxButton::Ok },
        { tmkRetry, TxxIcon::Warning, "Question", { TxxButton::Retry, TxxButton::Cancel }, TxxButton::Retry },
        { tmkQuestion, TxxIcon::Question, "Question", { TxxButton::Yes, TxxButton::No }, TxxButton::Yes },
        { tmkShield, TxxIcon::Shield, "Attention", { TxxButton::Ok }, TxxButton::Ok },
        // Unknown kinds show as information.
        { 5, TxxIcon::Information, "Information", { TxxButton::Ok }, TxxButton::Ok },
        { -1, TxxIcon::Information, "Information", { TxxButton::Ok }, TxxButton::Ok },
    };
    for (const Case &c : cases) {
        // The same texts go in for each row, so a difference can only come from the kind. "C"
        // comes back as "C." because the request already holds the punctuated content.
        const TxxTaskRequest r
            = MakeTaskRequest(TaskMessageKind(c.kind), QStringLiteral("I"), QStringLiteral("C"), QString());
        EXPECT_EQ(r.icon, c.icon) << c.kind;
        EXPECT_EQ(r.title, QString::fromUtf8(c.title)) << c.kind;
        EXPECT_EQ(r.buttons, c.buttons) << c.kind;
        EXPECT_EQ(r.defaultButton, c.def) << c.kind;
        EXPECT_EQ(r.content, QStringLiteral("C.")) << c.kind;
    }
    // The last argument moves the default of a question from Yes to No, so that a bare Enter
    // declines.
    EXPECT_EQ(MakeTaskRequest(tmkQuestion, "I", "C", "", true).defaultButton, TxxButton::No);
}

TEST(TaskHelpers, ScriptedResponderRecordsAndAnswers)
{
    // prompts is declared before installed, which is given its address: destruction runs in
    // reverse order, so the prompts outlive their installation.
    TxxScriptedPrompts prompts;
    TxxScopedPrompts installed(&prompts);

    // No answer is queued for this message, and unscripted() is still 0 further down: a plain
    // message with OK does not count as an unanswered question.
    ShowTaskMessage(tmkError, QStringLiteral("Echec de l'exportation !"),
        QStringLiteral("L'exportation du document a échoué"), QStringLiteral("disque plein"));
    // Answers are used in the order they were queued: No for the first question, Yes for the
    // second.
    prompts.no().yes();
    EXPECT_EQ(
        AskYesNo(QStringLiteral("Scanneur non branché ?"), QStringLiteral("Le scanneur a disparu"), QString(), true),
        xxIdNo);
    EXPECT_EQ(AskYesNo(QStringLiteral("Q ?"), QStringLiteral("Encore ?"), QString(), false), xxIdYes);

    // This has to be an ASSERT, since the lines below index the list.
    ASSERT_EQ(prompts.tasks().size(), 3);
    const TxxTaskRequest &err = prompts.tasks()[0];
    EXPECT_EQ(err.kind, tmkError);
    EXPECT_EQ(err.instruction, QStringLiteral("Echec de l'exportation !"));
    // The content gains its full stop, while the detail "disque plein" is passed on as given.
    EXPECT_EQ(err.content, QStringLiteral("L'exportation du document a échoué."));
    EXPECT_EQ(err.detail, QStringLiteral("disque plein"));
    EXPECT_EQ(err.buttons, QList<TxxButton> { TxxButton::Ok });
    EXPECT_EQ(prompts.tasks()[1].defaultButton, TxxButton::No);
    EXPECT_EQ(prompts.tasks()[2].content, QStringLiteral("Encore ?"));
    // Both scripted answers equal the defaults of their questions, so the return values alone
    // would not show that the script was used. These two counters do: nothing went unanswered and
    // nothing is left in the queue.
    EXPECT_EQ(prompts.unscripted(), 0);
    EXPECT_EQ(prompts.pending(), 0);

    // An unanswered question takes its default button and is counted.
    EXPECT_EQ(AskYesNo(QStringLiteral("Q"), QString(), QString(), true), xxIdNo);
    EXPECT_EQ(prompts.unscripted(), 1);
}

TEST(TaskHelpers, CheckBoxChoicesFooterAndConditionFailed)
{
    TxxScriptedPrompts prompts;
    TxxScopedPrompts installed(&prompts);

    // check goes in as the initial state of the box and comes back as the state it was left in:
    // yes(false) answers Yes with the box cleared.
    bool check = true;
    prompts.yes(false);
    EXPECT_EQ(AskYesNoWithCheck(QStringLiteral("Q"), QStringLiteral("C"), QString(), check,
                  QStringLiteral("Ne plus demander"), false),
        xxIdYes);
    EXPECT_FALSE(check);
    EXPECT_TRUE(prompts.tasks().last().hasCheckBox);
    // The recorded request keeps the state the box opened with, so it is still true although check
    // has become false.
    EXPECT_TRUE(prompts.tasks().last().checkState);
    EXPECT_EQ(prompts.tasks().last().checkText, QStringLiteral("Ne plus demander"));

    // The scripted choice is a zero-based index into the items, so 2 stands for "Trois".
    prompts.choice(2);
    const QStringList items { QStringLiteral("Un"), QStringLiteral("Deux"), QStringLiteral("Trois") };
    EXPECT_EQ(AskChoice(QStringLiteral("Q"), QStringLiteral("C"), QString(), items, false, 0), 2);
    EXPECT_FALSE(prompts.tasks().last().radioChoices);
    // Without radio buttons the items are command links, and clicking one is already the answer,
    // so no common button is requested. Radio buttons need OK to confirm, as the next call shows.
    EXPECT_TRUE(prompts.tasks().last().buttons.isEmpty());
    EXPECT_EQ(prompts.tasks().last().choices, items);
    // Unanswered: the default item; an out-of-range default is kept inside the list.
    EXPECT_EQ(AskChoice(QStringLiteral("Q"), QString(), QString(), items, true, 1), 1);
    EXPECT_EQ(prompts.tasks().last().buttons, QList<TxxButton> { TxxButton::Ok });
    // Three items have indexes 0 to 2, so a default of 9 is brought down to 2.
    EXPECT_EQ(AskChoice(QStringLiteral("Q"), QString(), QString(), items, true, 9), 2);

    // keep works like check above, but is passed by address: ok(false) turns it from true to
    // false.
    bool keep = true;
    prompts.ok(false);
    ShowInformationWithFooter(QStringLiteral("Nouvelle version disponible !"), QStringLiteral("La version 2.0.0.0"),
        QString(), QStringLiteral("Rendez-vous sur https://example.org"), TxxIcon::Information, &keep,
        QStringLiteral("Vérifier"));
    EXPECT_FALSE(keep);
    EXPECT_EQ(prompts.tasks().last().footer, QStringLiteral("Rendez-vous sur https://example.org"));
    EXPECT_EQ(prompts.tasks().last().footerIcon, TxxIcon::Information);
    // Without a check box, no choices and no footer remain from the earlier requests.
    ShowTaskMessage(tmkInformation, QStringLiteral("I"), QString());
    EXPECT_FALSE(prompts.tasks().last().hasCheckBox);
    EXPECT_TRUE(prompts.tasks().last().choices.isEmpty());
    EXPECT_TRUE(prompts.tasks().last().footer.isEmpty());
    // Empty content must stay empty rather than become a lone full stop.
    EXPECT_TRUE(prompts.tasks().last().content.isEmpty());

    // The failed expression ends up in the detail, unchanged; the instruction and the content are
    // fixed texts.
    ShowConditionFailed(QStringLiteral("index < 0"));
    EXPECT_EQ(prompts.tasks().last().kind, tmkError);
    EXPECT_EQ(prompts.tasks().last().instruction, QStringLiteral("Condition invalide !"));
    EXPECT_EQ(prompts.tasks().last().content, QStringLiteral("Un contrôle conditionnel a échoué."));
    EXPECT_EQ(prompts.tasks().last().detail, QStringLiteral("index < 0"));
}

// The real dialog: Enter presses the default button.
TEST(TaskDialog, EnterOnDefaultNoReturnsNo)
{
    // The callback has to be armed before AskYesNo, which blocks until the dialog is answered; the
    // helper's timer then fires while the dialog is open. No scripted prompts are installed here,
    // so a real dialog appears.
    whenModalShown([](QWidget *w) {
        auto *dlg = qobject_cast<TxxTaskDialog *>(w);
        ASSERT_NE(dlg, nullptr);
        // The key goes to the widget that has the focus, as it would from a keyboard, and to the
        // dialog itself if no widget has it.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dlg, Qt::Key_Return);
    });
    EXPECT_EQ(
        AskYesNo(QStringLiteral("Supprimer ?"), QStringLiteral("Le fichier sera supprimé"), QString(), true), xxIdNo);

    // The same key with the other default now gives Yes, which shows that Enter follows the
    // default button and not a fixed answer.
    whenModalShown([](QWidget *w) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Return);
    });
    EXPECT_EQ(
        AskYesNo(QStringLiteral("Supprimer ?"), QStringLiteral("Le fichier sera supprimé"), QString(), false), xxIdYes);
}

TEST(TaskDialog, ShowsTextsExpanderCheckAndChoices)
{
    TxxTaskRequest r = MakeTaskRequest(tmkQuestion, QStringLiteral("Scanneur non branché ?"),
        QStringLiteral("Le scanneur est absent"), QStringLiteral("Détail technique"), true);
    r.hasCheckBox = true;
    r.checkText = QStringLiteral("Ne plus demander");
    r.footer = QStringLiteral("Pied de page");
    r.footerIcon = TxxIcon::Information;
    TxxTaskDialog dlg(r);
    // show() returns at once, unlike exec(), so the test can read and click the widgets itself.
    // The dialog must be on screen because isVisible() on a child is true only when its parents
    // are shown too.
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Question"));
    EXPECT_EQ(dlg.findChild<QLabel *>("TE_INSTRUCTION")->text(), QStringLiteral("Scanneur non branché ?"));
    EXPECT_EQ(dlg.findChild<QLabel *>("TE_CONTENT")->text(), QStringLiteral("Le scanneur est absent."));
    EXPECT_EQ(dlg.findChild<QLabel *>("TE_FOOTER")->text(), QStringLiteral("Pied de page"));
    auto *expander = dlg.findChild<QToolButton *>("PB_EXPANDER");
    auto *detail = dlg.findChild<QLabel *>("TE_DETAIL");
    ASSERT_TRUE(expander && detail);
    EXPECT_EQ(expander->text(), QStringLiteral("Cliquer pour voir le détail"));
    EXPECT_FALSE(detail->isVisible());
    QTest::mouseClick(expander, Qt::LeftButton);
    EXPECT_EQ(expander->text(), QStringLiteral("Cliquer pour cacher le détail"));
    EXPECT_TRUE(detail->isVisible());
    EXPECT_EQ(detail->text(), QStringLiteral("Détail technique"));

    auto *box = dlg.findChild<QDialogButtonBox *>("OBJ_BUTTONS");
    ASSERT_TRUE(box);
    QStringList labels;
    for (QAbstractButton *b : box->buttons())
        labels << stripAmp(b->text());
    // QDialogButtonBox orders its buttons by platform style, so the labels are sorted before they
    // are compared.
    labels.sort();
    EXPECT_EQ(labels, (QStringList { QStringLiteral("Non"), QStringLiteral("Oui") }));
    EXPECT_TRUE(box->button(QDialogButtonBox::No)->isDefault());

    // checkState was not set in the request, so the box opens cleared and one click must bring
    // back true.
    QTest::mouseClick(dlg.findChild<QCheckBox *>("CHK_VERIFY"), Qt::LeftButton);
    // Yes is clicked while No is the default, so the answer below can only come from the click.
    QTest::mouseClick(box->button(QDialogButtonBox::Yes), Qt::LeftButton);
    EXPECT_EQ(dlg.answer().button, TxxButton::Yes);
    EXPECT_TRUE(dlg.answer().checkState);

    // No detail: no expander.
    TxxTaskDialog plain(MakeTaskRequest(tmkInformation, QStringLiteral("I"), QStringLiteral("C"), QString()));
    EXPECT_EQ(plain.findChild<QToolButton *>("PB_EXPANDER"), nullptr);

    // Command links: the clicked one is the answer, no common buttons.
    TxxTaskRequest links = MakeTaskRequest(tmkInformation, QStringLiteral("Que faire ?"), QString(), QString());
    links.choices = { QStringLiteral("Continuer"), QStringLiteral("Arrêter") };
    links.radioChoices = false;
    // MakeTaskRequest put OK in the list for this kind. It has to be emptied, because the empty
    // list is what leaves the button box out of the dialog.
    links.buttons.clear();
    TxxTaskDialog linkDlg(links);
    linkDlg.show();
    EXPECT_EQ(linkDlg.findChild<QDialogButtonBox *>("OBJ_BUTTONS"), nullptr);
    // The object names end in the zero-based index of the choice, so PB_CHOICE_1 is "Arrêter" and
    // the answer is 1.
    QTest::mouseClick(linkDlg.findChild<QCommandLinkButton *>("PB_CHOICE_1"), Qt::LeftButton);
    EXPECT_EQ(linkDlg.answer().choice, 1);

    // Radio buttons with OK.
    TxxTaskRequest radios = links;
    radios.radioChoices = true;
    radios.defaultChoice = 1;
    radios.buttons = { TxxButton::Ok };
    TxxTaskDialog radioDlg(radios);
    radioDlg.show();
    // defaultChoice 1 selects the second item at opening. Picking item 0 before OK then shows that
    // the answer is read from the selection and not from the default.
    EXPECT_TRUE(radioDlg.findChild<QRadioButton *>("RB_CHOICE_1")->isChecked());
    radioDlg.findChild<QRadioButton *>("RB_CHOICE_0")->click();
    QTest::mouseClick(
        radioDlg.findChild<QDialogButtonBox *>("OBJ_BUTTONS")->button(QDialogButtonBox::Ok), Qt::LeftButton);
    EXPECT_EQ(radioDlg.answer().choice, 0);
}

TEST(SettingsStartProblems, ASecondObjectAndARefusedTemporaryFolderAreToldToTheUser)
{
    // The cache folder is moved to a throwaway place before the first AppEnvironment is built, so
    // that its temporary folder can be renamed and replaced without touching the user's own files.
    QTemporaryDir cache, elsewhere;
    const QByteArray previousCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    TxxScriptedPrompts prompts;
    TxxScopedPrompts installed(&prompts);
    {
        AppEnvironment first;
        ShowSettingsStartProblems(first);
        EXPECT_TRUE(prompts.tasks().isEmpty());

        // A second object while the first lives; its temporary folder is then a link elsewhere.
        ASSERT_TRUE(QFile::rename(
            cache.path() + QStringLiteral("/vellumio/temp"), cache.path() + QStringLiteral("/vellumio/old")));
        // The link takes the exact name of the expected folder and leads to a folder that exists,
        // so the refusal is not due to a missing folder.
        ASSERT_TRUE(QFile::link(elsewhere.path(), cache.path() + QStringLiteral("/vellumio/temp")));
        AppEnvironment second;
        ShowSettingsStartProblems(second);
        // The order is fixed too: the second object is reported first, then its temporary folder.
        ASSERT_EQ(prompts.tasks().size(), 2);
        EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Erreur mémoire !"));
        EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("La structure générale n'a pu être instanciée."));
        EXPECT_EQ(prompts.tasks()[1].instruction, QStringLiteral("Dossier temporaire inutilisable !"));
        // The reason comes from the object itself, so the expected text is built from it with the
        // same punctuation rule instead of being spelled out.
        EXPECT_EQ(prompts.tasks()[1].content, FormatTaskContent(second.TempDirError()));
    }
    // The variable belongs to the whole process. It is put back after the inner block, when both
    // objects are gone, so that later tests do not use a folder that is deleted with cache.
    qputenv("XDG_CACHE_HOME", previousCache);
}
