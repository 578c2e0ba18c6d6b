#include "ui/dialogs/balloon_hint.h"

#include "support/run_past.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct BalloonFixture : ::testing::Test {
    QWidget form;
    QLineEdit *field = new QLineEdit(&form);
    BalloonHint hint { &form };
    BalloonFixture()
    {
        form.resize(300, 200);
        field->setGeometry(20, 20, 120, 24);
        form.show();
    }
};

} // namespace

TEST(BalloonHintDelay, ZeroAndNegativeAreIgnoredAndUnsetReadsDefault)
{
    BalloonHint hint;
    EXPECT_EQ(hint.delay(), 3500);
    hint.setDelay(0);
    hint.setDelay(-5);
    EXPECT_EQ(hint.delay(), 3500);
    hint.setDelay(7500);
    hint.setDelay(-5);
    EXPECT_EQ(hint.delay(), 7500);
}

TEST(BalloonHintKinds, TitlesFollowTheKind)
{
    EXPECT_EQ(BalloonHint::defaultTitle(-1), QStringLiteral("Erreur !"));
    EXPECT_EQ(BalloonHint::defaultTitle(0), QStringLiteral("Attention !"));
    EXPECT_EQ(BalloonHint::defaultTitle(1), QStringLiteral("Information !"));
    EXPECT_EQ(BalloonHint::defaultTitle(7), QStringLiteral("Information !"));
}

TEST_F(BalloonFixture, ShowsAtTheControlAndHidesAfterTheDelay)
{
    hint.setDelay(150);
    QSignalSpy hidden(&hint, &BalloonHint::balloonHidden);
    hint.ShowBalloon(field, QStringLiteral("Texte"), QString(), 0);
    BalloonWidget *b = hint.visibleBalloon();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->title(), QStringLiteral("Attention !"));
    EXPECT_EQ(b->text(), QStringLiteral("Texte"));
    EXPECT_EQ(hint.balloonControl(), field);
    // The tail points inside the control.
    EXPECT_TRUE(QRect(field->mapToGlobal(QPoint(0, 0)), field->size()).contains(b->anchor()));
    ASSERT_TRUE(hidden.wait(10000));
    EXPECT_EQ(hint.visibleBalloon(), nullptr);
}

TEST_F(BalloonFixture, ANewBalloonRestartsTheDelayAndReplacesTheText)
{
    // The first balloon would go after 100 ms, the second after a second from its own show: past
    // the first one's time it is still there.
    QSignalSpy hidden(&hint, &BalloonHint::balloonHidden);
    hint.setDelay(100);
    hint.ShowBalloon(field, QStringLiteral("Un"), QStringLiteral("Titre"), 1);
    hint.setDelay(1000);
    hint.ShowBalloon(field, QStringLiteral("Deux"), QStringLiteral("Titre"), 1);
    testenv::runPast(300);
    EXPECT_EQ(hidden.count(), 0);
    ASSERT_NE(hint.visibleBalloon(), nullptr) << "the second balloon's delay starts afresh";
    EXPECT_EQ(hint.visibleBalloon()->text(), QStringLiteral("Deux"));
    ASSERT_TRUE(hidden.wait(10000));
    EXPECT_EQ(hint.visibleBalloon(), nullptr);
}

TEST_F(BalloonFixture, OnlyTheLastDelayedShowAppears)
{
    QSignalSpy shown(&hint, &BalloonHint::balloonShown);
    hint.ShowBalloonLater(field, QStringLiteral("Premier"), QString(), 1);
    EXPECT_EQ(hint.visibleBalloon(), nullptr) << "nothing shows before the 100 ms";
    // No timer fires between the two calls: the second comes before the first one's time.
    hint.ShowBalloonLater(field, QStringLiteral("Second"), QString(), -1);
    ASSERT_TRUE(shown.wait(10000));
    // Past the time of any other delayed show the two calls could have started.
    testenv::runPast(250);
    EXPECT_EQ(shown.count(), 1);
    ASSERT_NE(hint.visibleBalloon(), nullptr);
    EXPECT_EQ(hint.visibleBalloon()->text(), QStringLiteral("Second"));
    EXPECT_EQ(hint.visibleBalloon()->title(), QStringLiteral("Erreur !"));
}

