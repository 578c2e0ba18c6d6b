/*
 * Drives a GaugeController through its runs and reads the outcome from the window that form()
 * returns. Show() starts a run, with a percentage when its second argument is true and a marquee
 * when it is false; Update() then changes the three texts and the value, and Close() ends the run.
 * A text of "-" leaves its line as it is. The bar, the window's position and the taskbar progress
 * are expected to move together. After Close() form() is null, so a window pointer taken before
 * must not be used again.
 */
#include "ui/common/gauge_controller.h"

#include "ui/common/gauge_widgets.h"
#include "ui/common/gauge_window.h"
#include "ui/common/look_helpers.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

TEST(Gauge, PercentageOnlyMovesForwardWithinBounds)
{
    GaugeController gauge;
    gauge.Show(QStringLiteral("Assemblage"), true);
    GaugeWindow *w = gauge.form();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->marquee());

    struct Step {
        qint16 value;
        int expected;
    } steps[] = { { 50, 50 }, { 40, 50 }, { -5, 50 }, { 150, 100 }, { 60, 100 } };
    // One run goes through all the steps, so each result depends on those before: 50 is taken, 40
    // and -5 are lower and leave 50, 150 is cut to 100, and 60 can no longer bring it down.
    for (const Step &s : steps) {
        gauge.Update(QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), s.value);
        // The same value must show in three places: the window, its bar and the taskbar.
        EXPECT_EQ(w->position(), s.expected) << s.value;
        EXPECT_EQ(w->findChild<TxxFlatBar *>("OBJ_PROGRESS")->value(), s.expected) << s.value;
        EXPECT_EQ(w->taskbar().position(), s.expected) << s.value;
    }
    // 100 out of 100 gives the full fraction, and reaching the end does not change the taskbar
    // state.
    EXPECT_DOUBLE_EQ(w->taskbar().fraction(), 1.0);
    EXPECT_EQ(w->taskbar().state(), TxxTaskbarProgress::Normal);

    // A new run starts from 0 again.
    gauge.Close();
    EXPECT_EQ(gauge.form(), nullptr);
    gauge.Show(QStringLiteral("Suite"), true);
    gauge.Update(QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), 10);
    // 10 is below the 100 reached by the previous run; it would be refused if that position were
    // carried over.
    EXPECT_EQ(gauge.form()->position(), 10);
}

TEST(Gauge, TextsDashKeepsAndMarqueeIgnoresValues)
{
    GaugeController gauge;
    gauge.Show(QStringLiteral("Reconnaissance"), false);
    GaugeWindow *w = gauge.form();
    EXPECT_TRUE(w->marquee());
    EXPECT_EQ(w->Operation(), QStringLiteral("Reconnaissance"));
    EXPECT_EQ(w->Text1(), QString());
    EXPECT_EQ(w->taskbar().state(), TxxTaskbarProgress::Indeterminate);

    gauge.Update(QStringLiteral("-"), QStringLiteral("Page 1"), QStringLiteral("-"), 30);
    EXPECT_EQ(w->Operation(), QStringLiteral("Reconnaissance"));
    EXPECT_EQ(w->Text1(), QStringLiteral("Page 1"));
    // The 30 is dropped because this run was started as a marquee, while the text of the same call
    // is applied.
    EXPECT_EQ(w->position(), 0);
    EXPECT_TRUE(w->marquee());
    // Kept as a baseline, so the checks below count only the runs caused by their own call.
    const int runs = gauge.messageLoopRuns();
    // Nothing to change: the message loop is not run.
    gauge.Update(QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), 30);
    // The 30 does not count as a change either, since the marquee ignores it.
    EXPECT_EQ(gauge.messageLoopRuns(), runs);
    // An empty text replaces the line.
    gauge.Update(QString(), QStringLiteral("-"), QStringLiteral("-"), 0);
    EXPECT_EQ(w->Operation(), QString());
    // One changed line is enough for exactly one more run of the message loop.
    EXPECT_EQ(gauge.messageLoopRuns(), runs + 1);
}

TEST(Gauge, UpdateWithoutRunningWindowDoesNothing)
{
    GaugeController gauge;
    gauge.Update(QStringLiteral("Op"), QStringLiteral("T1"), QStringLiteral("T2"), 50);
    EXPECT_EQ(gauge.messageLoopRuns(), 0);
    // A controller that was never shown still returns a window, unlike one that was closed, for
    // which form() is null.
    ASSERT_NE(gauge.form(), nullptr);
    EXPECT_NE(gauge.form()->Operation(), QStringLiteral("Op"));
    gauge.Show(QStringLiteral("Op"), true);
    gauge.Close();
    gauge.Update(QStringLiteral("Op"), QStringLiteral("T1"), QStringLiteral("T2"), 50);
    // An update that comes after the end must not bring the window back.
    EXPECT_EQ(gauge.form(), nullptr);
}

