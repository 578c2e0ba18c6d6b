/*
 * Opens, finds and closes document windows inside the area given to setArea, which has to be set
 * before anything can open. Every opening goes through CreateDocumentWindow; OpenBitmapDocument
 * turns its outcome into a result code, and PrintBitmapDocument builds on that to print and close.
 * No separate list of windows is kept: lookups walk the area's subwindows each time, so a window
 * that has left the area is no longer found.
 */
#include "ui/documents/document_workspace.h"

#include "core/settings/app_settings.h"
#include "ui/common/message_dialogs.h"
#include "ui/documents/document_recovery.h"
#include "ui/documents/document_window.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

DocumentWorkspace::DocumentWorkspace(Commands commands)
    : m_commands(std::move(commands))
{
}

void DocumentWorkspace::setArea(QMdiArea *area)
{
    m_area = area;
}

QMdiArea *DocumentWorkspace::area() const
{
    return m_area;
}

void DocumentWorkspace::setRecovery(DocumentRecovery *recovery)
{
    m_recovery = recovery;
}

DocumentRecovery *DocumentWorkspace::recovery() const
{
    return m_recovery;
}

DocumentWindow *DocumentWorkspace::progressTarget() const
{
    // The target is held in a QPointer, which becomes null when the window is destroyed, and
    // qobject_cast passes null through. A closed and deleted window therefore reads as no target.
    return qobject_cast<DocumentWindow *>(m_progressTarget.data());
}

void DocumentWorkspace::setProgressTarget(DocumentWindow *window)
{
    m_progressTarget = window;
}

DocumentWindow *DocumentWorkspace::CreateDocumentWindow(const TDibGraphic &page, const QString &caption,
    const QString &tabText, const QString &fileName, bool isBitmap, bool startHintTimer, bool printMode,
    bool showSaveHint)
{
    // A failure is shown to the user here, so callers only need to pass it on without a second
    // message.
    if (page.isNull() || page.Width() < 1 || page.Height() < 1 || !m_area) {
        ShowTaskMessage(tmkError, QStringLiteral("Impossible d'accéder au fichier !"),
            QStringLiteral("Une erreur inattendue est survenue durant l'accès au fichier."));
        return nullptr;
    }
    // Without settings the modern skin is used.
    const bool xp = appSettings() && appSettings()->ModeXP();
    DocumentWindow *w = xp ? static_cast<DocumentWindow *>(new ClassicDocumentWindow(*this))
                           : static_cast<DocumentWindow *>(new ModernDocumentWindow(*this));
    // The window is itself a QMdiSubWindow, so the area adopts it directly without a wrapper and
    // becomes its parent.
    m_area->addSubWindow(w);
    Document *document = w->document();
    document->setBitmap(isBitmap);
    document->setFileName(fileName);
    document->setTitles(caption, tabText);
    w->setShowSaveHint(showSaveHint);
    w->setPrintMode(printMode);
    w->show();
    // The fit needs the window's final size.
    w->loadPage(page);
    // Both texts come after loadPage, because they read the page's size and the zoom that loading
    // sets.
    w->RefreshSizeText();
    w->RefreshZoomText();
    // Print mode overrides startHintTimer, and below it also keeps the document away from the
    // recovery: a photocopy gets neither a save hint nor a copy for after a crash.
    if (startHintTimer && !printMode)
        w->startSaveHintTimer();
    if (m_recovery && !printMode)
        m_recovery->watch(document);
    return w;
}

TxxResult DocumentWorkspace::OpenBitmapDocument(const QString &title, const TDibGraphic &bitmap, bool startHintTimer,
    bool printMode, bool showSaveHint, DocumentWindow **window)
{
    // Cleared first, so that after a failure the caller holds nullptr and not an old pointer.
    if (window)
        *window = nullptr;
    DocumentWindow *w
        = CreateDocumentWindow(bitmap, title, title, QString(), true, startHintTimer, printMode, showSaveHint);
    if (!w)
        return xxresERROR;
    if (window)
        *window = w;
    return xxresOK;
}

TxxResult DocumentWorkspace::PrintBitmapDocument(const TDibGraphic &bitmap)
{
    DocumentWindow *w = nullptr;
    const TxxResult opened = OpenBitmapDocument(QStringLiteral("Document à imprimer"), bitmap, true, true, true, &w);
    if (opened != xxresOK)
        return opened;
    w->SetStatusMessage(QStringLiteral("Ce document sera fermé dès l'impression terminée"));
    // This result stands when no print command is given; the window is still closed.
    TxxResult printed = xxresKO;
    if (m_commands.printDocument)
        printed = m_commands.printDocument(w);
    // FormCloseQuery is not called on this path: the close is marked as confirmed at once,
    // whatever the print returned.
    w->setCloseConfirmed(true);
    w->close();
    return printed;
}

QList<DocumentWindow *> DocumentWorkspace::OpenDocuments() const
{
    QList<DocumentWindow *> docs;
    if (!m_area)
        return docs;
    const auto windows = m_area->subWindowList(QMdiArea::ActivationHistoryOrder);
    // Qt lists the activation history from oldest to newest, so it is read backwards: windows
    // activated in the order A, C, B come out as B, C, A. Subwindows of other types are skipped.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if (auto *d = qobject_cast<DocumentWindow *>(*it))
            docs.append(d);
    }
    return docs;
}

QList<Document *> DocumentWorkspace::documents() const
{
    QList<Document *> documents;
    for (DocumentWindow *w : OpenDocuments())
        documents.append(w->document());
    return documents;
}

DocumentWindow *DocumentWorkspace::windowOf(const Document *document) const
{
    if (!document || !m_area)
        return nullptr;
    for (QMdiSubWindow *sub : m_area->subWindowList()) {
        auto *w = qobject_cast<DocumentWindow *>(sub);
        if (w && w->document() == document)
            return w;
    }
    return nullptr;
}

void DocumentWorkspace::activate(const Document *document) const
{
    DocumentWindow *window = windowOf(document);
    if (!window)
        return;
    window->show();
    window->raise();
    // The area needs no test here, since windowOf finds nothing without one.
    m_area->setActiveSubWindow(window);
}

bool DocumentWorkspace::closeDocument(const Document *document) const
{
    DocumentWindow *window = windowOf(document);
    return window && CloseDocumentWindow(window);
}

void DocumentWorkspace::MarkDocumentSaved(Document *document)
{
    // The recovery follows the document's modified state: its copy goes.
    if (document)
        document->markWritten();
}

bool DocumentWorkspace::CloseDocumentWindow(DocumentWindow *window)
{
    // The order matters: a running edit refuses the close before FormCloseQuery can ask the user
    // anything, and a null window stops the test first.
    if (!window || window->editRunning() || !window->FormCloseQuery())
        return false;
    window->setCloseConfirmed(true);
    return window->close();
}
