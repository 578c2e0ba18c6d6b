#pragma once

// The documents of the main window: the tab area that holds their windows, the edits' busy flag
// and progress target, the commands the windows run beyond their own edits (export, print, mail,
// OCR...), and the operations that open, list, mark and close them. The program makes one and
// hands it to whatever opens documents; every document window knows the workspace it lives in.

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"
#include "core/output/output_kind.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class Document;
class DocumentRecovery;
class QMdiArea;
class DocumentWindow;

class DocumentWorkspace
{
public:
    // The operations of the document commands that are not the window's own edits; an item
    // whose operation is not given is disabled.
    struct Commands {
        std::function<void(DocumentWindow *)> saveDefault;
        std::function<void(DocumentWindow *, OutputKind kind)> exportAs;
        std::function<void(DocumentWindow *)> saveBloc;
        std::function<void(DocumentWindow *)> sendMail;
        std::function<void(DocumentWindow *)> print;
        std::function<void(DocumentWindow *)> ocr;
        std::function<void(DocumentWindow *)> copyToClipboard;
        std::function<void(DocumentWindow *)> appendToPdf;
        std::function<void(DocumentWindow *)> open;
        std::function<void(DocumentWindow *)> openWith;
        std::function<void(DocumentWindow *)> properties;
        std::function<void(DocumentWindow *)> rebuildProperties;
        // Printing of the photocopy window (PrintBitmapDocument); its result is the photocopy's.
        std::function<TxxResult(DocumentWindow *)> printDocument;
    };

    DocumentWorkspace() = default;
    explicit DocumentWorkspace(Commands commands);
    DocumentWorkspace(const DocumentWorkspace &) = delete;
    DocumentWorkspace &operator=(const DocumentWorkspace &) = delete;

    // The area that holds the document windows (the main window's); none until set.
    void setArea(QMdiArea *area);
    QMdiArea *area() const;

    // What keeps copies of the unsaved documents for after a crash; none until set.
    void setRecovery(DocumentRecovery *recovery);
    DocumentRecovery *recovery() const;

    Commands &commands() { return m_commands; }
    const Commands &commands() const { return m_commands; }

    // An image edit or export of one of the documents is running; no other starts meanwhile.
    bool busy() const { return m_busy; }
    void setBusy(bool busy) { m_busy = busy; }
    // The window that shows the progress of edits (the active one), or none.
    DocumentWindow *progressTarget() const;
    void setProgressTarget(DocumentWindow *window);

    // Creates a document window of the skin chosen by the ModeXP setting, on a copy of `page`:
    // caption `caption`, tab text `tabText`, the zoom fitted with the 100 % cap, shown. Used by
    // every opening operation. Returns nullptr (after the access error box) when the page is empty
    // or there is no document area.
    DocumentWindow *CreateDocumentWindow(const TDibGraphic &page, const QString &caption, const QString &tabText,
        const QString &fileName, bool isBitmap, bool startHintTimer, bool printMode, bool showSaveHint);

    // Opens a page handed over as a bitmap (the caller keeps its own).
    TxxResult OpenBitmapDocument(const QString &title, const TDibGraphic &bitmap, bool startHintTimer, bool printMode,
        bool showSaveHint, DocumentWindow **window = nullptr);

    // The photocopy: opens the page in print mode, prints it and closes the window whatever the
    // print gave; returns the print's result.
    TxxResult PrintBitmapDocument(const TDibGraphic &bitmap);

    // The windows of the open documents, index 0 being the one most recently brought to the front.
    QList<DocumentWindow *> OpenDocuments() const;
    // The open documents in the same order.
    QList<Document *> documents() const;
    // The window that shows `document`, or none (closed, or of another workspace).
    DocumentWindow *windowOf(const Document *document) const;
    // Brings the window of `document` to the front of the area.
    void activate(const Document *document) const;
    // CloseDocumentWindow on the window of `document`; false when it has none.
    bool closeDocument(const Document *document) const;

    // The document was written (export, block save, assemble dialog): the image as it is now is
    // the one written, and it needs no copy for after a crash.
    static void MarkDocumentSaved(Document *document);

    // Asks the close question; when closing is allowed, closes the window. Returns whether it
    // closed.
    static bool CloseDocumentWindow(DocumentWindow *window);

private:
    Commands m_commands;
    QPointer<QMdiArea> m_area;
    QPointer<DocumentRecovery> m_recovery;
    QPointer<QObject> m_progressTarget;
    bool m_busy = false;
};
