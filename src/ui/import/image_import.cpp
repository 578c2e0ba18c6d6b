/*
 * Turns image files and PDF pages into document windows and tells the user when that fails. An
 * image file is opened once, its pages are read one after the other, and each is shown in its own
 * window; a PDF page goes through a conversion library on a worker thread and comes back as a raw
 * bitmap. Both paths meet in openOnPage(), which creates the window. The import commands pass no
 * file name and so leave the choice to the user, while startup files come with their names and are
 * sent to one path or the other by type.
 */
#include "ui/import/image_import.h"

#include "core/common/background_task.h"
#include "ui/common/file_prompts.h"
#include "ui/common/message_dialogs.h"
#include "ui/documents/document_window.h"
#include "ui/documents/document_workspace.h"
#include "vlcnv.h"

#include "core/common/app_environment.h"
#include "core/common/progress_gauge.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const QString kAccessInstruction = QStringLiteral("Impossible d'accéder au fichier !");
const QString kImportInstruction = QStringLiteral("Erreur durant l'importation");
const QString kImportContent = QStringLiteral("L'importation n'a pu être réalisée.");

// Resolution recorded for a converted PDF page: the one it was rendered at.
constexpr quint16 kPdfPageDpi = 120;

// Override cursors form a stack, so the destructor takes off just the one this object pushed, also
// on an early return. The file readers below end its scope before showing a message box, which
// would otherwise appear under the hourglass.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// Lets a unique_ptr release the converter's bitmap with free() instead of delete.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

// Opens the document window on `page` with the titles of a file (or the given title). A page
// the window cannot take was reported by the window; the import adds its own box.
// `pageSuffix` (" (page 2 sur 3)") follows the file's names for a page of a file of several.
DocumentWindow *openOnPage(DocumentWorkspace &workspace, const TDibGraphic &page, bool isBitmap,
    const QString &fileName, const QString &title, bool startHintTimer, bool showSaveHint,
    const QString &pageSuffix = QString())
{
    const QString caption = title.isEmpty() ? QFileInfo(fileName).absoluteFilePath() + pageSuffix : title;
    const QString tabText = title.isEmpty() ? QFileInfo(fileName).fileName() + pageSuffix : title;
    DocumentWindow *window = workspace.CreateDocumentWindow(
        page, caption, tabText, QFileInfo(fileName).absoluteFilePath(), isBitmap, startHintTimer, false, showSaveHint);
    if (!window)
        ShowTaskMessage(tmkError, kAccessInstruction, QStringLiteral("Echec de l'affichage du document."));
    return window;
}

} // namespace

QString importFailureDetail(const Failure &failure)
{
    const auto returned = [](const QString &text) { return QStringLiteral("Erreur retournée : \"%1\".").arg(text); };
    switch (failure.kind) {
    case FailureKind::Unsupported:
        return QStringLiteral("Le format \"%1\" n'est pas supporté.").arg(failure.detail);
    case FailureKind::AccessDenied:
    case FailureKind::NotFound:
        return returned(QStringLiteral("Le fichier ne peut pas être ouvert"));
    case FailureKind::TooLarge:
        return returned(QStringLiteral("Le fichier est trop volumineux"));
    case FailureKind::OutOfMemory:
        return returned(QStringLiteral("Mémoire insuffisante"));
    default: {
        // The reader's sentence ends with its own full stop.
        QString text = failure.detail;
        // The quotation is followed by a full stop of its own, so "Fichier illisible." is quoted
        // as "Fichier illisible" and the sentence ends with one stop, not two.
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        return returned(text);
    }
    }
}

namespace {

// Asks for a file when `fileName` is empty, then opens it for reading page by page. Failures are
// reported in an error box; false when nothing can be read.
bool openImportFile(QWidget *owner, const QString &filter, QString &fileName, ImageFileLoader::TImportFile &file)
{
    if (fileName.isEmpty()) {
        QString chosen;
        const TxxResult asked = AskOpenFileName(owner, QStringLiteral(".BMP"),
            filter.isEmpty() ? ImageFileLoader::defaultLoaderFilter() : filter, QString(),
            QStringLiteral("Sélectionner un fichier à importer"), chosen, true, false);
        if (asked != xxresOK || chosen.isEmpty())
            return false;
        // `fileName` is also an output: OpenFileDocument() takes the window titles from the chosen
        // path. A cancel leaves it empty.
        fileName = chosen;
    }
    Outcome opened;
    {
        BusyCursor busy;
        opened = file.open(fileName);
    }
    if (!opened) {
        ShowTaskMessage(tmkError, kImportInstruction, kImportContent, importFailureDetail(opened.failure()));
        return false;
    }
    return true;
}

bool readImportPage(const ImageFileLoader::TImportFile &file, int index, TImportedImage &image)
{
    Result<TImportedImage> loaded = fail(FailureKind::Internal);
    {
        BusyCursor busy;
        loaded = file.page(index);
    }
    if (!loaded) {
        ShowTaskMessage(tmkError, kImportInstruction, kImportContent, importFailureDetail(loaded.failure()));
        return false;
    }
    image = std::move(loaded).value();
    // An image read with a warning still counts as read: the user is told, and the caller goes on
    // with the pixels that could be had.
    if (!image.warning.isEmpty())
        ShowTaskMessage(tmkWarning, QStringLiteral("Image incomplète"), image.warning, file.fileName());
    return true;
}

} // namespace

