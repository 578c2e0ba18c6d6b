#include "ui/import/image_import.h"

#include "core/common/background_task.h"
#include "ui/common/file_prompts.h"
#include "ui/common/message_dialogs.h"
#include "ui/documents/document_window.h"
#include "ui/documents/document_workspace.h"
#include "vlcnv.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFileInfo>

#include <cstdlib>
#include <memory>

namespace {

const QString kAccessInstruction = QStringLiteral("Impossible d'accéder au fichier !");
const QString kImportInstruction = QStringLiteral("Erreur durant l'importation");
const QString kImportContent = QStringLiteral("L'importation n'a pu être réalisée.");

// Resolution recorded for a converted PDF page: the one it was rendered at.
constexpr quint16 kPdfPageDpi = 120;

class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

// Opens the document window on `page` with the titles of a file (or the given title). A page
// the window cannot take was reported by the window; the import adds its own box.
TVL20WIMG *openOnPage(DocumentWorkspace &workspace, const TDibGraphic &page, bool isBitmap, const QString &fileName,
    const QString &title, bool startHintTimer, bool showSaveHint)
{
    const QString caption = title.isEmpty() ? QFileInfo(fileName).absoluteFilePath() : title;
    const QString tabText = title.isEmpty() ? QFileInfo(fileName).fileName() : title;
    TVL20WIMG *window = workspace.CreateDocumentWindow(
        page, caption, tabText, QFileInfo(fileName).absoluteFilePath(), isBitmap, startHintTimer, false, showSaveHint);
    if (!window)
        ShowTaskMessage(tmkError, kAccessInstruction, QStringLiteral("Echec de l'affichage du document."));
    return window;
}

} // namespace

bool LoadImportImage(QWidget *owner, const QString &filter, QString &fileName, TImportedImage &image)
{
    if (fileName.isEmpty()) {
        QString chosen;
        const TxxResult asked = AskOpenFileName(owner, QStringLiteral(".BMP"),
            filter.isEmpty() ? ImageFileLoader::defaultLoaderFilter() : filter, QString(),
            QStringLiteral("Sélectionner un fichier à importer"), chosen, true, false);
        if (asked != xxresOK || chosen.isEmpty())
            return false;
        fileName = chosen;
    }

    QString detail;
    TxxResult loaded;
    {
        BusyCursor busy;
        loaded = ImageFileLoader::load(fileName, image, &detail);
    }
    if (loaded != xxresOK) {
        ShowTaskMessage(tmkError, kImportInstruction, kImportContent, detail);
        return false;
    }
    return true;
}

TxxResult OpenFileDocument(DocumentWorkspace &workspace, const QString &title, const QString &fileName,
    bool startHintTimer, bool showSaveHint, TVL20WIMG **window)
{
    if (window)
        *window = nullptr;
    QString path = fileName.trimmed();
    TImportedImage image;
    if (!path.isEmpty()) {
        if (!QFileInfo(path).isFile()) {
            ShowTaskMessage(
                tmkError, kAccessInstruction, QStringLiteral("Le document demandé n'a pas été trouvé."), path);
            return xxresERROR;
        }
        if (!LoadImportImage(nullptr, ImageFileLoader::importDialogFilter(), path, image))
            return xxresERROR;
    } else if (!LoadImportImage(nullptr, ImageFileLoader::importDialogFilter(), path, image)) {
        return xxresKO;
    }

    const TDibGraphic page = TDibGraphic::fromImage(image.image, image.xDotsPerInch, image.yDotsPerInch);
    const bool isBitmap = image.isBitmap;
    image = TImportedImage(); // the document keeps its own copy
    TVL20WIMG *opened = openOnPage(workspace, page, isBitmap, path, title, startHintTimer, showSaveHint);
    if (!opened)
        return xxresERROR;
    if (window)
        *window = opened;
    return xxresOK;
}

TxxResult OpenPdfPageDocument(
    DocumentWorkspace &workspace, const QString &title, bool startHintTimer, bool showSaveHint, TVL20WIMG **window)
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
        uint8_t code = VLCNV_ERROR;
    };
    auto conversion = std::make_shared<Conversion>();
    {
        BackgroundTask task;
        QEventLoop loop;
        QObject::connect(&task, &BackgroundTask::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        task.start([conversion](BackgroundTask::Control &, QString *) {
            conversion->code = VL00NPDF_ConvertPDF(
                conversion->fileName, &conversion->pageNo, &conversion->handle, conversion->message);
            return xxresOK;
        });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    const uint8_t code = conversion->code;
    const char *fileName = conversion->fileName;
    const char *message = conversion->message;
    std::unique_ptr<VlcnvBitmap, FreeDeleter> bitmap(static_cast<VlcnvBitmap *>(conversion->handle));
    if (code == VLCNV_CANCELLED)
        return xxresKO;
    if (code != VLCNV_OK) {
        ShowTaskMessage(tmkError, kImportInstruction, kImportContent, QString::fromUtf8(message));
        return xxresERROR;
    }
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0 || bitmap->format != VLCNV_FORMAT_RGB32
        || bitmap->bytesPerLine < bitmap->width * 4) {
        ShowTaskMessage(
            tmkError, kImportInstruction, kImportContent, QStringLiteral("La page convertie est inutilisable."));
        return xxresERROR;
    }

    TVL20WIMG *opened = nullptr;
    {
        BusyCursor busy;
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
