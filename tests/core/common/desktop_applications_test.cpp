/*
 * Builds small folders of .desktop files and checks which entries ApplicationsForMimeType returns
 * for a type, in what order and under which id. It also checks how DesktopExecArguments turns an
 * Exec line and a file into an argument list. The folder to search is passed in explicitly, so the
 * results do not depend on the applications installed on the computer.
 */
#include "core/common/desktop_applications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void writeEntry(const QString &path, const QByteArray &text)
{
    // QFile::open does not create folders, and an entry such as kde/editor.desktop lies one level
    // down.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(DesktopApplications, EntriesOfTheTypeAndItsParentsVisibleOnly)
{
    QTemporaryDir dir;
    const QString apps = dir.filePath(QStringLiteral("applications"));
    writeEntry(apps + "/viewer.desktop",
        "[Desktop Entry]\nType=Application\nName=Viewer\nName[fr]=Visionneuse\nExec=viewer %U\nMimeType=image/png;\n");
    writeEntry(apps + "/hidden.desktop",
        "[Desktop Entry]\nType=Application\nName=Hidden\nExec=h %f\nNoDisplay=true\nMimeType=image/png;\n");
    writeEntry(apps + "/kde/editor.desktop",
        "[Desktop Entry]\nType=Application\nName=Editor\nExec=ed\nMimeType=application/octet-stream;\n");
    writeEntry(
        apps + "/pdf.desktop", "[Desktop Entry]\nType=Application\nName=Pdf\nExec=pdf %f\nMimeType=application/pdf;\n");
    const QList<TDesktopApplication> found = ApplicationsForMimeType(QStringLiteral("image/png"), { apps });
    ASSERT_EQ(found.size(), 2);
    // The entry for the exact type leads although Editor sorts before Visionneuse. Editor
    // qualifies through application/octet-stream, a parent of image/png, and its subfolder becomes
    // the kde- prefix of its id.
    EXPECT_EQ(found[0].name, QStringLiteral("Visionneuse"));
    EXPECT_EQ(found[0].id, QStringLiteral("viewer.desktop"));
    EXPECT_EQ(found[1].id, QStringLiteral("kde-editor.desktop"));
}

// image/jpeg has an alias (image/pjpeg) and parents: an entry naming only the alias counts as
// one of the exact type, ahead of one that names a parent.
TEST(DesktopApplications, AnAliasOfTheTypeIsTheExactType)
{
    QTemporaryDir dir;
    const QString apps = dir.filePath(QStringLiteral("applications"));
    // Both its name and its file name sort first, so its second place below shows that closeness
    // to the type outranks the alphabet.
    writeEntry(apps + "/any.desktop",
        "[Desktop Entry]\nType=Application\nName=Aaa\nExec=any\nMimeType=application/octet-stream;\n");
    writeEntry(
        apps + "/old.desktop", "[Desktop Entry]\nType=Application\nName=Old\nExec=old %f\nMimeType=image/pjpeg;\n");
    writeEntry(
        apps + "/text.desktop", "[Desktop Entry]\nType=Application\nName=Text\nExec=text %f\nMimeType=text/plain;\n");
    const QList<TDesktopApplication> found = ApplicationsForMimeType(QStringLiteral("image/jpeg"), { apps });
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].id, QStringLiteral("old.desktop"));
    EXPECT_EQ(found[1].id, QStringLiteral("any.desktop"));
}

TEST(DesktopApplications, ExecLineKeepsTheFileOneArgument)
{
    const QString file = QStringLiteral("/tmp/a b;$(x).png");
    // %f gives the path and %U a URL; %i and %c vanish, and %% is a plain percent sign. A line
    // without a file code gets the file at its end. Single quotes do not group words: 'echo %f'
    // splits at the space, and the file follows the leftover quote as an argument of its own
    // instead of being pasted into shell text.
    struct Case {
        const char *exec;
        QStringList expected;
    } cases[] = {
        { "viewer %f", { "viewer", file } },
        { "viewer --new %U", { "viewer", "--new", "file:///tmp/a%20b;$(x).png" } },
        { "\"/opt/my app/run\" -x %i %c", { "/opt/my app/run", "-x", file } },
        { "sh -c 'echo %f'", { "sh", "-c", "'echo", "'", file } },
        { "tool 100%%", { "tool", "100%", file } },
        { "", {} },
    };
    for (const Case &c : cases)
        EXPECT_EQ(DesktopExecArguments(QString::fromUtf8(c.exec), file), c.expected) << c.exec;
}

} // namespace
