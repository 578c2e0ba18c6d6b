#include "ui/options/options_dialog.h"

#include "core/common/color.h"
#include "core/settings/app_settings.h"
#include "core/settings/fax_code_store.h"
#include "core/settings/registry.h"
#include "ui/common/scripted_prompts.h"
#include "ui/dialogs/balloon_hint.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// No keyring on this machine: every call fails, as without a Secret Service.
class NoKeyring : public Keyring
{
public:
    // The answer comes before Read returns, so callers get their callback while still inside the
    // call.
    void Read(const QString &, std::function<void(bool, const QString &)> done) override { done(false, QString()); }
    void Write(const QString &, const QString &value, std::function<void(bool)> done) override
    {
        // Recorded before the refusal, so a test can tell a code that was offered and refused from
        // one that was not offered.
        writes << value;
        done(false);
    }
    // Static because the store takes the keyring over and the tests keep no pointer to it. The
    // list therefore outlives a test, and SetUp has to clear it.
    static inline QStringList writes;
};

class OptionsDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NoKeyring::writes.clear();
        FaxCodeStore::SetKeyring(std::make_unique<NoKeyring>());
        general = std::make_unique<AppSettings>();
        services.PrinterNames = [] { return QStringList { QStringLiteral("Bureau"), QStringLiteral("Fax Canon") }; };
    }
    void TearDown() override
    {
        dialog.reset();
        general.reset();
        FaxCodeStore::SetKeyring(nullptr);
    }

    QString faxKey() const { return RegJoinKey(general->DefaultRegistrySection(), QStringLiteral("Fax")); }
    QString storedFaxOption() const
    {
        const Result<QString> v = RegReadString(faxKey(), QStringLiteral("Option"), QStringLiteral("<none>"));
        EXPECT_TRUE(v.ok());
        return v.ok() ? v.value() : QString();
    }
    int storedFaxCode() const
    {
        const Result<int> v = RegReadInteger(faxKey(), QStringLiteral("Code"), -1);
        EXPECT_TRUE(v.ok());
        return v.ok() ? v.value() : -1;
    }
    QByteArray registryFile() const
    {
        EXPECT_TRUE(RegFlush().ok());
        QFile f(SettingsRegistryBackend::currentUserIniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    OptionsDialog &open()
    {
        dialog = std::make_unique<OptionsDialog>(*general, services);
        dialog->Prepare();
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return *dialog;
    }
    template <typename T> T *child(const char *name) const
    {
        T *w = dialog->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void validate() { child<QPushButton>("PB_VALIDER")->click(); }
    void typeText(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }

    TxxScriptedPrompts prompts;
    TxxScopedPrompts installed { &prompts };
    std::unique_ptr<AppSettings> general;
    OptionsDialog::Services services;
    std::unique_ptr<OptionsDialog> dialog;
};

} // namespace

TEST_F(OptionsDialogTest, PagesControlsAndCaptions)
{
    general->SetDefaultSaveFormat(QStringLiteral(".PDF"));
    general->SetInternalScannerTransferMode(17);
    OptionsDialog &d = open();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Options [Modification]"));
    EXPECT_FALSE(child<QPushButton>("PB_SEARCH")->isVisible());
    EXPECT_FALSE(child<QPushButton>("PB_NOUVEAU")->isVisible());
    EXPECT_FALSE(child<QPushButton>("PB_SUPPRIMER")->isVisible());
    EXPECT_EQ(child<QWidget>("OBJ_LEFTBAR")->width(), 92);

    // The left bar switches pages; one button pressed at a time.
    const char *buttons[] = { "PB_GENERAL", "PB_SCANNER", "PB_FAX", "PB_MODULES" };
    const char *pages[] = { "PG_GENERAL", "PG_SCANNER", "PG_FAX", "PG_MODULES" };
    for (int i : { 2, 1, 3, 0 }) {
        SCOPED_TRACE(buttons[i]);
        QTest::mouseClick(child<QToolButton>(buttons[i]), Qt::LeftButton);
        EXPECT_EQ(d.pageList()->currentWidget()->objectName(), QString::fromLatin1(pages[i]));
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(child<QToolButton>(buttons[j])->isChecked(), i == j);
    }

    QComboBox *formats = child<QComboBox>("CB_SAVEFORMAT");
    ASSERT_EQ(formats->count(), 6);
    EXPECT_EQ(formats->itemText(1), QStringLiteral("Documents PDF avec texte (*.PDF)"));
    EXPECT_EQ(formats->itemText(5), QStringLiteral("Images TIF (*.TIF)"));
    EXPECT_EQ(formats->currentText(), QStringLiteral("Documents PDF (*.PDF)"));
    EXPECT_TRUE(formats->toolTip().startsWith(QStringLiteral("Format d'enregistrement par défaut")));
    EXPECT_EQ(child<QComboBox>("CB_SCAN_TM")->currentText(), QStringLiteral("Fichier"));
    EXPECT_TRUE(child<QCheckBox>("CHK_SCAN_SHOWUI")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("CHK_SCAN_SHOWUI")->isEnabled());
    EXPECT_EQ(child<QComboBox>("CB_FAX_PRINTERS")->count(), 2);
    EXPECT_EQ(child<QComboBox>("CB_FAX_MEL")->itemText(0), QStringLiteral("OVH (ecofax)"));
    EXPECT_EQ(child<QLineEdit>("EF_FAX_MELLogin")->maxLength(), 10);
    EXPECT_EQ(child<QLineEdit>("EF_FAX_MELPW")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QComboBox>("CB_OCR_LANGUAGE")->currentText(), QStringLiteral("FRA"));
    EXPECT_FALSE(child<QComboBox>("CB_OCR_LANGUAGE")->isEnabled());
    EXPECT_EQ(child<QComboBox>("CB_OCR_MODE")->currentText(), QStringLiteral("Google Tesseract OCR"));
    EXPECT_EQ(child<QLabel>("TE_FAX")->text(), QStringLiteral("Télécopies"));
    EXPECT_EQ(child<QLabel>("TE_GENERAL")->font().pointSize(), 12);
    // A check that was not handed over keeps its button disabled.
    EXPECT_FALSE(child<QPushButton>("PB_CHECKUPDATE")->isEnabled());
    EXPECT_FALSE(d.isModified());
}

// A screen reader presses a page button with its accessible action (for a check button, Qt's
// "toggle", which checks it without a click): the page follows, as with the mouse.
TEST_F(OptionsDialogTest, ThePageButtonsSwitchThePageThroughTheirAccessibleAction)
{
    OptionsDialog &d = open();
    const struct {
        const char *button;
        const char *name;
        const char *page;
    } cases[] = {
        { "PB_SCANNER", "Numérisation", "PG_SCANNER" },
        { "PB_FAX", "Télécopies", "PG_FAX" },
        { "PB_MODULES", "Modules", "PG_MODULES" },
        { "PB_GENERAL", "Options générales", "PG_GENERAL" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(child<QToolButton>(c.button));
        ASSERT_NE(iface, nullptr);
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf8(c.name));
        QAccessibleActionInterface *actions = iface->actionInterface();
        ASSERT_NE(actions, nullptr);
        const QStringList names = actions->actionNames();
        ASSERT_FALSE(names.isEmpty());
        // The first action is the one a screen reader runs.
        actions->doAction(names.first());
        EXPECT_EQ(d.pageList()->currentWidget()->objectName(), QString::fromLatin1(c.page));
        for (const auto &other : cases)
            EXPECT_EQ(child<QToolButton>(other.button)->isChecked(), &other == &c) << other.button;
        // The same action again keeps the page.
        actions->doAction(names.first());
        EXPECT_EQ(d.pageList()->currentWidget()->objectName(), QString::fromLatin1(c.page));
    }
}

TEST_F(OptionsDialogTest, FaxCaptionsAreWholeAndTheListsStandBesideThem)
{
    OptionsDialog &d = open();
    QWidget *page = child<QWidget>("PG_FAX");
    QTest::mouseClick(child<QToolButton>("PB_FAX"), Qt::LeftButton);
    ASSERT_EQ(d.pageList()->currentWidget(), page);
    const QRect area = page->rect();
    QList<QRect> taken;
    for (const char *name : { "RB_FAX_NONE", "RB_FAX_PRINTER", "RB_FAX_MEL" }) {
        SCOPED_TRACE(name);
        QRadioButton *r = child<QRadioButton>(name);
        // The whole caption in the font the button is drawn with.
        EXPECT_GE(r->width(), r->sizeHint().width());
        EXPECT_GE(r->height(), r->sizeHint().height());
        EXPECT_TRUE(area.contains(r->geometry()));
        taken << r->geometry();
    }
    struct Beside {
        const char *list;
        const char *radio;
    };
    for (Beside b : { Beside { "CB_FAX_PRINTERS", "RB_FAX_PRINTER" }, Beside { "CB_FAX_MEL", "RB_FAX_MEL" } }) {
        SCOPED_TRACE(b.list);
        const QRect list = child<QComboBox>(b.list)->geometry();
        const QRect radio = child<QRadioButton>(b.radio)->geometry();
        EXPECT_TRUE(area.contains(list));
        EXPECT_GT(list.left(), radio.right());
        EXPECT_GE(list.width(), 100);
        // On the same line as its button.
        EXPECT_LE(list.top(), radio.center().y());
        EXPECT_GE(list.bottom(), radio.center().y());
        taken << list;
    }
    for (const char *name : { "TE_FAX_MELLogin", "EF_FAX_MELLogin", "TE_FAX_MELPW", "EF_FAX_MELPW" }) {
        SCOPED_TRACE(name);
        QWidget *w = child<QWidget>(name);
        EXPECT_TRUE(area.contains(w->geometry()));
        EXPECT_GE(w->width(), w->sizeHint().width());
        taken << w->geometry();
    }
    for (qsizetype i = 0; i < taken.size(); ++i)
        for (qsizetype j = i + 1; j < taken.size(); ++j)
            EXPECT_FALSE(taken[i].intersects(taken[j])) << i << " / " << j;

    // VL_KEEP_SCREENSHOT=<prefix> keeps a picture of every page as <prefix>-<page>.png.
    if (qEnvironmentVariableIsSet("VL_KEEP_SCREENSHOT")) {
        const QString prefix = qEnvironmentVariable("VL_KEEP_SCREENSHOT");
        for (const char *button : { "PB_GENERAL", "PB_SCANNER", "PB_FAX", "PB_MODULES" }) {
            QTest::mouseClick(child<QToolButton>(button), Qt::LeftButton);
            d.grab().save(prefix + u'-' + d.pageList()->currentWidget()->objectName() + QStringLiteral(".png"));
        }
    }
}

TEST_F(OptionsDialogTest, ValidatingWithoutChangeShowsTheBalloonAndWritesNothing)
{
    const QByteArray before = registryFile();
    OptionsDialog &d = open();
    validate();
    ASSERT_NE(d.balloonHint()->visibleBalloon(), nullptr);
    EXPECT_EQ(d.balloonHint()->visibleBalloon()->title(), QStringLiteral("Vous pouvez fermer la fiche !"));
    EXPECT_TRUE(prompts.tasks().isEmpty());
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(registryFile(), before);
}

TEST_F(OptionsDialogTest, OnlyTheColourChangedAndNoAnsweredWritesNothing)
{
    general->SetColorBackground(clGray);
    const QByteArray before = registryFile();
    OptionsDialog &d = open();
    prompts.pickColor(QColor(255, 0, 0));
    QTest::mouseClick(child<QWidget>("OBJ_COLOR"), Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(prompts.colors().size(), 1);
    EXPECT_EQ(prompts.colors()[0].initial, QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(d.circleColor(), QColor(255, 0, 0));
    EXPECT_TRUE(d.isModified());

    prompts.no();
    validate();
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Confirmer la validation ?"));
    EXPECT_TRUE(d.isVisible());
    EXPECT_TRUE(d.isModified());
    EXPECT_EQ(general->ColorBackground(), clGray);
    EXPECT_EQ(registryFile(), before);

    // A cancelled colour dialog keeps the colour and still marks the form.
    d.SetModified(false);
    prompts.cancelColor();
    QTest::mouseClick(child<QWidget>("OBJ_COLOR"), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(d.circleColor(), QColor(255, 0, 0));
    EXPECT_TRUE(d.isModified());

    prompts.yes();
    validate();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(general->ColorBackground(), 0x0000FF);
    const Result<int> stored = RegReadInteger(
        RegJoinKey(general->DefaultRegistrySection(), QStringLiteral("Default")), QStringLiteral("ColorBackground"), 0);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value(), 0x0000FF);
}

TEST_F(OptionsDialogTest, TheChosenFormatIsStoredWithItsExtension)
{
    general->SetDefaultSaveFormat(QStringLiteral(".PDF"));
    open();
    child<QComboBox>("CB_SAVEFORMAT")->setCurrentIndex(5);
    prompts.yes();
    validate();
    EXPECT_EQ(general->DefaultSaveFormat(), QStringLiteral(".TIF"));
    const Result<QString> stored
        = RegReadString(RegJoinKey(general->DefaultRegistrySection(), QStringLiteral("Scanner")),
            QStringLiteral("SaveFormat"), QString());
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value(), QStringLiteral(".TIF"));
}

// The two PDF formats share their extension: each is stored and shown again as itself.
TEST_F(OptionsDialogTest, TheSearchablePdfFormatIsToldFromThePlainOne)
{
    const struct {
        int index;
        QString stored;
    } cases[] = { { 1, kSearchablePdfSaveFormat }, { 0, QStringLiteral(".PDF") } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.index);
        // Starting from another format makes each choice a real change. Validating an unchanged
        // form would write nothing, and the reopened dialog would then prove nothing.
        general->SetDefaultSaveFormat(QStringLiteral(".JPG"));
        open();
        child<QComboBox>("CB_SAVEFORMAT")->setCurrentIndex(c.index);
        prompts.yes();
        validate();
        EXPECT_EQ(general->DefaultSaveFormat(), c.stored);
        open();
        // A lookup by extension alone would find index 0 for both formats, so the case with index
        // 1 needs the separate stored value.
        EXPECT_EQ(child<QComboBox>("CB_SAVEFORMAT")->currentIndex(), c.index);
    }
}

TEST_F(OptionsDialogTest, TheMailFaxKeepsItsCodeOutOfTheRegistry)
{
    general->SetFaxCode(vlfaxNone);
    general->SetFaxOption(QString());
    OptionsDialog &d = open();
    d.PB_FAXClick();
    QLineEdit *login = child<QLineEdit>("EF_FAX_MELLogin");
    QLineEdit *code = child<QLineEdit>("EF_FAX_MELPW");
    EXPECT_FALSE(login->isEnabled());
    EXPECT_FALSE(child<QComboBox>("CB_FAX_MEL")->isEnabled());

    QTest::mouseClick(child<QRadioButton>("RB_FAX_MEL"), Qt::LeftButton, {}, QPoint(6, 8));
    ASSERT_TRUE(child<QRadioButton>("RB_FAX_MEL")->isChecked());
    EXPECT_TRUE(d.isModified());
    EXPECT_TRUE(login->isEnabled());
    EXPECT_FALSE(login->isReadOnly());
    EXPECT_TRUE(child<QLabel>("TE_FAX_MELPW")->isEnabled());
    EXPECT_FALSE(child<QComboBox>("CB_FAX_PRINTERS")->isEnabled());
    child<QComboBox>("CB_FAX_MEL")->setCurrentIndex(0);
    typeText(code, QStringLiteral("Zq81xKp"));

    prompts.yes();
    validate();
    EXPECT_EQ(general->FaxCode(), vlfaxMail);
    // The service index, the empty login, the empty code field and the final "|".
    EXPECT_EQ(general->FaxOption(), QStringLiteral("0|||"));
    EXPECT_EQ(storedFaxOption(), QStringLiteral("0|||"));
    EXPECT_EQ(storedFaxCode(), 2);
    const QByteArray file = registryFile();
    EXPECT_FALSE(file.isEmpty());
    EXPECT_FALSE(file.contains("Zq81xKp"));
    // Offered to the keyring, which refused it: kept for the run only.
    EXPECT_EQ(NoKeyring::writes, QStringList { QStringLiteral("Zq81xKp") });
    EXPECT_FALSE(FaxCodeStore::Instance().KeyringWorks());

    // The next opening shows the code kept for the run.
    open();
    QTRY_COMPARE(child<QLineEdit>("EF_FAX_MELPW")->text(), QStringLiteral("Zq81xKp"));
    EXPECT_TRUE(child<QRadioButton>("RB_FAX_MEL")->isChecked());
    EXPECT_EQ(child<QComboBox>("CB_FAX_MEL")->currentIndex(), 0);
    EXPECT_FALSE(dialog->isModified());
}

TEST_F(OptionsDialogTest, SwitchingFromTheMailFaxToNoFaxKeepsTheOption)
{
    general->SetFaxCode(vlfaxMail);
    general->SetFaxOption(QStringLiteral("0|jdupont||"));
    OptionsDialog &d = open();
    EXPECT_EQ(child<QLineEdit>("EF_FAX_MELLogin")->text(), QStringLiteral("jdupont"));
    QTest::mouseClick(child<QRadioButton>("RB_FAX_NONE"), Qt::LeftButton, {}, QPoint(6, 8));
    EXPECT_TRUE(child<QLineEdit>("EF_FAX_MELLogin")->text().isEmpty());
    EXPECT_FALSE(child<QLineEdit>("EF_FAX_MELLogin")->isEnabled());
    EXPECT_FALSE(child<QLabel>("TE_FAX_MELLogin")->isEnabled());
    EXPECT_TRUE(d.isModified());
    prompts.yes();
    validate();
    EXPECT_EQ(general->FaxCode(), vlfaxNone);
    EXPECT_EQ(storedFaxCode(), 0);
    EXPECT_EQ(storedFaxOption(), QStringLiteral("0|jdupont||"));
}

TEST_F(OptionsDialogTest, ACodeLeftInTheRegistryByAnOlderVersionIsTakenOut)
{
    general->SetFaxCode(vlfaxMail);
    general->SetFaxOption(QStringLiteral("0|jdupont|Old5ecret|"));
    OptionsDialog &d = open();
    EXPECT_EQ(child<QLineEdit>("EF_FAX_MELPW")->text(), QStringLiteral("Old5ecret"));
    QTest::mouseClick(child<QRadioButton>("RB_FAX_NONE"), Qt::LeftButton, {}, QPoint(6, 8));
    ASSERT_TRUE(d.isModified());
    prompts.yes();
    validate();
    EXPECT_EQ(storedFaxOption(), QStringLiteral("0|jdupont||"));
    EXPECT_FALSE(registryFile().contains("Old5ecret"));
}

TEST_F(OptionsDialogTest, ThePrinterFaxSelectsTheStoredPrinter)
{
    general->SetFaxCode(vlfaxPrinter);
    general->SetFaxOption(QStringLiteral("|||Fax Canon"));
    OptionsDialog &d = open();
    EXPECT_EQ(child<QComboBox>("CB_FAX_PRINTERS")->currentText(), QStringLiteral("Fax Canon"));
    EXPECT_TRUE(child<QComboBox>("CB_FAX_PRINTERS")->isEnabled());
    EXPECT_FALSE(child<QComboBox>("CB_FAX_MEL")->isEnabled());
    EXPECT_EQ(child<QComboBox>("CB_FAX_MEL")->currentIndex(), -1);
    EXPECT_TRUE(child<QLineEdit>("EF_FAX_MELLogin")->isReadOnly());
    EXPECT_FALSE(child<QLabel>("TE_FAX_MELLogin")->isEnabled());
    child<QComboBox>("CB_FAX_PRINTERS")->setCurrentIndex(0);
    EXPECT_TRUE(d.isModified());
    prompts.yes();
    validate();
    EXPECT_EQ(storedFaxOption(), QStringLiteral("|||Bureau"));
    EXPECT_EQ(storedFaxCode(), 1);

    // A printer that is no longer installed: none selected.
    general->SetFaxOption(QStringLiteral("|||Ancienne"));
    open();
    EXPECT_EQ(child<QComboBox>("CB_FAX_PRINTERS")->currentIndex(), -1);
}

TEST_F(OptionsDialogTest, CheckButtonsReportTheirOutcome)
{
    struct Outcome {
        int result;
        bool found;
        QString error;
    } outcome { 0, false, QString() };
    int checks = 0;
    // Must be set before open(), since the button stays disabled without it. The outcome is
    // captured by reference, so the test changes the next answer without reopening the dialog.
    services.CheckForUpdates = [&](QObject *, const std::function<void(int, bool, const QString &)> &done) {
        ++checks;
        // Answering before the call returns lets the messages be checked right after the click.
        done(outcome.result, outcome.found, outcome.error);
    };
    bool ocrWorks = true;
    services.CheckOcr = [&](const QString &language, QString &description, QString &error) {
        EXPECT_EQ(language, QStringLiteral("FRA"));
        // Both texts are filled in whatever the result, so the dialog has to choose by the return
        // value: the description on success, the error on failure.
        description = QStringLiteral("Moteur de test");
        error = QStringLiteral("Données absentes");
        return ocrWorks;
    };
    open();
    QPushButton *update = child<QPushButton>("PB_CHECKUPDATE");
    ASSERT_TRUE(update->isEnabled());
    update->click();
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Aucune mise-à-jour trouvée !"));
    EXPECT_EQ(prompts.tasks()[0].content,
        QStringLiteral("Vous possédez actuellement la version la plus récente de Vellumio."));
    EXPECT_EQ(prompts.tasks()[0].kind, 2);
    // The button must be usable again once the answer has come, as the clicks below rely on it.
    EXPECT_TRUE(update->isEnabled());

    // Not connected, or a newer version already announced: nothing more.
    prompts.clear();
    // Result 1 stands for the missing connection, while found reports a newer version with result
    // 0. Both must leave the message list empty.
    for (const Outcome &o : { Outcome { 1, false, QString() }, Outcome { 0, true, QString() } }) {
        outcome = o;
        update->click();
    }
    EXPECT_TRUE(prompts.tasks().isEmpty());
    // The page could not be read: said as such, not as "up to date".
    outcome = { 0, false, QStringLiteral("Timeout interne dépassé (10000 ms)") };
    // Result and found are the same as in the first click; only the error text makes the
    // difference between the two messages.
    update->click();
    ASSERT_EQ(prompts.tasks().size(), 1);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Vérification impossible !"));
    EXPECT_EQ(prompts.tasks()[0].detail, QStringLiteral("Timeout interne dépassé (10000 ms)"));
    // One click without news, two silent ones and one failed read.
    EXPECT_EQ(checks, 4);

    prompts.clear();
    child<QPushButton>("PB_OCR_CHECK")->click();
    ocrWorks = false;
    child<QPushButton>("PB_OCR_CHECK")->click();
    ASSERT_EQ(prompts.tasks().size(), 2);
    EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Fonctionnalités OCR actives !"));
    EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("Les fonctionnalités OCR sont parfaitement configurées."));
    EXPECT_EQ(prompts.tasks()[0].detail, QStringLiteral("Moteur de test"));
    EXPECT_EQ(prompts.tasks()[1].instruction, QStringLiteral("Fonctionnalités OCR invalides !"));
    EXPECT_EQ(
        prompts.tasks()[1].content, QStringLiteral("Les fonctionnalités OCR ne sont pas configurées correctement."));
    EXPECT_EQ(prompts.tasks()[1].detail, QStringLiteral("Données absentes"));
    EXPECT_EQ(prompts.tasks()[1].kind, 2);
}

