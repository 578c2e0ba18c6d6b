/*
 * Opens a document's file with another desktop application, either the default one or one chosen
 * from a list. Both commands take the path from the window's document and do nothing when it is
 * empty. The choosing command looks up applications by the file's MIME type, gets an index into
 * that list from a callback or from the modal chooser, builds the command line for the file and
 * starts it as a detached process. Only the index comes back, so the chooser's rows have to stay
 * in the order of the applications.
 */
#include "ui/documents/open_with_dialog.h"

#include "core/common/desktop_shell.h"
#include "ui/common/message_dialogs.h"
#include "ui/documents/document_window.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMimeDatabase>
#include <QPushButton>
#include <QVBoxLayout>

TOpenWithDialog::TOpenWithDialog(const QString &file, const QList<TDesktopApplication> &applications, QWidget *parent)
    : QDialog(parent)
    , m_applications(applications)
    , m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("DLG_OPENWITH"));
    setWindowTitle(QStringLiteral("Ouvrir avec"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(
        QStringLiteral("Choisissez l'application qui ouvrira le fichier « %1 » :").arg(QFileInfo(file).fileName()),
        this);
    label->setWordWrap(true);
    layout->addWidget(label);
    m_list->setObjectName(QStringLiteral("LB_APPLICATIONS"));
    m_list->setIconSize(QSize(24, 24));
    // Rows are appended in the order of `applications`, unsorted, so row n is application n for
    // chosen() and for OpenDocumentWith(); sorting the list widget would open the wrong entry.
    for (const TDesktopApplication &app : applications)
        new QListWidgetItem(QIcon::fromTheme(app.iconName), app.name, m_list);
    // An empty list leaves the current row at -1, which chosen() and OpenDocumentWith() both treat
    // as no choice.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    layout->addWidget(m_list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Ouvrir"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(420, 360);
}

TDesktopApplication TOpenWithDialog::chosen() const
{
    const int row = m_list->currentRow();
    return row >= 0 && row < m_applications.size() ? m_applications.at(row) : TDesktopApplication {};
}

void OpenDocumentFile(DocumentWindow *window)
{
    const QString file = window->document()->fileName();
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    if (const Outcome opened = OpenFileWithShell(file, QStringLiteral("open")); !opened)
        ShowTaskMessage(tmkWarning, QStringLiteral("Ouverture impossible !"),
            QStringLiteral("Aucune application de votre bureau n'a pu ouvrir ce document."), opened.detail());
}

void OpenDocumentWith(DocumentWindow *window,
    const std::function<int(const QString &file, const QList<TDesktopApplication> &apps)> &choose)
{
    const QString file = window->document()->fileName();
    if (file.isEmpty())
        return;
    if (!QFileInfo::exists(file)) {
        ShowTaskMessage(tmkWarning, QStringLiteral("Fichier introuvable !"),
            QStringLiteral("Le fichier du document n'existe plus."), file);
        return;
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
    const QList<TDesktopApplication> apps = ApplicationsForMimeType(type.name());
    if (apps.isEmpty()) {
        ShowTaskMessage(tmkWarning, QStringLiteral("Aucune application disponible !"),
            QStringLiteral("Votre bureau ne déclare aucune application pour les fichiers de type « %1 »")
                .arg(type.comment()),
            file);
        return;
    }
    // -1 stands for no choice: it stays when the dialog is cancelled, and a callback returns it
    // for the same purpose.
    int index = -1;
    if (choose) {
        index = choose(file, apps);
    } else {
        TOpenWithDialog dialog(file, apps, window);
        if (dialog.exec() == QDialog::Accepted)
            index = dialog.list()->currentRow();
    }
    // The range is checked at both ends because the index may come from a callback; with three
    // applications only 0, 1 and 2 go on.
    if (index < 0 || index >= apps.size())
        return;
    // The first element is the program and the rest its arguments, so an empty list has nothing to
    // start and is reported like a failed launch.
    const QStringList args = DesktopExecArguments(apps.at(index).exec, file);
    if (args.isEmpty() || !desktopShell().startDetached(args.first(), args.mid(1)))
        ShowTaskMessage(tmkError, QStringLiteral("Ouverture impossible !"),
            QStringLiteral("L'application « %1 » n'a pu être lancée.").arg(apps.at(index).name), apps.at(index).exec);
}

void AddOpenCommands(DocumentWorkspace::Commands &commands)
{
    commands.open = [](DocumentWindow *window) { OpenDocumentFile(window); };
    commands.openWith = [](DocumentWindow *window) { OpenDocumentWith(window); };
}
