#include "ui/import/image_import.h"

#include "ui/common/file_prompts.h"
#include "ui/common/message_dialogs.h"
#include "ui/documents/document_window.h"
#include "ui/documents/document_workspace.h"
#include "vlcnv.h"

#include <QApplication>
#include <QCursor>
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

TxxResult OpenPdfPageDocument(DocumentWorkspace &workspace, const QString &title, bool startHintTimer,
    bool showSaveHint, TVL20WIMG **window, const QString &pdfFileName)
{
    if (window)
        *window = nullptr;
    char fileName[VLCNV_FILENAME_SIZE] = {};
    if (!pdfFileName.isEmpty()) {
        const QByteArray name = QFile::encodeName(QFileInfo(pdfFileName).absoluteFilePath());
        if (name.size() >= VLCNV_FILENAME_SIZE) {
            ShowTaskMessage(tmkError, kImportInstruction, kImportContent,
                QStringLiteral("Le nom du fichier PDF est trop long (%1 octets au plus) : %2")
                    .arg(VLCNV_FILENAME_SIZE - 1)
                    .arg(pdfFileName));
            return xxresERROR;
        }
        std::memcpy(fileName, name.constData(), size_t(name.size()));
    }
    int32_t pageNo = -1;
    void *handle = nullptr;
    char message[VLCNV_MESSAGE_SIZE] = {};
    const uint8_t code = VL00NPDF_ConvertPDF(fileName, &pageNo, &handle, message);
    std::unique_ptr<VlcnvBitmap, FreeDeleter> bitmap(static_cast<VlcnvBitmap *>(handle));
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

int OpenStartupFiles(DocumentWorkspace &workspace, const QStringList &fileNames)
{
    int opened = 0;
    const QMimeDatabase types;
    for (const QString &fileName : fileNames) {
        TxxResult result;
        if (QFileInfo(fileName).isFile() && types.mimeTypeForFile(fileName).inherits(QStringLiteral("application/pdf")))
            result = OpenPdfPageDocument(workspace, QString(), false, true, nullptr, fileName);
        else
            result = OpenFileDocument(workspace, QString(), fileName, false, true);
        if (result == xxresOK)
            ++opened;
    }
    return opened;
}
