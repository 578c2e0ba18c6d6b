/*
 * Checks that saving an image picks a writer by file extension and that a target file changes only
 * once a write has fully succeeded. The registry tests go through SaveImageToFile with real or
 * fake writers; the AtomicFile tests exercise the replacement step directly. Each test works in
 * its own temporary folder, but the writer registry is reached through static calls and is shared
 * by the whole process, so tests set up or remove the registrations they depend on. After a failed
 * write, the checks are that the old bytes remain and that no stray file is left beside them.
 */
#include "core/imaging/image_writer_registry.h"

#include "core/imaging/atomic_file.h"
#include "core/imaging/test_images.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// The folder's entries other than the given file.
QStringList othersIn(const QString &folder, const QString &file)
{
    // Hidden entries are included so that a leftover temporary file with a dot name is also found.
    // Subfolders are not listed.
    QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    entries.removeAll(file);
    return entries;
}

} // namespace

TEST(ImageWriterRegistry, UnknownExtensionFailsWithTheRegistryMessage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.xyz"));
    const Outcome saved = SaveImageToFile(testimg::pattern(4, 4), path);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.kind(), FailureKind::Unsupported);
    EXPECT_EQ(saved.detail(), QStringLiteral("Graphic files of XYZ format are not supported or not registered"));
    // The refusal has to come before anything is created, so not even an empty page.xyz may
    // remain.
    EXPECT_FALSE(QFile::exists(path));
}

TEST(ImageWriterRegistry, TiffIsBuiltInOthersComeWithRegistration)
{
    // Another test in the same process may already have registered the standard writers, so BMP is
    // removed first to make the refusal below independent of test order.
    ImageWriterRegistry::unregisterWriter(QStringLiteral("BMP"));
    EXPECT_TRUE(ImageWriterRegistry::isRegistered(QStringLiteral(".tif")));
    EXPECT_TRUE(ImageWriterRegistry::isRegistered(QStringLiteral("TIFF")));
    QTemporaryDir dir;
    // The mixed case is deliberate: "Bmp" must be looked up, and reported in the message, as
    // "BMP".
    const QString bmp = dir.filePath(QStringLiteral("page.Bmp"));
    const Outcome refused = SaveImageToFile(testimg::pattern(4, 4), bmp);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.detail(), QStringLiteral("Graphic files of BMP format are not supported or not registered"));

    RegisterStandardImageWriters();
    for (const char *ext : { "BMP", "JPG", "JPEG", "PNG", "TIF", "TIFF" })
        EXPECT_TRUE(ImageWriterRegistry::extensions().contains(QString::fromLatin1(ext))) << ext;
    const Outcome saved = SaveImageToFile(testimg::pattern(4, 4), bmp);
    EXPECT_TRUE(saved) << saved.detail().toStdString();
    // "BM" is the signature that opens a BMP file, so this shows the BMP writer ran and not merely
    // that some file was created.
    EXPECT_TRUE(testimg::readAll(bmp).startsWith("BM"));
}

TEST(ImageWriterRegistry, FailedOrCancelledWriteKeepsThePreviousFileAndLeavesNoTemporary)
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("page.tst");
    const QString path = dir.filePath(name);
    const QByteArray previous("the file that was there before");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(previous);
    // Closing flushes the buffered bytes to disk; the comparisons below read the file back by its
    // path.
    f.close();

    // Writers that get half way and then fail, one that is cancelled, one that throws. The
    // writer's failure comes back as it is.
    for (const FailureKind kind : { FailureKind::WriteFailed, FailureKind::OutOfMemory }) {
        SCOPED_TRACE(failureKindName(kind));
        // The second pass registers the same extension again and expects OutOfMemory, so a later
        // registration must replace the earlier one.
        ImageWriterRegistry::registerWriter(
            QStringLiteral("tst"), [kind](const TDibGraphic &, QIODevice &device, const TImageProgress &) -> Outcome {
                // Output is produced before the failure, so a writer working directly on the
                // target would visibly damage the previous file.
                device.write(QByteArray(1000, 'x'));
                return fail(kind, QStringLiteral("disque plein"));
            });
        const Outcome failed = SaveImageToFile(testimg::pattern(4, 4), path);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.kind(), kind);
        EXPECT_EQ(failed.detail(), QStringLiteral("disque plein"));
        EXPECT_EQ(testimg::readAll(path), previous);
        EXPECT_TRUE(othersIn(dir.path(), name).isEmpty()) << othersIn(dir.path(), name).join(' ').toStdString();
    }

    RegisterStandardImageWriters();
    // The PNG writer is borrowed under the test extension, which is why the standard writers must
    // be registered first.
    ImageWriterRegistry::registerWriter(QStringLiteral("TST"), ImageWriterRegistry::writerFor(QStringLiteral("PNG")));
    int calls = 0;
    // The callback returns true on calls 1 and 2 and false on call 3, which asks for cancellation.
    // A final count of 3 shows that progress is not reported again after that answer.
    EXPECT_TRUE(SaveImageToFile(testimg::pattern(64, 64), path, [&](int) { return ++calls < 3; }).cancelled());
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(testimg::readAll(path), previous);
    EXPECT_TRUE(othersIn(dir.path(), name).isEmpty());

    ImageWriterRegistry::registerWriter(
        QStringLiteral("TST"), [](const TDibGraphic &, QIODevice &device, const TImageProgress &) -> Outcome {
            device.write("partial");
            // The exception must not escape SaveImageToFile: it comes back as WriteFailed, with
            // the exception's text as the detail.
            throw std::runtime_error("boom");
        });
    const Outcome thrown = SaveImageToFile(testimg::pattern(4, 4), path);
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.kind(), FailureKind::WriteFailed);
    EXPECT_EQ(thrown.detail(), QStringLiteral("boom"));
    EXPECT_EQ(testimg::readAll(path), previous);
    EXPECT_TRUE(othersIn(dir.path(), name).isEmpty());
    ImageWriterRegistry::unregisterWriter(QStringLiteral("TST"));
}

