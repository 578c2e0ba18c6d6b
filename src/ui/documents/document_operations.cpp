/*
 * Opens, lists, prints and closes document windows inside one shared QMdiArea. SetDocumentArea has
 * to run first: until then, creating a window ends in the error box and the list of documents is
 * empty. Opening and printing a bitmap both go through CreateDocumentWindow, which picks the skin,
 * fills the window's fields and then loads the page. RegisterImageFormats stands apart and fills
 * the writer registry by extension.
 */
#include "ui/documents/document_operations.h"

#include "core/imaging/bmp_writer.h"
#include "core/imaging/image_writer_registry.h"
#include "core/imaging/jpeg_writer.h"
#include "core/imaging/png_writer.h"
#include "core/pdf/pdf_graphic.h"
#include "core/settings/app_settings.h"
#include "ui/common/message_dialogs.h"
#include "ui/documents/document_window.h"

#include <QApplication>
#include <QMdiArea>
#include <QPointer>

namespace {

QPointer<QMdiArea> &area()
{
    // QPointer turns null when the area is destroyed, so later calls find no area instead of a
    // dangling pointer.
    static QPointer<QMdiArea> a;
    return a;
}

} // namespace

void SetDocumentArea(QMdiArea *a)
{
    area() = a;
}

QMdiArea *DocumentArea()
{
    return area();
}

TVL20WIMG *CreateDocumentWindow(const TDibGraphic &page, const QString &caption, const QString &tabText,
    const QString &fileName, bool isBitmap, bool startHintTimer, bool printMode, bool showSaveHint)
{
    if (page.isNull() || page.Width() < 1 || page.Height() < 1 || !area()) {
        ShowTaskMessage(tmkError, QStringLiteral("Impossible d'accéder au fichier !"),
            QStringLiteral("Une erreur inattendue est survenue durant l'accès au fichier."));
        return nullptr;
    }
    // Without general settings the W8 skin is used.
    const bool xp = VLGeneral() && VLGeneral()->ModeXP();
    TVL20WIMG *w = xp ? static_cast<TVL20WIMG *>(new TVL20WIMGXP) : static_cast<TVL20WIMG *>(new TVL20WIMGW8);
    area()->addSubWindow(w);
    w->IsBitmap = isBitmap;
    w->ShowSaveHint = showSaveHint;
    w->DocumentFileName = fileName;
    w->setTitles(caption, tabText);
    w->setPrintMode(printMode);
    w->show();
    // The fit needs the window's final size.
    w->loadPage(page);
    w->RefreshSizeText();
    w->RefreshZoomText();
    // Print mode wins over startHintTimer: PrintBitmapDocument passes true for both, and no timer
    // starts.
    if (startHintTimer && !printMode)
        w->startSaveHintTimer();
    return w;
}

TxxResult OpenBitmapDocument(const QString &title, const TDibGraphic &bitmap, bool startHintTimer, bool printMode,
    bool showSaveHint, TVL20WIMG **window)
{
    // Cleared first, so the caller reads null when creation fails.
    if (window)
        *window = nullptr;
    TVL20WIMG *w = CreateDocumentWindow(bitmap, title, title, QString(), true, startHintTimer, printMode, showSaveHint);
    if (!w)
        return xxresERROR;
    if (window)
        *window = w;
    return xxresOK;
}

TxxResult PrintBitmapDocument(const TDibGraphic &bitmap)
{
    TVL20WIMG *w = nullptr;
    const TxxResult opened = OpenBitmapDocument(QStringLiteral("Document à imprimer"), bitmap, true, true, true, &w);
    if (opened != xxresOK)
        return opened;
    w->SetStatusMessage(QStringLiteral("Ce document sera fermé dès l'impression terminée"));
    // This stays the result when no print command is installed.
    TxxResult printed = xxresKO;
    if (TVL20WIMG::commands().printDocument)
        printed = TVL20WIMG::commands().printDocument(w);
    w->CloseConfirmed = true;
    w->close();
    return printed;
}

QList<TVL20WIMG *> OpenDocuments()
{
    QList<TVL20WIMG *> docs;
    if (!area())
        return docs;
    // Activation order puts the latest window last, so the reverse walk gives it index 0;
    // subwindows of other types are skipped.
    const auto windows = area()->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if (auto *d = qobject_cast<TVL20WIMG *>(*it))
            docs.append(d);
    }
    return docs;
}

void MarkDocumentSaved(TVL20WIMG *window)
{
    if (window)
        window->DocumentSaved = true;
}

bool CloseDocumentWindow(TVL20WIMG *window)
{
    // The order matters: a running edit refuses the close before the user is asked anything.
    if (!window || window->editRunning() || !window->FormCloseQuery())
        return false;
    window->CloseConfirmed = true;
    return window->close();
}

void RegisterImageFormats()
{
    const struct {
        const char *extension;
        TImageWriter writer;
    } writers[] = {
        { "BMP", &bmpfile::writeImage },
        { "JPG", &jpegfile::writeImage },
        { "JPEG", &jpegfile::writeImage },
        { "PNG", &pngfile::writeImage },
    };
    for (const auto &w : writers) {
        // A writer registered earlier for an extension is kept, so calling this twice changes
        // nothing.
        if (!ImageWriterRegistry::isRegistered(QString::fromLatin1(w.extension)))
            ImageWriterRegistry::registerWriter(QString::fromLatin1(w.extension), w.writer);
    }
    RegisterPdfImageWriter();
}
