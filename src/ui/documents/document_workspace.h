#pragma once

// The documents of the main window: the tab area that holds their windows, the edits' busy flag
// and progress target, the commands the windows run beyond their own edits (export, print, mail,
// OCR...), and the operations that open, list, mark and close them. The program makes one and
// hands it to whatever opens documents; every document window knows the workspace it lives in.

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>

class DocumentRecovery;
class QMdiArea;
class TVL20WIMG;

class DocumentWorkspace
{
public:
    // The operations of the document commands that are not the window's own edits; an item
    // whose operation is not given is disabled.
    struct Commands {
        std::function<void(TVL20WIMG *)> saveDefault;
        std::function<void(TVL20WIMG *, const QString &extension)> exportAs;
        std::function<void(TVL20WIMG *)> saveBloc;
        std::function<void(TVL20WIMG *)> sendMail;
        std::function<void(TVL20WIMG *)> print;
        std::function<void(TVL20WIMG *)> ocr;
        std::function<void(TVL20WIMG *)> copyToClipboard;
        std::function<void(TVL20WIMG *)> appendToPdf;
        std::function<void(TVL20WIMG *)> open;
        std::function<void(TVL20WIMG *)> openWith;
        std::function<void(TVL20WIMG *)> properties;
        std::function<void(TVL20WIMG *)> rebuildProperties;
        // Printing of the photocopy window (PrintBitmapDocument); its result is the photocopy's.
        std::function<TxxResult(TVL20WIMG *)> printDocument;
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
    TVL20WIMG *progressTarget() const;
    void setProgressTarget(TVL20WIMG *window);

    // Creates a document window of the skin chosen by the ModeXP setting, on a copy of `page`:
    // caption `caption`, tab text `tabText`, the zoom fitted with the 100 % cap, shown. Used by
    // every opening operation. Returns nullptr (after the access error box) when the page is empty
    // or there is no document area.
    TVL20WIMG *CreateDocumentWindow(const TDibGraphic &page, const QString &caption, const QString &tabText,
        const QString &fileName, bool isBitmap, bool startHintTimer, bool printMode, bool showSaveHint);

    // Opens a page handed over as a bitmap (the caller keeps its own).
    TxxResult OpenBitmapDocument(const QString &title, const TDibGraphic &bitmap, bool startHintTimer, bool printMode,
        bool showSaveHint, TVL20WIMG **window = nullptr);

    // The photocopy: opens the page in print mode, prints it and closes the window whatever the
    // print gave; returns the print's result.
    TxxResult PrintBitmapDocument(const TDibGraphic &bitmap);

    // The open documents, index 0 being the window most recently brought to the front.
    QList<TVL20WIMG *> OpenDocuments() const;

    // The document was written (export, block save, assemble dialog): the image as it is now is
    // the one written, and it needs no copy for after a crash.
    static void MarkDocumentSaved(TVL20WIMG *window);

    // Asks the close question; when closing is allowed, closes the window. Returns whether it
    // closed.
    static bool CloseDocumentWindow(TVL20WIMG *window);

private:
    Commands m_commands;
    QPointer<QMdiArea> m_area;
    QPointer<DocumentRecovery> m_recovery;
    QPointer<QObject> m_progressTarget;
    bool m_busy = false;
};