// The cleaning of scanned pages: off on a fresh installation, each option stored on its own and
// shown again by the next dialog.
TEST_F(OptionsDialogTest, TheScanCleaningOptionsAreStoredAndReadBack)
{
    const char *boxes[] = { "CHK_SCAN_STRAIGHTEN", "CHK_SCAN_TRIM", "CHK_SCAN_BLANK", "CHK_SCAN_UPRIGHT" };
    const char *keys[] = { "Straighten", "TrimBorders", "RemoveBlankPages", "UprightPages" };
    const QString captions[] = { QStringLiteral("Redresser les pages"), QStringLiteral("Rogner les bords"),
        QStringLiteral("Retirer les pages blanches"), QStringLiteral("Remettre les pages à l'endroit") };
    const QString scanner = RegJoinKey(general->DefaultRegistrySection(), QStringLiteral("Scanner"));
    const auto stored = [&](const char *key) {
        const Result<bool> v = RegReadBool(scanner, QString::fromLatin1(key), false);
        EXPECT_TRUE(v.ok()) << key;
        return v.ok() && v.value();
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(keys[i]);
        // Each in turn: only that one on.
        open();
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(child<QCheckBox>(boxes[j])->text(), captions[j]);
            EXPECT_EQ(child<QCheckBox>(boxes[j])->isChecked(), i > 0 && j == i - 1);
            child<QCheckBox>(boxes[j])->setChecked(j == i);
        }
        prompts.yes();
        validate();
        EXPECT_FALSE(dialog->isVisible());
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(stored(keys[j]), j == i) << keys[j];
        // A new settings object reads them back.
        general = std::make_unique<AppSettings>();
        EXPECT_EQ(general->ScanStraighten(), i == 0);
        EXPECT_EQ(general->ScanTrimBorders(), i == 1);
        EXPECT_EQ(general->ScanRemoveBlankPages(), i == 2);
        EXPECT_EQ(general->ScanUprightPages(), i == 3);
        dialog.reset();
    }
}
