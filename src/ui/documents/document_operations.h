#pragma once

#include "core/common/result.h"
#include "core/imaging/dib_graphic.h"

#include <QList>
#include <QString>

class QMdiArea;
class TVL20WIMG;

// The area of the main window that holds the document windows (set once by the main window).
void SetDocumentArea(QMdiArea *area);
QMdiArea *DocumentArea();

// Creates a document window of the skin chosen by the ModeXP setting, on a copy of `page`:
// caption `caption`, tab text `tabText`, the zoom fitted with the 100 % cap, shown. Used by every
// opening operation. Returns nullptr (after the access error box) when the page is empty or there
// is no document area.
TVL20WIMG *CreateDocumentWindow(const TDibGraphic &page, const QString &caption, const QString &tabText,
    const QString &fileName, bool isBitmap, bool startHintTimer, bool printMode, bool showSaveHint);

// Opens a page handed over as a bitmap (the caller keeps its own).
TxxResult OpenBitmapDocument(const QString &title, const TDibGraphic &bitmap, bool startHintTimer, bool printMode,
    bool showSaveHint, TVL20WIMG **window = nullptr);

// The photocopy: opens the page in print mode, prints it and closes the window whatever the
// print gave; returns the print's result.
TxxResult PrintBitmapDocument(const TDibGraphic &bitmap);

// The open documents, index 0 being the window most recently brought to the front.
QList<TVL20WIMG *> OpenDocuments();

// The document was written by the block save or the assemble dialog.
void MarkDocumentSaved(TVL20WIMG *window);

// Asks the close question; when closing is allowed, closes the window. Returns whether it closed.
bool CloseDocumentWindow(TVL20WIMG *window);

// Registers the writers of "BMP", "JPG", "JPEG", "PNG" and "PDF" that are not registered yet.
void RegisterImageFormats();
