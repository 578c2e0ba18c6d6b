#include "ui/dialogs/window_placement.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

const QRect kWork(0, 0, 1200, 900);
const QRect kScreen(0, 0, 1200, 1000);

// A form whose sizes are stored in an INI file of its own.
struct Persist {
    QTemporaryDir dir;
    QWidget form;
    WindowPlacement *comp = new WindowPlacement(&form);
    explicit Persist(bool resizable = true)
    {
        form.setObjectName(QStringLiteral("XXTEST"));
        form.setGeometry(100, 100, 300, 200);
        if (!resizable)
            form.setFixedSize(300, 200);
        comp->KYRegSection = QStringLiteral("Sizes");
        comp->KYUseReg = false;
        comp->KYRegFile = dir.filePath(QStringLiteral("sizes.ini"));
        comp->setAreasForTest(kWork, kScreen);
    }
    void store(const QString &v)
    {
        QSettings s(comp->KYRegFile, QSettings::IniFormat);
        s.setValue(QStringLiteral("Sizes/XXTEST"), v);
    }
};

} // namespace

TEST(WindowPlacement, SavesLeftTopHeightWidthAndRestoresThem)
{
    Persist p;
    p.form.setGeometry(100, 80, 600, 400);
    p.comp->SaveSizeAndPos();
    EXPECT_EQ(p.comp->storedValue(), QStringLiteral("100*80*400*600"));
    p.form.setGeometry(10, 10, 200, 150);
    p.comp->RestoreSizeAndPos();
    EXPECT_EQ(p.form.geometry(), QRect(100, 80, 600, 400));
}

TEST(WindowPlacement, BoundsOfTheStoredFields)
{
    struct Case {
        QString stored;
        QRect expected;
    };
    // Start: 100,100 300x200; work area 1200x900.
    const Case cases[] = {
        { QStringLiteral("50*60*64*64"), QRect(50, 60, 300, 200) }, // 64 is too small for both
        { QStringLiteral("50*60*65*65"), QRect(50, 60, 65, 65) }, // height needs > 64, width >= 65
        { QStringLiteral("-8*60*300*400"), QRect(100, 60, 400, 300) }, // left -8 refused
        { QStringLiteral("-7*60*300*400"), QRect(-7, 60, 400, 300) }, // left -7 taken
        { QStringLiteral("5*0*300*400"), QRect(5, 100, 400, 300) }, // top must be > 0
        { QStringLiteral("1136*836*901*1201"), QRect(100, 100, 300, 200) }, // beyond the work area
        { QStringLiteral("abc*12"), QRect(-1, 12, 300, 200) }, // not a number counts as -1
    };
    for (const Case &c : cases) {
        Persist p;
        p.store(c.stored);
        p.comp->RestoreSizeAndPos();
        EXPECT_EQ(p.form.geometry(), c.expected) << c.stored.toStdString();
    }
}

TEST(WindowPlacement, DashMaximisesAResizableForm)
{
    Persist p;
    p.store(QStringLiteral("-"));
    p.comp->RestoreSizeAndPos();
    EXPECT_TRUE(p.form.windowState() & Qt::WindowMaximized);
}

TEST(WindowPlacement, FixedFormTakesOnlyThePositionOrIsCentred)
{
    Persist p(false);
    p.store(QStringLiteral("40*50*500*700"));
    p.comp->RestoreSizeAndPos();
    EXPECT_EQ(p.form.geometry(), QRect(40, 50, 300, 200));

    Persist q(false);
    q.comp->RestoreSizeAndPos();
    EXPECT_EQ(q.form.frameGeometry().center(), kScreen.center());
}

TEST(WindowPlacement, MinimisedKeepsTheStoredValueAndClearRemovesIt)
{
    Persist p;
    p.store(QStringLiteral("1*2*300*400"));
    p.form.setWindowState(Qt::WindowMinimized);
    p.comp->SaveSizeAndPos();
    EXPECT_EQ(p.comp->storedValue(), QStringLiteral("1*2*300*400"));
    EXPECT_EQ(p.comp->ClearSizeAndPos(), 1);
    EXPECT_EQ(p.comp->storedValue(), QString());
}

TEST(WindowPlacement, EmptySectionDoesNothing)
{
    Persist p;
    p.comp->KYRegSection.clear();
    p.comp->SaveSizeAndPos();
    QSettings s(p.comp->KYRegFile, QSettings::IniFormat);
    EXPECT_TRUE(s.allKeys().isEmpty());
}

TEST(FormSizeKeeper, EncodeAndDecode)
{
    FormSizeKeeper::Placement p;
    p.geometry = QRect(100, 80, 600, 400);
    EXPECT_EQ(FormSizeKeeper::encode(p), QStringLiteral("100*80*400*600*0"));
    p.maximized = true;
    EXPECT_EQ(FormSizeKeeper::encode(p), QStringLiteral("100*80*400*600*1"));

    const auto back = FormSizeKeeper::decode(QStringLiteral("100*80*400*600*1"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->geometry, QRect(100, 80, 600, 400));
    EXPECT_TRUE(back->maximized);
    // Without the state field: a normal window.
    EXPECT_FALSE(FormSizeKeeper::decode(QStringLiteral("-7*0*400*600"))->maximized);

    for (const char *bad : { "", "-", "1*2*3", "a*b*c*d", "10*10*63*600", "10*10*400*20", "1*2*400*600*x" })
        EXPECT_FALSE(FormSizeKeeper::decode(QString::fromLatin1(bad)).has_value()) << bad;
}
