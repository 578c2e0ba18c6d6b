/*
 * Puts a shown main window with a tabbed workspace around a test and gives helpers that read back
 * what an output run left: gauge values, boxes, files and log lines. The constructor sets a
 * factory that makes recording gauges; they write into one process-wide record, which it clears
 * for the test. Documents come in through open(). The destructor closes those still open, destroys
 * the settings, and resets the factory and the confirmation flag. Files go to a temporary folder
 * named after the process id, removed before and after a test.
 */
#pragma once

// A main window stand-in with open documents, scripted prompts and a recording gauge, for the
// tests of the multi-document outputs.

#include "core/common/progress_gauge.h"
#include "core/pdf/pdf_graphic.h"
#include "core/settings/app_settings.h"
#include "ui/common/scripted_prompts.h"
#include "ui/common/shared_look.h"
#include "ui/documents/document_window.h"
#include "ui/documents/document_workspace.h"
#include "ui/documents/image_formats.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMdiArea>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace outputtest {

// The values every gauge was given, in order (Show counts as a 0).
struct GaugeRecord {
    QList<int> values;
    QStringList texts2;
    int shows = 0;
    int closes = 0;
};

// One record for the whole process, because the factory makes the gauges inside the code under
// test and a test has no pointer to them. Assigning {} starts a fresh count.
inline GaugeRecord &gaugeRecord()
{
    static GaugeRecord r;
    return r;
}

class RecordingGauge : public HeadlessGauge
{
public:
    void Show(const QString &operation, bool showProgress) override
    {
        HeadlessGauge::Show(operation, showProgress);
        ++gaugeRecord().shows;
    }
    void Update(const QString &operation, const QString &text1, const QString &text2, qint16 value) override
    {
        // Nothing else adds to values, so the leading 0 of a run also comes through here. The
        // number is kept as passed, so a cap at 100 seen by a test was applied by the caller.
        HeadlessGauge::Update(operation, text1, text2, value);
        gaugeRecord().values << value;
        gaugeRecord().texts2 << text2;
    }
    void Close() override
    {
        HeadlessGauge::Close();
        ++gaugeRecord().closes;
    }
};

inline TDibGraphic colourPage(QRgb colour, int width = 160)
{
    TDibGraphic p(width, 220, ifTrueColor, 72, 72);
    p.mutableImage().fill(colour);
    return p;
}

// A channel may differ by up to 11, so a colour that went through a lossy format still matches:
// 100 and 111 do, 100 and 112 do not.
inline bool nearColour(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 12 && std::abs(qGreen(a) - qGreen(b)) < 12
        && std::abs(qBlue(a) - qBlue(b)) < 12;
}

// A file that can't be opened gives an empty array, the same as an empty file.
inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The pages of a PDF file: their widths and the colour at (5, 5).
inline QList<QPair<int, QRgb>> pdfPages(const QString &path)
{
    QList<QPair<int, QRgb>> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    TPdfGraphic reader;
    const int n = reader.GetImageCount(f);
    for (int i = 1; i <= n; ++i) {
        // Counting and loading may leave the stream elsewhere, so it goes back to the start before
        // each load. Page numbers run from 1.
        f.seek(0);
        reader.SingleLoadFromStream(f, i);
        out.append({ reader.Width(), reader.image().pixel(5, 5) });
    }
    return out;
}

struct OutputFixture : ::testing::Test {
    TxxScriptedPrompts prompts;
    TxxScopedPrompts installed { &prompts };
    DocumentWorkspace workspace;
    QMainWindow main;
    QMdiArea *area = new QMdiArea;
    std::unique_ptr<AppSettings> settings;
    QString folder;

    OutputFixture()
    {
        RegisterImageFormats();
        setProgressGaugeFactory([] { return std::make_unique<RecordingGauge>(); });
        gaugeRecord() = {};
        area->setViewMode(QMdiArea::TabbedView);
        main.setCentralWidget(area);
        main.resize(900, 700);
        main.show();
        workspace.setArea(area);
        settings.reset();
        settings = std::make_unique<AppSettings>();
        sharedLook().DVAskForConfirmation = false;
        folder = QDir::temp().filePath(QStringLiteral("vl_output_%1").arg(QCoreApplication::applicationPid()));
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
    ~OutputFixture() override
    {
        for (DocumentWindow *w : workspace.OpenDocuments()) {
            w->setCloseConfirmed(true);
            w->close();
        }
        settings.reset();
        sharedLook().DVAskForConfirmation = true;
        setProgressGaugeFactory({});
        QDir(folder).removeRecursively();
    }
    DocumentWindow *open(const TDibGraphic &page, const QString &title)
    {
        DocumentWindow *w = nullptr;
        EXPECT_EQ(workspace.OpenBitmapDocument(title, page, false, false, false, &w), xxresOK);
        return w;
    }
    static QList<Document *> documentsOf(const QList<DocumentWindow *> &windows)
    {
        QList<Document *> documents;
        for (DocumentWindow *w : windows)
            documents << w->document();
        return documents;
    }
    QString path(const QString &name) const { return QDir(folder).filePath(name); }
    QString logPath(const QString &name) const { return settings->LogDir() + name; }
    QStringList logLines(const QString &name) const
    {
        const QString text = QString::fromUtf8(readFile(logPath(name)));
        QStringList lines = text.split(QStringLiteral("\r\n"));
        // Text that ends in a line break splits into one part too many: "a\r\nb\r\n" gives a, b
        // and an empty string, which is dropped. A missing or empty log gives an empty list.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    QStringList instructions() const
    {
        QStringList out;
        for (const TxxTaskRequest &t : prompts.tasks())
            out << t.instruction;
        return out;
    }
};

} // namespace outputtest
