/*
 * Turns the script from the environment into queued answers and a list of steps, then plays the
 * steps against the running program. Loading also installs the scripted prompts, which stay in
 * force until the automation object is destroyed. The steps run one after the other in a single
 * call, and a dump reads the state the earlier steps left in the workspace and the prompts.
 */
#include "app/test_automation.h"

#include "ui/common/scripted_prompts.h"
#include "ui/documents/document_recovery.h"
#include "ui/documents/document_window.h"
#include "ui/documents/document_workspace.h"
#include "ui/documents/image_view.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QToolButton>

class TestAutomation
{
public:
    QStringList steps;
    TxxScriptedPrompts prompts;
    // Declared after `prompts`, so it is destroyed first: the scope holds a pointer to them.
    std::unique_ptr<TxxScopedPrompts> installed;
};

void DeleteTestAutomation(TestAutomation *automation)
{
    // Deleted here because the class is incomplete in the header, where the deleter is defined.
    delete automation;
}

std::unique_ptr<TestAutomation, TestAutomationDeleter> LoadTestAutomation()
{
    const QString script = qEnvironmentVariable("VELLUMIO_TEST_SCRIPT");
    if (script.isEmpty())
        return nullptr;
    std::unique_ptr<TestAutomation, TestAutomationDeleter> automation(new TestAutomation);
    // Answers are queued at once, wherever they stand in the script: "scan;answer=yes;quit" queues
    // one yes and leaves the steps "scan" and "quit".
    for (const QString &step : script.split(u';', Qt::SkipEmptyParts)) {
        if (step == QStringLiteral("answer=yes"))
            automation->prompts.yes();
        else if (step == QStringLiteral("answer=no"))
            automation->prompts.no();
        else
            automation->steps << step;
    }
    automation->installed = std::make_unique<TxxScopedPrompts>(&automation->prompts);
    return automation;
}

namespace {

void dump(TestAutomation &automation, DocumentWorkspace &documents, DocumentRecovery &recovery, const QString &folder)
{
    if (recovery.writer())
        recovery.writer()->waitForIdle(120000);
    QDir().mkpath(folder);
    QStringList titles;
    int n = 0;
    const auto windows = documents.area()->subWindowList(QMdiArea::CreationOrder);
    for (QMdiSubWindow *sub : windows) {
        auto *w = qobject_cast<DocumentWindow *>(sub);
        if (!w)
            continue;
        // Counted after the type check, so the image numbers have no gaps and <n>.png matches line
        // n of titles.txt.
        ++n;
        w->IMG_DOCUMENT()->graphic().image().save(QDir(folder).filePath(QStringLiteral("%1.png").arg(n)));
        titles << w->document()->caption() + u'\t' + QString::number(w->IMG_DOCUMENT()->graphic().XDotsPerInch());
    }
    QStringList questions;
    for (const TxxTaskRequest &t : automation.prompts.tasks())
        questions << t.instruction + u'\t' + QString(t.content).replace(u'\n', u' ');
    const auto write = [&](const QString &name, const QStringList &lines) {
        QFile f(QDir(folder).filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write((lines.join(u'\n') + u'\n').toUtf8());
    };
    write(QStringLiteral("titles.txt"), titles);
    write(QStringLiteral("questions.txt"), questions);
    // Written after the other files are closed, so a test that waits for this file finds them
    // complete.
    write(QStringLiteral("done"), {});
}

} // namespace

void RunTestAutomation(
    TestAutomation &automation, QWidget &mainWindow, DocumentWorkspace &documents, DocumentRecovery &recovery)
{
    // The source's settings dialog is accepted as a user pressing its OK button would.
    auto *accepter = new QTimer(&mainWindow);
    // A timer, because a click can sit in a modal dialog's own event loop before it returns;
    // timeouts still arrive there and can accept the dialog.
    QObject::connect(accepter, &QTimer::timeout, accepter, [] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && QByteArray(modal->metaObject()->className()) == "TwainSourceSettingsDialog")
            static_cast<QDialog *>(modal)->accept();
    });
    accepter->start(100);
    for (const QString &step : automation.steps) {
        if (step == QStringLiteral("scan")) {
            if (auto *button = mainWindow.findChild<QToolButton *>(QStringLiteral("PB_IMAGESACQUERIR_NUMERISER")))
                button->click();
        } else if (step.startsWith(QStringLiteral("dump="))) {
            dump(automation, documents, recovery, step.mid(5));
        } else if (step == QStringLiteral("quit")) {
            // The exit is queued for the event loop, so steps after "quit" in the script still run
            // first.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
    }
}