TEST(Gauge, ErrorAndPauseColoursThenBackToNormal)
{
    GaugeController gauge;
    gauge.SetBusyColor(clHotLight);
    gauge.Show(QStringLiteral("Op"), true);
    GaugeWindow *w = gauge.form();
    gauge.Update(QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), 20);
    // The colour given before Show() is the one the bar takes in its normal state.
    EXPECT_EQ(w->barColor(), xxNamedColor(QStringLiteral("clHotLight")));

    gauge.UpdateError();
    EXPECT_EQ(w->barColor(), QColor(Qt::red));
    EXPECT_EQ(w->taskbar().state(), TxxTaskbarProgress::Error);
    // An ordinary update is enough to leave the error state: no separate reset call is needed, and
    // the busy colour returns with it.
    gauge.Update(QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), 30);
    EXPECT_EQ(w->state(), pbsNormal);
    EXPECT_EQ(w->barColor(), xxNamedColor(QStringLiteral("clHotLight")));
    EXPECT_EQ(w->taskbar().state(), TxxTaskbarProgress::Normal);

    gauge.UpdatePause();
    EXPECT_EQ(w->barColor(), QColor(Qt::yellow));
    EXPECT_EQ(w->taskbar().state(), TxxTaskbarProgress::Paused);
}

TEST(Gauge, RunningWindowRefusesToClose)
{
    GaugeController gauge;
    gauge.Show(QStringLiteral("Op"), true);
    GaugeWindow *w = gauge.form();
    // Tag is 0 while the gauge runs and 1 once CloseGauge() has ended it; closing is accepted only
    // in the second case.
    EXPECT_EQ(w->Tag(), 0);
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    // close() returns false when the window refuses the close event.
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);

    // Called on the window itself and not through the controller's Close(), so w can still be used
    // below.
    w->CloseGauge();
    EXPECT_EQ(w->Tag(), 1);
    EXPECT_FALSE(w->isVisible());
    // Shown again so that close() acts on a visible window, this time with the run over.
    w->show();
    EXPECT_TRUE(w->close());
}

TEST(Gauge, WaitSwitchesToMarqueeAndTitleFallsBack)
{
    GaugeController gauge;
    gauge.Show(QStringLiteral("Op"), true);
    gauge.Wait(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"));
    EXPECT_TRUE(gauge.form()->marquee());
    // The texts given to Wait() do not replace the operation line set by Show().
    EXPECT_EQ(gauge.form()->Operation(), QStringLiteral("Op"));
    gauge.SetTitle(QStringLiteral("Assembler"));
    EXPECT_EQ(gauge.form()->windowTitle(), QStringLiteral("Assembler"));
    gauge.SetTitle(QString());
    // An empty title is applied as it is; the previous one does not stay.
    EXPECT_EQ(gauge.form()->windowTitle(), QString());
    // A percentage update leaves the marquee.
    gauge.Update(QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"), 5);
    // Unlike a run started with Show(..., false), which stays a marquee, one switched by Wait()
    // goes back to a percentage on the next value.
    EXPECT_FALSE(gauge.form()->marquee());
    EXPECT_EQ(gauge.form()->position(), 5);
}

// A line too long for the window: a file path in it loses its middle, the words before it and
// the file name stay, and the whole text is the line's tip; other text is cut at its end.
TEST(Gauge, LongLinesAreShortenedKeepingTheWordsAndTheFileName)
{
    // Kept apart from the path so the checks can tell the words, which must survive whole, from
    // the path, which may be cut.
    const QString words = QStringLiteral("Reconnaître les caractères du document ");
    const QString path = QStringLiteral("/home/utilisateur/Documents/Numérisations de l'année/Factures/lettre.png");
    GaugeController gauge;
    gauge.Show(words + path, true);
    gauge.Update(QStringLiteral("-"), QStringLiteral("Traitement en cours... Patience."),
        QStringLiteral("Une très longue explication qui ne tient pas sur la ligne de la fenêtre de progression"), 10);
    GaugeWindow *w = gauge.form();
    ASSERT_NE(w, nullptr);
    // The labels are found by object name, so renaming them in the window breaks this test.
    auto *operation = w->findChild<QLabel *>(QStringLiteral("TE_DGGOperat"));
    auto *text1 = w->findChild<QLabel *>(QStringLiteral("TE_DGGText1"));
    auto *text2 = w->findChild<QLabel *>(QStringLiteral("TE_DGGText2"));
    ASSERT_TRUE(operation && text1 && text2);

    // Operation() returns the full text; only the label holds the shortened one.
    EXPECT_EQ(w->Operation(), words + path);
    const QString shown = operation->text();
    // The cut falls inside the path: at least its first three characters remain after the words.
    EXPECT_TRUE(shown.startsWith(words + QStringLiteral("/ho"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/lettre.png"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    // Measured with the label's own font against the width inside its margins, so the text really
    // fits whatever font is in use.
    EXPECT_LE(QFontMetrics(operation->font()).horizontalAdvance(shown), operation->contentsRect().width());
    EXPECT_EQ(operation->toolTip(), words + path);

    EXPECT_EQ(text1->text(), QStringLiteral("Traitement en cours... Patience."));
    // A line that fits is left whole and gets no tip.
    EXPECT_TRUE(text1->toolTip().isEmpty());
    EXPECT_TRUE(text2->text().startsWith(QStringLiteral("Une très longue explication")));
    // This text holds no path, so the ellipsis comes last and the beginning is kept.
    EXPECT_TRUE(text2->text().endsWith(QChar(0x2026))) << text2->text().toStdString();
    EXPECT_LE(QFontMetrics(text2->font()).horizontalAdvance(text2->text()), text2->contentsRect().width());
    gauge.Close();
}
