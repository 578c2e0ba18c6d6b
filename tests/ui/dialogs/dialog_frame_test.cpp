/*
 * Drives an EditingDialog through key presses and direct calls to check its frame: the question
 * before changes are dropped, the steps of validation, the stored placement, the button row, the
 * caption and the messages at a control. The fixture installs scripted prompts, and its open()
 * gives a test an active dialog. A test queues its answer before the key or call that asks for it,
 * then reads prompts.tasks() to see what was asked. Closing a dialog normally stores its placement
 * in the registry, so open() first deletes any value left there.
 */
#include "ui/dialogs/editing_dialog.h"

#include "core/settings/registry.h"
#include "ui/common/scripted_prompts.h"
#include "ui/dialogs/balloon_hint.h"
#include "ui/dialogs/window_placement_keeper.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The key depends on the base name of the running executable: a program file named "demo" would
// give Software\KYP\demo\FormSizeNPos. The tests therefore write under their own program's key.
QString sizeSection()
{
    return QStringLiteral("Software\\KYP\\%1\\FormSizeNPos")
        .arg(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
}

// Members are destroyed in reverse order, so the dialog goes while the scripted prompts are still
// installed, and a question raised at that moment cannot open a real window.
struct Dialog : ::testing::Test {
    TxxScriptedPrompts prompts;
    TxxScopedPrompts installed { &prompts };
    std::unique_ptr<EditingDialog> dlg;

    void open(const QString &name = QStringLiteral("XXTESTDLG"))
    {
        EXPECT_TRUE(RegDeleteValue(sizeSection(), name).ok());
        dlg = std::make_unique<EditingDialog>(name, QStringLiteral("Essai"), QSize(442, 274));
        // The field belongs to the dialog's content, which deletes it; a test finds it again by
        // its object name.
        auto *field = new QLineEdit(dlg->content());
        field->setObjectName(QStringLiteral("EF_FIELD"));
        dlg->show();
        dlg->activateWindow();
        // activateWindow() only asks the window system for activation, so the test waits until it
        // has really happened before it sends keys.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
    }
};

} // namespace

TEST_F(Dialog, EscapeOnAModifiedDialogAsksAndNoKeepsItOpen)
{
    open();
    dlg->MarkModified();
    // After No, Escape must leave everything as it was: the dialog stays open and still counts as
    // modified.
    prompts.no();
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Annuler les modifications ?"));
    EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("Voulez-vous vraiment annuler les modifications ?"));
    EXPECT_EQ(prompts.tasks()[0].defaultButton, TxxButton::No);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->isModified());

    // After Yes the same key closes the dialog as rejected and clears the modified mark with it.
    prompts.yes();
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_FALSE(dlg->isModified());
}

TEST_F(Dialog, EscapeWithoutChangesClosesWithoutQuestion)
{
    open();
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_TRUE(prompts.tasks().isEmpty());
}

TEST_F(Dialog, F11WithoutChangesShowsTheBalloonAtValidate)
{
    open();
    QSignalSpy accepted(dlg.get(), &QDialog::accepted);
    bool checked = false;
    // The check only records that it was called. With nothing modified, validation must stop
    // before reaching it.
    dlg->OnCheckValidity = [&](bool &) { checked = true; };
    // Closing is tied to the result of ValidateChanges, so the absence of an accepted signal below
    // shows that validation did not go through.
    QObject::connect(dlg->validateButton(), &QPushButton::clicked, dlg.get(), [this] {
        if (dlg->ValidateChanges())
            dlg->accept();
    });
    QTest::keyClick(dlg.get(), Qt::Key_F11);
    BalloonWidget *b = dlg->balloonHint()->visibleBalloon();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->title(), QStringLiteral("Vous pouvez fermer la fiche !"));
    EXPECT_EQ(b->text(),
        QStringLiteral("Aucune modification à valider n'a été trouvée.\nSi vous pensez avoir effectué des "
                       "modifications, elles sont probablement déjà enregistrées."));
    EXPECT_EQ(dlg->balloonHint()->balloonControl(), dlg->validateButton());
    EXPECT_FALSE(checked);
    EXPECT_EQ(accepted.count(), 0);
    EXPECT_TRUE(prompts.tasks().isEmpty());
}

TEST_F(Dialog, ValidationAsksConfirmationAfterTheCheckAndReportsAMissingCheck)
{
    open();
    dlg->MarkModified();
    // No OnCheckValidity is set yet. Validation then stops with an error message instead of going
    // on without a check.
    EXPECT_FALSE(dlg->ValidateChanges());
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Traitement interrompu !"));
    EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("Échec de l'appel du contrôle de validité de la fiche."));

    // Forgets the earlier message, so that the counts and indexes below start again from zero.
    prompts.clear();
    dlg->OnCheckValidity = [](bool &valid) { valid = false; };
    EXPECT_FALSE(dlg->ValidateChanges());
    EXPECT_TRUE(prompts.tasks().isEmpty()) << "a refused check asks nothing";

    // A check that leaves its argument alone counts as passed, because the flag comes in as true.
    // The user's confirmation then decides: Yes gives true, No gives false.
    dlg->OnCheckValidity = [](bool &) {};
    prompts.yes();
    EXPECT_TRUE(dlg->ValidateChanges());
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Confirmer la validation ?"));
    EXPECT_EQ(prompts.tasks()[0].defaultButton, TxxButton::No);
    prompts.no();
    EXPECT_FALSE(dlg->ValidateChanges());
}

