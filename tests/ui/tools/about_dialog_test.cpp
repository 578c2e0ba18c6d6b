/*
 * Builds the About box from fixed texts and checks its two pages, then checks the uptime formatter
 * by itself. What the system page says depends on the machine running the test, so its headings
 * are compared exactly while its values are only matched against patterns.
 */
#include "ui/tools/about_dialog.h"

#include "core/common/system_information.h"

#include <QLabel>
#include <QListWidget>
#include <QTabWidget>

#include <gtest/gtest.h>

TEST(AboutBoxTest, PagesShowTheApplicationAndThisSystem)
{
    AboutBoxTexts texts;
    texts.FAppName = QStringLiteral("Vellumio");
    texts.FNomModule = QStringLiteral("Module d'essai");
    texts.FCommentaire = QStringLiteral("Numérisation de documents");
    texts.FVersion = QStringLiteral("1.2.3.4");
    AboutDialog box(texts);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("A propos..."));
    auto *pages = box.findChild<QTabWidget *>();
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("Application"));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("Système"));
    EXPECT_EQ(box.findChild<QLabel *>(QStringLiteral("TE_APPNAME"))->font().pointSize(), 24);
    EXPECT_EQ(box.findChild<QLabel *>(QStringLiteral("TE_VERSION"))->text(), QStringLiteral("Version 1.2.3.4"));
    EXPECT_EQ(box.findChild<QLabel *>(QStringLiteral("TE_MODULE"))->text(), QStringLiteral("Module d'essai"));
    EXPECT_EQ(box.findChild<QLabel *>(QStringLiteral("TE_NOTICE"))->font().pointSize(), 6);

    // Copied into a string list so that positions, repeats and the joined text can all be checked.
    QStringList shown;
    for (int i = 0; i < box.systemList()->count(); ++i)
        shown << box.systemList()->item(i)->text();
    const QStringList headings { QStringLiteral("Identification :"), QStringLiteral("Processeur :"),
        QStringLiteral("Mémoire :"), QStringLiteral("Système d'exploitation :"), QStringLiteral("Affichage :"),
        QStringLiteral("Divers :") };
    // Each heading must stand below the one before it. A missing heading gives -1, which is not
    // greater than `at` even on the first turn.
    int at = -1;
    for (const QString &heading : headings) {
        const int found = int(shown.indexOf(heading));
        ASSERT_GT(found, at) << heading.toStdString();
        at = found;
    }
    // Every group ends with its rule and an empty line.
    EXPECT_EQ(shown.count(QString(93, QLatin1Char('-'))), 6);
    EXPECT_EQ(shown.last(), QString());
    const QString all = shown.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("• Utilisateur : ")));
    EXPECT_TRUE(all.contains(QStringLiteral("• Nom du PC : ")));
    EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("• \\d+ proc\\. à \\d+ MHz"))));
    // The leading [1-9] refuses a memory size of 0, which a plain \d+ would accept.
    EXPECT_TRUE(
        all.contains(QRegularExpression(QStringLiteral("• [1-9]\\d* Mo mémoire physique \\(\\d+ % utilisée\\)"))));
    EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("• Définition : \\d+ x \\d+ @ \\d+ Hz"))));
    EXPECT_TRUE(all.contains(QRegularExpression(QStringLiteral("• Actif depuis \\d"))));
    // Either power state will do, since the test may run on mains or on battery.
    EXPECT_TRUE(all.contains(QStringLiteral("• Sur secteur")) || all.contains(QStringLiteral("• Sur batterie")));
}

// 90061 is 86400 + 3600 + 60 + 1, one of each unit, and also fixes the spacing: no blank after the
// days, one before the minutes and seconds. Three days and 120 seconds have no hours or seconds
// left, hence "3j2m".
TEST(AboutBoxTest, UptimeLeavesOutZeroParts)
{
    // With every part zero the seconds are still written, so the text is not empty.
    EXPECT_EQ(FormatUptime(0), QStringLiteral("0s"));
    EXPECT_EQ(FormatUptime(59), QStringLiteral("59s"));
    EXPECT_EQ(FormatUptime(3600), QStringLiteral("1h"));
    EXPECT_EQ(FormatUptime(90061), QStringLiteral("1j1h 1m 1s"));
    EXPECT_EQ(FormatUptime(86400 * 3 + 120), QStringLiteral("3j2m"));
}
