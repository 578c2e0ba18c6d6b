#pragma once

// The three ways to scan: every page as a new unsaved document, a whole batch into one PDF file,
// and the photocopy. All run ScanDocuments, which acquires through the acquisition service it is given and
// then treats the pages in feeder order.

#include "core/imaging/dib_graphic.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class AcquisitionService;

enum ScanMode {
    vlscanNewDocuments, // each page opens as a new document window
    vlscanPhotocopy, // each page is printed
    vlscanBlock, // each page is added to the caller's page list
};

// Pages of a block scan: "Page %d" (from 1) and the page.
using BlockPageList = QList<QPair<QString, TDibGraphic>>;

// Where the scan commands hand their pages, given by the program's wiring with each command.
struct ScanTargets {
    // Opens a page as a document window; 0 when it opened.
    std::function<int(
        const QString &title, const TDibGraphic &bitmap, bool startHintTimer, bool printMode, bool showSaveHint)>
        openBitmapDocument;
    // Prints a page after the printer dialog; 0 printed, 1 dialog cancelled, other values failure.
    std::function<int(const TDibGraphic &bitmap)> printBitmapDocument;
    // Writes the pages into one PDF the user names; 0 written, 1 cancelled, 2 failed.
    std::function<int(BlockPageList &pages, QString &fileName, QString &message)> concatenerBloc;
    // Opens a file with the program of its type, telling the user when the desktop cannot.
    std::function<void(const QString &file)> openFileWithShell;
    // Hides any balloon hint on screen.
    std::function<void()> hideBalloon;
    // Asks the main window to refresh its scanner panel; by default the refresh notice is posted
    // to the application object.
    std::function<void()> refreshScanner;
    // Keeps a page the scan left out as blank where it can be found again (the recovery folder)
    // under `title`; none: the page is only left out.
    std::function<void(const TDibGraphic &page, const QString &title)> keepRemovedPage;
    // Shows a short text in the main window's status bar.
    std::function<void(const QString &text)> showStatus;
};

// Acquires from the current scanner and treats the pages by `mode`; `pages` is used in block
// mode only. With the cleaning options of the settings, each page is cleaned on a worker thread
// as it arrives, and a blank page is left out (kept by `keepRemovedPage`, and told in the status
// bar at the end). 0 when the acquisition succeeded and the last page was treated without error,
// 2 when the acquisition did not succeed, else the result of the last page's treatment.
int ScanDocuments(
    AcquisitionService &service, const ScanTargets &targets, ScanMode mode, BlockPageList *pages = nullptr);

// "Numériser 1 page" and the "Numériser..." buttons.
void ScanNewDocumentsCommand(AcquisitionService &service, const ScanTargets &targets);
// "Numériser en bloc vers PDF".
void ScanBlockToPdfCommand(AcquisitionService &service, const ScanTargets &targets);
// "Photocopier...".
void PhotocopyCommand(AcquisitionService &service, const ScanTargets &targets);
