/*
 * Fills the properties panel of a document window and answers its properties button.
 * AddPropertiesCommands installs both callbacks in the commands the windows use; they receive the
 * window as an argument, so one pair serves whichever window calls them. The panel is rebuilt from
 * the window's Document, while the button goes from the document's file name to the desktop shell
 * and then, if the shell shows nothing, to a dialog made here. Both places take their kilobytes
 * from FileSizeInKilobytes, so the two figures follow the same rounding.
 */
#include "ui/documents/document_properties.h"

#include "core/common/desktop_shell.h"
#include "ui/common/message_dialogs.h"
#include "ui/documents/document_window.h"

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel *sectionTitle(const QString &text, const QString &name)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    label->setContentsMargins(0, 6, 0, 2);
    return label;
}

// The left margin of 10 sets values in under the section titles, which start at 0. The label has
// no parent yet: the form layout it is added to gives it one.
QLabel *item(const QString &text, const QString &name)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setContentsMargins(10, 0, 0, 0);
    return label;
}

// Gives three lines in the fixed order owner, group, others. With read and write for the owner,
// read for the group and nothing else, the result is "propriétaire : lecture, écriture", "groupe :
// lecture", "autres : aucun droit".
QString permissionsText(QFile::Permissions p)
{
    QStringList parts;
    const auto rights = [&](QFile::Permission r, QFile::Permission w, QFile::Permission x, const QString &who) {
        QString s;
        if (p & r)
            s += QStringLiteral("lecture");
        // The comma depends on what is already in the text, so a right that stands alone gets no
        // separator in front.
        if (p & w)
            s += (s.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("écriture");
        if (p & x)
            s += (s.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("exécution");
        parts.append(QStringLiteral("%1 : %2").arg(who, s.isEmpty() ? QStringLiteral("aucun droit") : s));
    };
    rights(QFile::ReadOwner, QFile::WriteOwner, QFile::ExeOwner, QStringLiteral("propriétaire"));
    rights(QFile::ReadGroup, QFile::WriteGroup, QFile::ExeGroup, QStringLiteral("groupe"));
    rights(QFile::ReadOther, QFile::WriteOther, QFile::ExeOther, QStringLiteral("autres"));
    return parts.join(QLatin1Char('\n'));
}

} // namespace

// Adding 1023 before the integer division rounds up: 1 byte gives 1024 / 1024 = 1, 1024 bytes give
// 2047 / 1024 = 1, 1025 bytes give 2048 / 1024 = 2. An empty file gives 0, as do a folder and a
// missing path.
qint64 FileSizeInKilobytes(const QString &path)
{
    const QFileInfo fi(path);
    if (path.isEmpty() || !fi.isFile())
        return 0;
    return (fi.size() + 1023) / 1024;
}

// Can be called again at will: the old rows go before new ones are added. Panel and body are found
// by object name, so renaming either widget makes this return without doing anything.
void RebuildDocumentProperties(DocumentWindow *window)
{
    QWidget *panel = window->propertiesPanel();
    auto *body = panel ? panel->findChild<QWidget *>(QStringLiteral("GB_FLIP_PROP_BODY")) : nullptr;
    if (!body)
        return;
    auto *form = qobject_cast<QFormLayout *>(body->layout());
    if (!form)
        return;
    // removeRow also deletes the row's widgets, so the labels of the previous call do not pile up.
    // The rows below move up, hence index 0 each time.
    while (form->rowCount() > 0)
        form->removeRow(0);

    const Document *document = window->document();
    const QString &fileName = document->fileName();
    const bool hasFile = !fileName.isEmpty();
    form->addRow(sectionTitle(QStringLiteral("Document"), QStringLiteral("GB_PROP_DOCUMENT")));
    // The inner parentheses are needed, since + binds tighter than ?: and the prefix would
    // otherwise become part of the condition.
    form->addRow(item(QStringLiteral("Fichier : ") + (hasFile ? fileName : QStringLiteral("(Document inconnu)")),
        QStringLiteral("LBL_PROP_FILE")));
    form->addRow(item(document->isBitmap() ? QStringLiteral("Image bitmap") : QStringLiteral("Image non bitmap"),
        QStringLiteral("LBL_PROP_KIND")));
    form->addRow(sectionTitle(QStringLiteral("Informations"), QStringLiteral("GB_PROP_INFOS")));
    form->addRow(item(QStringLiteral("Dimensions en pixels : %1 x %2").arg(document->width()).arg(document->height()),
        QStringLiteral("LBL_PROP_DIMENSIONS")));
    if (hasFile)
        form->addRow(
            item(QStringLiteral("Taille : %1 Ko").arg(FileSizeInKilobytes(fileName)), QStringLiteral("LBL_PROP_SIZE")));

    // The file name alone is not enough: without an installed properties callback the button stays
    // disabled.
    if (auto *button = panel->findChild<QPushButton *>(QStringLiteral("PB_PROPERTIES")))
        button->setEnabled(hasFile && bool(window->commands().properties));
}

// Tries in turn: nothing for a document without a file name, a warning when the file has gone from
// the disk, the desktop's window, and last our own dialog.
void ShowDocumentProperties(DocumentWindow *window)
{
    const QString path = window->document()->fileName();
    if (path.isEmpty())
        return;
    if (!QFileInfo::exists(path)) {
        ShowTaskMessage(tmkWarning, QStringLiteral("Fichier introuvable !"),
            QStringLiteral("Le fichier du document n'existe plus : ses propriétés ne peuvent être affichées."), path);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool shown = desktopShell().showItemProperties(path);
    // Override cursors are stacked, so each set needs its restore; doing it before the result is
    // tested covers both ways out.
    QApplication::restoreOverrideCursor();
    if (shown)
        return;
    // No file manager offers its window: ours, beside the document.
    auto *dialog = new TFilePropertiesDialog(path, window);
    // The dialog is not modal and nobody keeps the pointer: it deletes itself on closing, or goes
    // with its parent window if that closes first.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

// The values are read once, while the dialog is built; later changes to the file do not show in an
// open dialog.
TFilePropertiesDialog::TFilePropertiesDialog(const QString &path, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("DLG_FILE_PROPERTIES"));
    const QFileInfo fi(path);
    setWindowTitle(QStringLiteral("Propriétés de %1").arg(fi.fileName()));
    // A fixed French locale keeps day names, month names and digit grouping in the language of the
    // labels, whatever the system's locale.
    const QLocale fr(QLocale::French, QLocale::France);
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fi);

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // The labels get their parent when the form is added to the dialog's layout further down. Rows
    // appear in the order of the calls.
    const auto add = [&](const QString &label, const QString &value, const QString &name) {
        auto *v = new QLabel(value);
        v->setObjectName(name);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        v->setWordWrap(true);
        form->addRow(label, v);
    };
    add(QStringLiteral("Nom :"), fi.fileName(), QStringLiteral("LBL_NAME"));
    add(QStringLiteral("Dossier :"), QDir::toNativeSeparators(fi.absolutePath()), QStringLiteral("LBL_FOLDER"));
    add(QStringLiteral("Type :"), QStringLiteral("%1 (%2)").arg(type.comment(), type.name()),
        QStringLiteral("LBL_TYPE"));
    // Shows the rounded and the exact size together: 1500 bytes give 2523 / 1024 = 2 Ko, followed
    // by the 1500 bytes with French grouping.
    add(QStringLiteral("Taille :"),
        QStringLiteral("%1 Ko (%2 octets)").arg(FileSizeInKilobytes(path)).arg(fr.toString(fi.size())),
        QStringLiteral("LBL_SIZE"));
    const QString dateFormat = QStringLiteral("dddd d MMMM yyyy, HH:mm:ss");
    add(QStringLiteral("Modifié le :"), fr.toString(fi.lastModified(), dateFormat), QStringLiteral("LBL_MODIFIED"));
    add(QStringLiteral("Consulté le :"), fr.toString(fi.lastRead(), dateFormat), QStringLiteral("LBL_READ"));
    add(QStringLiteral("Propriétaire :"), QStringLiteral("%1 (groupe %2)").arg(fi.owner(), fi.group()),
        QStringLiteral("LBL_OWNER"));
    add(QStringLiteral("Droits :"), permissionsText(fi.permissions()), QStringLiteral("LBL_PERMISSIONS"));
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Fermer"));
    // The Close button has the reject role, so it arrives as rejected and not as accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

void AddPropertiesCommands(DocumentWorkspace::Commands &commands)
{
    commands.rebuildProperties = [](DocumentWindow *window) { RebuildDocumentProperties(window); };
    commands.properties = [](DocumentWindow *window) { ShowDocumentProperties(window); };
}
