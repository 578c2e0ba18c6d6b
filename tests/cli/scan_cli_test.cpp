/*
 * Calls the scan and devices commands as functions inside the test process, against SANE's test
 * device or an emulated network scanner, and checks the code they return. Written documents are
 * opened with QPdfDocument to check their page count or size. Each configuration object is created
 * before the calls that rely on it and stays alive during them; blocks keep one from overlapping
 * the next. Failing scans must also leave the output folder as it was.
 */
#include "cli/scan_cli.h"

#include "core/scanning/scanning_test_support.h"
#include "escl/escl_emulator.h"

#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace scantest;

TEST(ScanCli, A4PageGivesAnA4PdfPageAtEachResolution)
{
    SaneTestConfig config;
    QTemporaryDir dir;
    for (int dpi : { 150, 300 }) {
        const QString out = dir.filePath(QStringLiteral("a4-%1.pdf").arg(dpi));
        ASSERT_EQ(cliScan({ "--device", "test:0", "--source", "vitre", "--dpi", QString::number(dpi), "--mode",
                      "couleur", "-o", out }),
            0);
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(out), QPdfDocument::Error::None);
        ASSERT_EQ(pdf.pageCount(), 1);
        const QSizeF points = pdf.pagePointSize(0);
        // One pixel is 0.48 point at 150 dpi and 0.24 at 300, so a page may be off by about two
        // pixels at the lower resolution.
        EXPECT_LE(std::abs(points.width() - 595), 1.0) << dpi;
        EXPECT_LE(std::abs(points.height() - 842), 1.0) << dpi;
    }
}

TEST(ScanCli, FeederBatchGoesIntoOneDocument)
{
    SaneTestConfig config;
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("lot.pdf"));
    // The device is chosen here by its maker and model instead of the name test:0. Scanning has to
    // go on until the feeder is empty and collect its ten sheets.
    ASSERT_EQ(cliScan({ "--device", "Noname frontend-tester", "--source", "chargeur", "--dpi", "50", "--mode", "nb",
                  "-o", out }),
        0);
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(out), QPdfDocument::Error::None);
    EXPECT_EQ(pdf.pageCount(), 10);
}

TEST(ScanCli, RefusalsAndFailures)
{
    QTemporaryDir dir;
    // The failing scans below share this path, so the single check at the end covers them
    // together.
    const QString out = dir.filePath(QStringLiteral("x.pdf"));
    {
        SaneTestConfig config;
        // Arguments that are not understood give 1; a well-formed request for a scanner that is
        // not there gives 2.
        const struct {
            QStringList args;
            int code;
        } cases[] = {
            { { "--dpi", "300" }, 1 }, // no output
            { { "--mode", "sepia", "-o", out }, 1 }, { { "--source", "tiroir", "-o", out }, 1 },
            { { "--dpi", "abc", "-o", out }, 1 }, { { "--bogus", "-o", out }, 1 },
            { { "--device", "nikon:0", "-o", out }, 2 }, // no such scanner
        };
        for (const auto &c : cases)
            EXPECT_EQ(cliScan(c.args), c.code) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(cliDevices({ "--tout" }), 1);
        EXPECT_EQ(cliDevices({}), 0);
    }
    {
        // The device is found and opened, but reading from it reports a paper jam, so the failure
        // comes once scanning is under way.
        SaneTestConfig jammed({ QStringLiteral("read-status-code \"SANE_STATUS_JAMMED\"") });
        EXPECT_EQ(cliScan({ "--dpi", "50", "-o", out }), 2);
    }
    {
        // With only a comment line configured there is no scanner. That is a failure for a scan,
        // while listing no devices is a valid answer.
        SaneTestConfig none({}, { QStringLiteral("# rien") });
        EXPECT_EQ(cliScan({ "-o", out }), 2);
        EXPECT_EQ(cliDevices({}), 0);
    }
    EXPECT_FALSE(QFile::exists(out));
}

TEST(ScanCli, NetworkScannerBatchAndItsFailures)
{
    EsclEmulator emulator;
    ASSERT_TRUE(emulator.start());
    EsclSaneConfig config(emulator);
    QTemporaryDir dir;
    // Both the good batch and the failing ones use these arguments, so only the emulator's
    // behaviour differs between them.
    const QStringList feeder
        = { "--device", config.deviceName(), "--source", "chargeur", "--dpi", "75", "--mode", "gris" };
    {
        const QString out = dir.filePath(QStringLiteral("lot.pdf"));
        ASSERT_EQ(cliScan(feeder + QStringList { "-o", out }), 0);
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(out), QPdfDocument::Error::None);
        EXPECT_EQ(pdf.pageCount(), 10);
    }
    // The line goes after page 2, or the device stays busy: exit 2 and no file, not even a
    // partial one; a file already there under that name is left as it was.
    const QString out = dir.filePath(QStringLiteral("coupe.pdf"));
    QFile previous(out);
    ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
    previous.write("ancien");
    previous.close();
    EsclEmulator::Faults lost;
    lost.dropAfterPages = 2;
    EsclEmulator::Faults busy;
    busy.busyJobs = 1000;
    for (const EsclEmulator::Faults &faults : { lost, busy }) {
        emulator.setFaults(faults);
        // The command writes to this process's own error stream, so it is captured around the
        // call. Only one capture may be active at a time, hence the matching read before the next
        // round.
        testing::internal::CaptureStderr();
        EXPECT_EQ(cliScan(feeder + QStringList { "-o", out }), 2);
        const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
        if (faults.dropAfterPages == 2)
            EXPECT_TRUE(err.contains(QStringLiteral("la liaison avec le scanner a été perdue après 2 page(s)")))
                << err.toStdString();
        else
            EXPECT_TRUE(err.contains(QStringLiteral("le scanner est occupé"))) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("aucun fichier écrit"))) << err.toStdString();
        QFile kept(out);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("ancien"));
    }
    // entryList sorts by name. A visible temporary file left behind by a failed scan would appear
    // as a third entry.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({ "coupe.pdf", "lot.pdf" }));
}