TEST_F(BalloonFixture, CloseButtonAndHideBalloonWithdrawIt)
{
    hint.ShowBalloon(field, QStringLiteral("Texte"), QString(), 1);
    ASSERT_NE(hint.visibleBalloon(), nullptr);
    auto *close = hint.visibleBalloon()->findChild<QAbstractButton *>(QStringLiteral("PB_BALLOONCLOSE"));
    ASSERT_NE(close, nullptr);
    close->click();
    // The balloon is gone as soon as the click returns, with no event loop turn needed.
    EXPECT_EQ(hint.visibleBalloon(), nullptr);
    hint.ShowBalloonAt(&form, 50, 60, QStringLiteral("Au point"), QStringLiteral("T"), 1);
    ASSERT_NE(hint.visibleBalloon(), nullptr);
    // The point is given in the form's own coordinates, while the anchor is in screen coordinates.
    EXPECT_EQ(hint.visibleBalloon()->anchor(), form.mapToGlobal(QPoint(50, 60)));
    hint.HideBalloon();
    EXPECT_EQ(hint.visibleBalloon(), nullptr);
}

// A balloon shows only at a control the user can see and reach, follows it, and goes when the
// control is hidden (itself or with its page) or a modal window covers it.
TEST_F(BalloonFixture, PointsOnlyAtAVisibleReachableControlAndFollowsIt)
{
    auto *page = new QWidget(&form);
    page->setGeometry(150, 20, 140, 150);
    auto *onPage = new QLineEdit(page);
    onPage->setGeometry(10, 10, 100, 24);
    page->hide();
    const auto inControl = [](QWidget *control, const QPoint &anchor) {
        return QRect(control->mapToGlobal(QPoint(0, 0)), control->size()).contains(anchor);
    };

    // On a hidden page: nothing, at once or later.
    hint.ShowBalloon(onPage, QStringLiteral("Caché"), QString(), 1);
    EXPECT_EQ(hint.visibleBalloon(), nullptr);
    QSignalSpy shown(&hint, &BalloonHint::balloonShown);
    hint.ShowBalloonLater(onPage, QStringLiteral("Caché"), QString(), 1);
    testenv::runPast(250);
    EXPECT_EQ(shown.count(), 0);

    // Shown with its page, then the page goes: the balloon goes with it.
    page->show();
    hint.ShowBalloon(onPage, QStringLiteral("Visible"), QString(), 1);
    ASSERT_NE(hint.visibleBalloon(), nullptr);
    EXPECT_TRUE(inControl(onPage, hint.visibleBalloon()->anchor()));
    page->hide();
    EXPECT_EQ(hint.visibleBalloon(), nullptr);

    // Laid out elsewhere, or its window moved: the tail follows.
    hint.ShowBalloon(field, QStringLiteral("Suit"), QString(), 1);
    ASSERT_NE(hint.visibleBalloon(), nullptr);
    field->move(40, 120);
    EXPECT_TRUE(inControl(field, hint.visibleBalloon()->anchor()));
    form.move(form.pos() + QPoint(30, 20));
    EXPECT_TRUE(QTest::qWaitFor([&] { return inControl(field, hint.visibleBalloon()->anchor()); }, 10000));

    // Another widget of the window laid over it (a document brought to the front): the balloon
    // goes, and none comes while it is covered.
    field->move(20, 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return inControl(field, hint.visibleBalloon()->anchor()); }, 10000));
    auto *cover = new QWidget(&form);
    cover->setGeometry(0, 0, 145, 200);
    cover->setAutoFillBackground(true);
    cover->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return hint.visibleBalloon() == nullptr; }, 10000));
    hint.ShowBalloon(field, QStringLiteral("Couvert"), QString(), 1);
    EXPECT_EQ(hint.visibleBalloon(), nullptr);
    cover->lower();
    hint.ShowBalloon(field, QStringLiteral("Dessus"), QString(), 1);
    ASSERT_NE(hint.visibleBalloon(), nullptr);

    // A modal window over the form takes the balloon away, and none shows while it is open.
    QWidget dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.resize(100, 80);
    dialog.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return hint.visibleBalloon() == nullptr; }, 10000));
    hint.ShowBalloon(field, QStringLiteral("Derrière"), QString(), 1);
    EXPECT_EQ(hint.visibleBalloon(), nullptr);
    dialog.hide();
    hint.ShowBalloon(field, QStringLiteral("Devant"), QString(), 1);
    EXPECT_NE(hint.visibleBalloon(), nullptr);
}