TEST_F(Dialog, CtrlShiftDClearsTheStoredSizeAndClosesWithoutSaving)
{
    open();
    // Stores a placement by hand first; without it, the empty value at the end would not show that
    // the shortcut erased anything.
    EXPECT_EQ(dlg->sizeAndPos()->save(), xxresOK);
    ASSERT_FALSE(dlg->sizeAndPos()->storedValue().isEmpty());
    EXPECT_EQ(dlg->sizeAndPos()->section(), sizeSection());
    // One answer is enough for two requests: the first is the question, the second only reports
    // the success.
    prompts.yes();
    QTest::keyClick(dlg.get(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(prompts.tasks().size(), 2);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Effacer les dimensions ?"));
    EXPECT_EQ(prompts.tasks()[0].defaultButton, TxxButton::Yes);
    EXPECT_EQ(prompts.tasks()[1].instruction, QStringLiteral("Effacement réussi !"));
    EXPECT_FALSE(dlg->isVisible());
    // Closing usually stores the placement, so this flag has to be set before the dialog goes, or
    // the erased value would come back.
    EXPECT_TRUE(dlg->noSizeSave());
    EXPECT_TRUE(dlg->sizeAndPos()->storedValue().isEmpty()) << "closing did not store the size again";
}

TEST_F(Dialog, ClosingStoresThePositionUnderTheProgramsKey)
{
    open();
    dlg->move(120, 90);
    dlg->reject();
    const Result<QString> stored = RegReadString(sizeSection(), QStringLiteral("XXTESTDLG"), QString());
    ASSERT_TRUE(stored.ok());
    // The stored text begins with x and y, each followed by an asterisk, so the move to (120, 90)
    // gives "120*90*". The rest of the value is not checked here.
    EXPECT_TRUE(stored->startsWith(QStringLiteral("120*90*"))) << stored->toStdString();
}

TEST_F(Dialog, HiddenButtonsLeaveAPackedRow)
{
    EXPECT_TRUE(RegDeleteValue(sizeSection(), QStringLiteral("XXPACKED")).ok());
    // Built directly instead of with open(), because the buttons have to be hidden before the
    // dialog is first shown.
    EditingDialog d(QStringLiteral("XXPACKED"), QStringLiteral("Essai"), QSize(442, 274));
    d.searchButton()->hide();
    d.newButton()->hide();
    d.deleteButton()->hide();
    d.show();
    // Neighbouring buttons are 5 pixels apart and the last one ends 8 pixels before the right edge
    // of the bar. If the close button starts at x = 350, the validate button has to end at 345,
    // with no holes left by the hidden ones.
    EXPECT_EQ(d.validateButton()->x() + d.validateButton()->width(), d.closeButton()->x() - 5);
    EXPECT_EQ(d.closeButton()->x() + d.closeButton()->width(), d.buttonBar()->width() - 8);

    EditingDialog all(QStringLiteral("XXPACKED"), QStringLiteral("Essai"), QSize(442, 274));
    all.show();
    QPushButton *order[]
        = { all.searchButton(), all.newButton(), all.deleteButton(), all.validateButton(), all.closeButton() };
    // Five buttons in a row have four gaps, so i runs from 0 to 3 and i + 1 stays inside the
    // array.
    for (int i = 0; i + 1 < 5; ++i)
        EXPECT_EQ(order[i]->x() + order[i]->width(), order[i + 1]->x() - 5) << i;
    d.reject();
    all.reject();
}

TEST_F(Dialog, CaptionModesStatusAndControlMessages)
{
    open();
    // An empty caption keeps the title the dialog was built with, and mode 2 adds "[Modification]"
    // after it.
    dlg->SetFormCaption(QString(), 2);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Essai [Modification]"));
    // Mode 5 adds no word, but the separating space remains, hence "Autre " with a blank at the
    // end.
    dlg->SetFormCaption(QStringLiteral("Autre"), 5);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Autre "));
    // A status made only of blanks counts as empty and is replaced by the ready text.
    dlg->SetFormStatus(QStringLiteral("  "));
    EXPECT_EQ(dlg->panel(0)->text(), QStringLiteral("Prêt"));

    auto *field = dlg->findChild<QLineEdit *>(QStringLiteral("EF_FIELD"));
    // The title "-" asks for one made from the control's label. The field has no label yet, so a
    // general title is shown.
    dlg->ShowControlMessage(field, QStringLiteral("Texte"), -1, QStringLiteral("-"));
    ASSERT_NE(dlg->balloonHint()->visibleBalloon(), nullptr);
    EXPECT_EQ(dlg->balloonHint()->visibleBalloon()->title(), QStringLiteral("Message utilisateur !"));
    auto *label = new QLabel(QStringLiteral("&Nom :"), dlg->content());
    // Once the label has the field as its buddy, its text gives the title: "&Nom :" loses the
    // mnemonic mark and gains " !", which makes "Nom : !".
    label->setBuddy(field);
    dlg->ShowControlMessage(field, QStringLiteral("Texte"), -1, QStringLiteral("-"));
    EXPECT_EQ(dlg->balloonHint()->visibleBalloon()->title(), QStringLiteral("Nom : !"));
    // Messages at a control stay for 8 s, longer than the 3.5 s a plain BalloonHint starts with.
    EXPECT_EQ(dlg->balloonHint()->delay(), 8000);
}
