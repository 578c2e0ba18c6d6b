#include "ui/documents/export_document.h"

#include "core/imaging/image_writer_registry.h"
#include "core/pdf/pdf_graphic.h"
#include "core/settings/app_settings.h"
#include "ui/common/scripted_prompts.h"
#include "ui/documents/image_view.h"
#include "ui/documents/document_window.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPdfDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

const QString kFailInstruction = QStringLiteral("Echec de l'exportation !");
const QString kFailContent = QStringLiteral("L'exportation du document a échoué.");

class ExportDocumentTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterStandardImageWriters();
        RegisterPdfImageWriter();
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_installed = std::make_unique<TxxScopedPrompts>(&prompts);
    }

    // A 300 x 200 true-colour page at 150 dpi, in a window of the given skin.
    std::unique_ptr<TVL20WIMG> window(TVL20WIMG::Skin skin)
    {
        std::unique_ptr<TVL20WIMG> w;
        if (skin == TVL20WIMG::Skin::Modern)
            w = std::make_unique<TVL20WIMGW8>();
        else
            w = std::make_unique<TVL20WIMGXP>();
        TDibGraphic page(300, 200, ifTrueColor, 150, 150);
        page.mutableImage().fill(qRgb(30, 120, 200));
        w->loadPage(page);
        w->setTitles(
            QStringLiteral("(Document non enregistré n° 1)"), QStringLiteral("(Document non enregistré n° 1)"));
        return w;
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    TxxScriptedPrompts prompts;
    QTemporaryDir m_dir;
    std::unique_ptr<TxxScopedPrompts> m_installed;
};

TEST_F(ExportDocumentTest, EachFormatIsWrittenAndReadsBack)
{
    auto w = window(TVL20WIMG::Skin::Classic);
    for (const char *ext : { ".PDF", ".BMP", ".JPG", ".PNG", ".TIF" }) {
        const QString extension = QString::fromLatin1(ext);
        SCOPED_TRACE(ext);
        prompts.clear();
        const QString target = path(QStringLiteral("page") + extension);
        prompts.saveAs(target);
        ASSERT_EQ(ExportDocumentAs(w.get(), extension), xxresOK);

        ASSERT_EQ(prompts.files().size(), 1);
        const TxxFileRequest &asked = prompts.files()[0];
        EXPECT_TRUE(asked.save);
        EXPECT_EQ(asked.title, QStringLiteral("Exporter le document"));
        EXPECT_EQ(asked.filter, QStringLiteral("Fichier %1 (*%2)|*%2|").arg(extension.mid(1), extension));
        EXPECT_EQ(asked.fileName, QStringLiteral("Mon document") + extension);
        EXPECT_TRUE(asked.overwritePrompt);
        ASSERT_EQ(prompts.tasks().size(), 1);
        EXPECT_EQ(prompts.tasks()[0].kind, tmkInformation);
        EXPECT_EQ(prompts.tasks()[0].instruction, QStringLiteral("Exportation réussie !"));
        EXPECT_EQ(prompts.tasks()[0].content, QStringLiteral("L'exportation du document a été réalisée avec succès."));
        EXPECT_EQ(prompts.tasks()[0].detail, target);
        EXPECT_EQ(w->IMG_DOCUMENT()->lastSavedPath(), target);

        if (extension == QLatin1String(".PDF")) {
            QPdfDocument pdf;
            ASSERT_EQ(pdf.load(target), QPdfDocument::Error::None);
            ASSERT_EQ(pdf.pageCount(), 1);
            EXPECT_EQ(pdf.pagePointSize(0), QSizeF(144, 96)); // 300 x 200 pixels at 150 dpi
        } else {
            QImageReader reader(target);
            const QImage back = reader.read();
            ASSERT_FALSE(back.isNull()) << reader.errorString().toStdString();
            EXPECT_EQ(back.size(), QSize(300, 200));
            const QColor c = back.pixelColor(150, 100);
            EXPECT_NEAR(c.red(), 30, 4);
            EXPECT_NEAR(c.green(), 120, 4);
            EXPECT_NEAR(c.blue(), 200, 4);
        }
    }
    EXPECT_TRUE(w->DocumentSaved);
    EXPECT_EQ(w->DocumentCaption(), QStringLiteral("(Document non enregistré n° 1)")); // classic skin
}