TEST(AtomicFile, ReplacesOnCommitOnlyAndReportsAMissingFolder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.bin"));
    ASSERT_TRUE(writeFileAtomically(path, "first"));
    {
        AtomicFile file(path);
        ASSERT_TRUE(file.open());
        file.device()->write("second, never committed");
    } // destroyed without commit
    EXPECT_EQ(testimg::readAll(path), QByteArray("first"));
    EXPECT_TRUE(othersIn(dir.path(), QStringLiteral("out.bin")).isEmpty());

    AtomicFile append(path);
    // The new content starts as a copy of the target with the write position at its end, so " +
    // more" lands after "first". The target itself still reads "first" until the commit.
    const Outcome copied = append.openWithCopyOfTarget();
    ASSERT_TRUE(copied) << copied.detail().toStdString();
    append.device()->write(" + more");
    EXPECT_EQ(testimg::readAll(path), QByteArray("first"));
    ASSERT_TRUE(append.commit());
    EXPECT_EQ(testimg::readAll(path), QByteArray("first + more"));
    const Outcome again = append.commit();
    ASSERT_FALSE(again) << "committed once only";
    EXPECT_EQ(again.kind(), FailureKind::Internal);

    // The parent folder does not exist, and the write is expected to fail rather than create it.
    const QString missing = dir.filePath(QStringLiteral("missing/out.bin"));
    const Outcome refused = writeFileAtomically(missing, "x");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.kind(), FailureKind::NotFound);
    EXPECT_TRUE(refused.detail().startsWith(QStringLiteral("Impossible de créer le fichier \"%1\" : ").arg(missing)))
        << refused.detail().toStdString();
    // Here the folder exists but the file to copy does not, so the error is about reading, not
    // creating.
    AtomicFile absent(dir.filePath(QStringLiteral("absent.bin")));
    const Outcome nothingToCopy = absent.openWithCopyOfTarget();
    ASSERT_FALSE(nothingToCopy);
    EXPECT_EQ(nothingToCopy.kind(), FailureKind::NotFound);
    EXPECT_TRUE(nothingToCopy.detail().startsWith(QStringLiteral("Impossible de lire le fichier")))
        << nothingToCopy.detail().toStdString();
}

namespace {

// Writes `path` atomically as a user who may not write into its folder, and tells how it went:
// "refused" when the write failed as access denied with the French creation error, else what
// happened. Root
// writes into read-only folders: run as root, the write is made by a child process that has
// become the unprivileged user "nobody".
std::string writeAsUserWithoutWriteRight(const QString &path)
{
    const auto attempt = [&path] {
        const Outcome written = writeFileAtomically(path, "second");
        if (written)
            return std::string("written");
        return written.kind() == FailureKind::AccessDenied
                && written.detail().startsWith(QStringLiteral("Impossible de créer le fichier"))
            ? std::string("refused")
            : std::string("other error: ") + failureKindName(written.kind()) + ", " + written.detail().toStdString();
    };
    if (geteuid() != 0)
        return attempt();
    const pid_t pid = fork();
    if (pid == 0) {
        constexpr uid_t nobody = 65534;
        // The order matters: once setuid has given up root, the process may no longer change its
        // groups. Supplementary groups are dropped too, since one of them could still grant
        // access.
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)
            _exit(3);
        const std::string outcome = attempt();
        // Only a small exit code reaches the parent, so the outcome is reduced to a number and the
        // detail of other errors is lost. _exit skips the exit handlers and stream flushing
        // inherited from the parent's test run.
        _exit(outcome == "refused" ? 0 : outcome == "written" ? 1 : 2);
    }
    int status = 0;
    // A failed fork skips waitpid, and a child killed by a signal has no exit code to decode.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return "the child process was lost";
    switch (WEXITSTATUS(status)) {
    case 0:
        return "refused";
    case 1:
        return "written";
    case 3:
        return "could not become nobody";
    default:
        return "other error";
    }
}

} // namespace

// A folder the user may not write into, holding a file anyone may write: the file is neither
// replaced nor written over in place.
TEST(AtomicFile, ReadOnlyFolderLeavesThePreviousFile)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("dossier"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/out.bin");
    // The file has to be created while the folder is still writable.
    ASSERT_TRUE(writeFileAtomically(path, "first"));
    const auto readable = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto enterable = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    const auto writable = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    // With the file itself open to everyone, a fallback that overwrote it in place would succeed
    // and be caught by the content check.
    ASSERT_TRUE(QFile::setPermissions(path, readable | writable));
    // QTemporaryDir creates its folder for the owner alone; without this, "nobody" could not even
    // reach the inner folder, and the refusal would prove nothing about it.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), readable | enterable | QFileDevice::WriteOwner));
    ASSERT_TRUE(QFile::setPermissions(folder, readable | enterable));

    EXPECT_EQ(writeAsUserWithoutWriteRight(path), "refused");
    // Write permission is given back so that the temporary folder's cleanup can delete the file
    // inside.
    QFile::setPermissions(folder, readable | enterable | QFileDevice::WriteOwner);
    EXPECT_EQ(testimg::readAll(path), QByteArray("first"));
    EXPECT_TRUE(othersIn(folder, QStringLiteral("out.bin")).isEmpty());
}