bool LoadImportImage(QWidget *owner, const QString &filter, QString &fileName, TImportedImage &image)
{
    ImageFileLoader::TImportFile file;
    return openImportFile(owner, filter, fileName, file) && readImportPage(file, 0, image);
}

TxxResult OpenFileDocument(DocumentWorkspace &workspace, const QString &title, const QString &fileName,
    bool startHintTimer, bool showSaveHint, DocumentWindow **window)
{
    if (window)
        *window = nullptr;
    QString path = fileName.trimmed();
    ImageFileLoader::TImportFile file;
    // A named file must exist, and a folder is refused too; a failure there gives xxresERROR. With
    // no name the dialog is used, and then a cancel and an unreadable file both give xxresKO.
    if (!path.isEmpty()) {
        if (!QFileInfo(path).isFile()) {
            ShowTaskMessage(
                tmkError, kAccessInstruction, QStringLiteral("Le document demandé n'a pas été trouvé."), path);
            return xxresERROR;
        }
        if (!openImportFile(nullptr, ImageFileLoader::importDialogFilter(), path, file))
            return xxresERROR;
    } else if (!openImportFile(nullptr, ImageFileLoader::importDialogFilter(), path, file)) {
        return xxresKO;
    }

    // A file of several pages (TIFF) opens one document per page, in order, under one gauge.
    const int pages = file.pages();
    AppEnvironment *general = pages > 1 ? appEnvironment() : nullptr;
    ProgressGauge *gauge = general ? general->MyGauge() : nullptr;
    if (gauge) {
        gauge->SetTitle(QStringLiteral("Importation"));
        gauge->Show(QStringLiteral("Ouverture des pages..."), true);
        gauge->Update(QStringLiteral("-"), QFileInfo(path).fileName(), QString(), 0);
    }
    DocumentWindow *first = nullptr;
    TxxResult result = xxresOK;
    for (int index = 0; index < pages; ++index) {
        if (gauge) {
            // The percentage counts the pages already done: four pages show 0, 25, 50 and 75.
            gauge->Update(QStringLiteral("-"), QStringLiteral("-"),
                QStringLiteral("Page n° %1 sur %2").arg(index + 1).arg(pages), qint16(100 * index / pages));
            // The gauge can repaint during the loop, but clicks and keys wait, so the user cannot
            // start another command between two pages.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        TImportedImage image;
        if (!readImportPage(file, index, image)) {
            // Stopping here keeps the windows already opened: when page 2 of 3 fails, page 1 stays
            // on screen, `*window` receives it and the result is xxresERROR.
            result = xxresERROR;
            break;
        }
        const TDibGraphic page = TDibGraphic::fromImage(image.image, image.xDotsPerInch, image.yDotsPerInch);
        image = TImportedImage(); // the document keeps its own copy
        // The pages of a file are told apart by their number.
        const QString suffix = pages > 1 ? QStringLiteral(" (page %1 sur %2)").arg(index + 1).arg(pages) : QString();
        DocumentWindow *opened
            = openOnPage(workspace, page, file.isBitmap(), path, title, startHintTimer, showSaveHint, suffix);
        if (!opened) {
            result = xxresERROR;
            break;
        }
        if (!first)
            first = opened;
    }
    if (gauge)
        gauge->Close();
    if (window)
        *window = first;
    if (!first) // nothing opened: a file the user chose in the dialog gives xxresKO, as a cancel
        return fileName.trimmed().isEmpty() ? xxresKO : xxresERROR;
    return result;
}

TxxResult OpenPdfPageDocument(DocumentWorkspace &workspace, const QString &title, bool startHintTimer,
    bool showSaveHint, DocumentWindow **window, const QString &pdfFileName)
{
    if (window)
        *window = nullptr;
    // The conversion runs on a worker thread: the library's deadline may take seconds, and the
    // windows keep repainting meanwhile. Its two questions come back to this thread; other user
    // input waits until it has ended.
    struct Conversion {
        char fileName[VLCNV_FILENAME_SIZE] = {};
        int32_t pageNo = -1;
        void *handle = nullptr;
        char message[VLCNV_MESSAGE_SIZE] = {};
        // An error is the starting value, so a conversion that never wrote its code is not taken
        // for a success.
        uint8_t code = VLCNV_ERROR;
    };
    // Shared with the worker's lambda, so the buffers the library writes to exist for as long as
    // either side needs them.
    auto conversion = std::make_shared<Conversion>();
    if (!pdfFileName.isEmpty()) {
        const QByteArray name = QFile::encodeName(QFileInfo(pdfFileName).absoluteFilePath());
        // `>=` leaves one byte for the terminating zero: a buffer of, say, 256 bytes would take a
        // name of 255. memcpy copies no terminator, but the buffer starts zero-filled.
        if (name.size() >= VLCNV_FILENAME_SIZE) {
            ShowTaskMessage(tmkError, kImportInstruction, kImportContent,
                QStringLiteral("Le nom du fichier PDF est trop long (%1 octets au plus) : %2")
                    .arg(VLCNV_FILENAME_SIZE - 1)
                    .arg(pdfFileName));
            return xxresERROR;
        }
        std::memcpy(conversion->fileName, name.constData(), size_t(name.size()));
    }
    {
        BackgroundTask task;
        QEventLoop loop;
        // The queued connection makes quit() wait for the event loop: a conversion that ends
        // before exec() could otherwise call quit() on a loop not yet running, and exec() would
        // then never return.
        QObject::connect(&task, &BackgroundTask::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        task.start([conversion](BackgroundTask::Control &) -> Outcome {
            conversion->code = VL00NPDF_ConvertPDF(
                conversion->fileName, &conversion->pageNo, &conversion->handle, conversion->message);
            return {};
        });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    const uint8_t code = conversion->code;
    // The window's titles come from this buffer, not from `pdfFileName`, which is empty when the
    // import command is used.
    const char *fileName = conversion->fileName;
    const char *message = conversion->message;
    // Ownership is taken before the code is looked at, so a bitmap returned with a cancel or an
    // error is freed as well; a null handle needs no freeing.
    std::unique_ptr<VlcnvBitmap, FreeDeleter> bitmap(static_cast<VlcnvBitmap *>(conversion->handle));
    if (code == VLCNV_CANCELLED)
        return xxresKO;
    if (code != VLCNV_OK) {
        ShowTaskMessage(tmkError, kImportInstruction, kImportContent, QString::fromUtf8(message));
        return xxresERROR;
    }
    // These checks come before QImage is given the buffer: each row needs at least 4 bytes per
    // pixel, so a width of 1000 asks for 4000 or more.
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0 || bitmap->format != VLCNV_FORMAT_RGB32
        || bitmap->bytesPerLine < bitmap->width * 4) {
        ShowTaskMessage(
            tmkError, kImportInstruction, kImportContent, QStringLiteral("La page convertie est inutilisable."));
        return xxresERROR;
    }

    DocumentWindow *opened = nullptr;
    {
        BusyCursor busy;
        // QImage neither copies nor owns this memory: `bitmap` must outlive `pixels` and anything
        // that still shares its buffer, and it is freed when the function returns.
        const QImage pixels(
            VlcnvBitmapPixels(bitmap.get()), bitmap->width, bitmap->height, bitmap->bytesPerLine, QImage::Format_RGB32);
        const TDibGraphic page = TDibGraphic::fromImage(pixels, kPdfPageDpi, kPdfPageDpi);
        opened = openOnPage(workspace, page, false, QFile::decodeName(fileName), title, startHintTimer, showSaveHint);
    }
    if (!opened)
        return xxresERROR;
    if (window)
        *window = opened;
    return xxresOK;
}

TxxResult ImportImageCommand(DocumentWorkspace &workspace)
{
    return OpenFileDocument(workspace, QString(), QString(), false, true);
}

TxxResult ImportPdfPageCommand(DocumentWorkspace &workspace)
{
    return OpenPdfPageDocument(workspace, QString(), false, true);
}

int OpenStartupFiles(DocumentWorkspace &workspace, const QStringList &fileNames)
{
    int opened = 0;
    const QMimeDatabase types;
    for (const QString &fileName : fileNames) {
        TxxResult result;
        // The type decides the path, by content as well as by name, and inherits() also accepts
        // types derived from PDF. A missing file goes to OpenFileDocument(), which reports it.
        if (QFileInfo(fileName).isFile() && types.mimeTypeForFile(fileName).inherits(QStringLiteral("application/pdf")))
            result = OpenPdfPageDocument(workspace, QString(), false, true, nullptr, fileName);
        else
            result = OpenFileDocument(workspace, QString(), fileName, false, true);
        // Files are counted, not windows: a three-page TIFF adds 1, and a file that stopped after
        // its first page adds nothing.
        if (result == xxresOK)
            ++opened;
    }
    return opened;
}
