/*
 * Puts a view's selected rectangle, or its whole image, on the system clipboard and reads the
 * clipboard back to confirm it. Each failure leaves through copyFailed(), which shows the reason
 * and supplies the xxresERROR to return.
 */
#include "ui/documents/clipboard_copy.h"

#include "ui/common/message_dialogs.h"
#include "ui/documents/document_window.h"
#include "ui/documents/image_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace {

TxxResult copyFailed(const QString &reason)
{
    ShowTaskMessage(tmkError, QStringLiteral("Echec de la copie dans le presse-papier !"),
        QStringLiteral("Une erreur inattendue est survenue durant la copie dans le presse-papier."), reason);
    return xxresERROR;
}

} // namespace

TxxResult CopyDocumentToClipboard(ImageView *view)
{
    if (!view)
        return copyFailed(QStringLiteral("Aucun document à copier."));
    const QImage &page = view->graphic().image();
    QImage copied;
    if (view->hasSelection()) {
        if (page.isNull())
            return copyFailed(QStringLiteral("Aucune image n'est affichée."));
        // QImage::copy() pads whatever lies outside the image, so the selection is cut to the page
        // first: on a 1000-wide page, a selection 300 wide starting at 900 copies 100 columns.
        copied = page.copy(view->selection().intersected(page.rect()));
    } else if (!page.isNull()) {
        copied = page;
    } else {
        return copyFailed(QStringLiteral("Aucune sélection n'a été faite sur le document."));
    }
    // A null image is how QImage reports that the copy could not be allocated.
    if (copied.isNull())
        return copyFailed(QStringLiteral("La mémoire manque pour copier l'image."));

    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return copyFailed(QStringLiteral("Le presse-papier du système n'est pas disponible."));
    clipboard->setImage(copied);
    // setImage() returns nothing, so looking for an image afterwards is how a refusal is noticed.
    const QMimeData *data = clipboard->mimeData();
    if (!data || !data->hasImage())
        return copyFailed(QStringLiteral("Le presse-papier du système a refusé l'image."));
    ShowTaskMessage(tmkInformation, QStringLiteral("Copie dans le presse-papier réussie !"),
        QStringLiteral("La copie dans le presse-papier a été réalisée avec succès."));
    return xxresOK;
}

void AddClipboardCommands(DocumentWorkspace::Commands &commands)
{
    commands.copyToClipboard = [](DocumentWindow *window) { CopyDocumentToClipboard(window->IMG_DOCUMENT()); };
}
