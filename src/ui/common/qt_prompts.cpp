/*
 * Each request is turned into a Qt dialog that runs modally, and its outcome is copied into the
 * matching answer; the printer set-up returns only a bool and leaves its settings in the caller's
 * printer. Nothing is kept between calls. Message, file and printer dialogs take their parent from
 * ownerFor. File prompts are configured completely under a wait cursor before they run.
 */
#include "ui/common/qt_prompts.h"

#include "ui/common/task_dialog.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>

namespace {

// A live owner gives its top-level window. Otherwise an open modal dialog comes before the active
// window, so that a nested prompt belongs to the dialog already blocking input. The result is null
// when no window is active.
QWidget *ownerFor(const QPointer<QWidget> &owner)
{
    if (owner)
        return owner->window();
    if (QWidget *w = QApplication::activeModalWidget())
        return w;
    return QApplication::activeWindow();
}

// Restores the normal cursor when the dialog is on screen, whatever path is taken.
struct WaitCursor {
    // Override cursors form a stack, so this push needs exactly one pop; `active` keeps the
    // destructor from popping again after release().
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    void release()
    {
        if (active)
            QApplication::restoreOverrideCursor();
        active = false;
    }
    ~WaitCursor() { release(); }
    bool active = true;
};

} // namespace

TxxTaskAnswer TxxQtPrompts::showTask(const TxxTaskRequest &request)
{
    TxxTaskDialog dialog(request, ownerFor(request.owner));
    dialog.exec();
    return dialog.answer();
}

TxxFileAnswer TxxQtPrompts::askFile(const TxxFileRequest &request)
{
    TxxFileAnswer answer;
    WaitCursor cursor;
    QFileDialog dialog(ownerFor(request.owner), request.title, request.initialFolder);
    dialog.setObjectName(request.save ? QStringLiteral("DLG_SAVE") : QStringLiteral("DLG_OPEN"));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(
        request.save ? QFileDialog::AnyFile : (request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
    QFileDialog::Options options;
    if (request.folder) {
        dialog.setFileMode(QFileDialog::Directory);
        options |= QFileDialog::ShowDirsOnly;
    }
    if (request.save && !request.overwritePrompt)
        options |= QFileDialog::DontConfirmOverwrite;
    dialog.setOptions(options);
    if (!request.nameFilters.isEmpty()) {
        dialog.setNameFilters(request.nameFilters);
        // filterIndex counts from 1 and is clamped: with 3 filters, 0 selects the first and 7 the
        // third.
        const int index = qBound(1, request.filterIndex, int(request.nameFilters.size()));
        dialog.selectNameFilter(request.nameFilters.at(index - 1));
    }
    QString suffix = request.defaultExtension;
    if (suffix.startsWith(u'.'))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    // exec() blocks until the dialog closes, so the wait cursor has to go first.
    cursor.release();

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return answer;
    answer.accepted = true;
    answer.path = QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    // indexOf gives -1 for a filter that is not in the list; that becomes 0 and is raised to 1.
    answer.filterIndex = qMax(1, int(request.nameFilters.indexOf(dialog.selectedNameFilter())) + 1);
    // The current folder belongs to the whole process, so this changes how relative paths resolve
    // everywhere.
    if (!request.keepCurrentFolder)
        QDir::setCurrent(QFileInfo(answer.path).absolutePath());
    return answer;
}

TxxColorAnswer TxxQtPrompts::askColor(const TxxColorRequest &request)
{
    QWidget *owner = request.owner ? request.owner.data() : QApplication::activeWindow();
    const QColor chosen = QColorDialog::getColor(request.initial, owner, request.title);
    TxxColorAnswer answer;
    // getColor returns an invalid colour when the user cancels.
    answer.accepted = chosen.isValid();
    answer.color = chosen;
    return answer;
}

bool TxxQtPrompts::setupPrinter(QPrinter &printer, QWidget *owner)
{
    QPrintDialog dialog(&printer, ownerFor(QPointer<QWidget>(owner)));
    dialog.setObjectName(QStringLiteral("DLG_PRINTER"));
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    return dialog.exec() == QDialog::Accepted;
}