TEST_F(ExportDocumentTest, DefaultFormatFollowsTheSettingExactly)
{
    const struct {
        const char *setting;
        const char *exported;
    } cases[] = { { ".TIF", ".TIF" }, { ".PDF", ".PDF" }, { ".PNG", ".PNG" }, { ".BMP", ".BMP" }, { ".JPG", ".JPG" },
        { ".tif", ".JPG" }, { "", ".JPG" }, { ".GIF", ".JPG" }, { "TIF", ".JPG" } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(DefaultExportExtension(QString::fromLatin1(c.setting)), QString::fromLatin1(c.exported));
    }

    // Through the window command, with the settings object of the program.
    TVLGeneral settings;
    ASSERT_EQ(VLGeneral(), &settings);
    auto w = window(TVL20WIMG::Skin::Classic);
    for (const char *setting : { ".TIF", ".tif" }) {
        SCOPED_TRACE(setting);
        prompts.clear();
        settings.SetDefaultSaveFormat(QString::fromLatin1(setting));
        prompts.cancelFile();
        EXPECT_EQ(SaveDocumentInDefaultFormat(w.get()), xxresKO);
        ASSERT_EQ(prompts.files().size(), 1);
        EXPECT_EQ(prompts.files()[0].filter,
            QString::fromLatin1(setting) == QLatin1String(".TIF") ? QStringLiteral("Fichier TIF (*.TIF)|*.TIF|")
                                                                  : QStringLiteral("Fichier JPG (*.JPG)|*.JPG|"));
        // A cancelled dialog: the failure box once, without detail.
        ASSERT_EQ(prompts.tasks().size(), 1);
        EXPECT_EQ(prompts.tasks()[0].kind, tmkError);
        EXPECT_EQ(prompts.tasks()[0].instruction, kFailInstruction);
        EXPECT_EQ(prompts.tasks()[0].content, kFailContent);
        EXPECT_TRUE(prompts.tasks()[0].detail.isEmpty());
    }
    EXPECT_FALSE(w->DocumentSaved);
}

TEST_F(ExportDocumentTest, TypedExtensionGivesWayToTheFormatsOne)
{
    auto w = window(TVL20WIMG::Skin::Classic);
    prompts.saveAs(path(QStringLiteral("photo.PNG")));
    ASSERT_EQ(ExportDocumentAs(w.get(), QStringLiteral(".JPG")), xxresOK);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("photo.PNG"))));
    ASSERT_TRUE(QFile::exists(path(QStringLiteral("photo.JPG"))));
    EXPECT_EQ(QImageReader(path(QStringLiteral("photo.JPG"))).format(), QByteArray("jpeg"));
    EXPECT_EQ(w->IMG_DOCUMENT()->lastSavedPath(), path(QStringLiteral("photo.JPG")));

    // The same extension in lower case is kept as typed.
    prompts.saveAs(path(QStringLiteral("photo2.jpg")));
    ASSERT_EQ(ExportDocumentAs(w.get(), QStringLiteral(".JPG")), xxresOK);
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("photo2.jpg"))));
}

TEST_F(ExportDocumentTest, FailedWriteShowsTwoBoxesAndKeepsTheOldFile)
{
    auto w = window(TVL20WIMG::Skin::Modern);
    const QString target = path(QStringLiteral("ancien.PNG"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("contenu d'origine");
    }
    ASSERT_TRUE(
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
            | QFileDevice::WriteOther | QFileDevice::ExeOther));
    // Write permissions mean nothing to the super-user: export as an ordinary user then.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(seteuid(65534), 0);
    }
    prompts.saveAs(target);
    const TxxResult result = ExportDocumentAs(w.get(), QStringLiteral(".PNG"));
    if (root) {
        ASSERT_EQ(seteuid(0), 0);
    }

    EXPECT_EQ(result, xxresERROR);
    ASSERT_EQ(prompts.tasks().size(), 2) << prompts.unscripted();
    EXPECT_EQ(prompts.tasks()[0].kind, tmkError);
    EXPECT_EQ(prompts.tasks()[0].instruction, kFailInstruction);
    EXPECT_EQ(prompts.tasks()[0].content, kFailContent);
    EXPECT_FALSE(prompts.tasks()[0].detail.isEmpty());
    EXPECT_EQ(prompts.tasks()[1].instruction, kFailInstruction);
    EXPECT_TRUE(prompts.tasks()[1].detail.isEmpty());

    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("contenu d'origine"));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("ancien.PNG") });
    EXPECT_FALSE(w->DocumentSaved);
    EXPECT_TRUE(w->IMG_DOCUMENT()->lastSavedPath().isEmpty());
}

TEST_F(ExportDocumentTest, ModernSkinTakesThePathOfTheFirstExportAsCaption)
{
    auto w = window(TVL20WIMG::Skin::Modern);
    const QString tab = w->windowTitle();
    const QString first = path(QStringLiteral("premier.PDF"));
    prompts.saveAs(first).saveAs(path(QStringLiteral("second.PNG")));
    ASSERT_EQ(ExportDocumentAs(w.get(), QStringLiteral(".PDF")), xxresOK);
    EXPECT_EQ(w->DocumentCaption(), first);
    EXPECT_EQ(w->windowTitle(), tab);
    EXPECT_TRUE(w->DocumentSaved);
    ASSERT_EQ(ExportDocumentAs(w.get(), QStringLiteral(".PNG")), xxresOK);
    EXPECT_EQ(w->DocumentCaption(), first);
    EXPECT_EQ(w->IMG_DOCUMENT()->lastSavedPath(), path(QStringLiteral("second.PNG")));
}

} // namespace
