// The document window's pop-up menus: the image menu (PMNU_IMG) with its undo, document, view and
// filter items and its keyboard shortcuts, the export menu (PMNU_EXPORTDOC) with the formats and
// the default one in bold, and the enabling of the items that depend on the document.

#include "ui/documents/document_window.h"

#include "core/output/output_kind.h"
#include "ui/documents/document_edits.h"
#include "ui/documents/document_window_settings.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QShortcut>

using document_window::settings;

namespace {

// The item of PMNU_EXPORTDOC that exports a kind.
QString exportItemName(OutputKind kind)
{
    // There is no `default`, so a compiler can warn when a new kind has no case here. Such a kind
    // would get an item without a name.
    switch (kind) {
    case OutputKind::Pdf:
        return QStringLiteral("PMNU_EXPORT_PDF");
    case OutputKind::SearchablePdf:
        return QStringLiteral("PMNU_EXPORT_PDFTEXT");
    case OutputKind::Bmp:
        return QStringLiteral("PMNU_EXPORT_BMP");
    case OutputKind::Jpeg:
        return QStringLiteral("PMNU_EXPORT_JPG");
    case OutputKind::Png:
        return QStringLiteral("PMNU_EXPORT_PNG");
    case OutputKind::Tiff:
        return QStringLiteral("PMNU_EXPORT_TIF");
    }
    return QString();
}

} // namespace

// Adds one item and returns it so that the caller can set its state or font. The object name is
// the key by which `updateMenuState` finds the item again, so it has to be unique within the form.
// The window is the context of the connection, which therefore ends with the window.
QAction *DocumentWindow::addMenuItem(
    QMenu *menu, const QString &name, const QString &caption, std::function<void()> action)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, std::move(action));
    return a;
}

// Fills the image menu once. What changes later is its state: the document items are refreshed
// each time the menu opens, and the undo and redo items are kept by `updateHistoryCommands`.
// `m_form` has to exist already, because the shortcuts are attached to it.
void DocumentWindow::buildImageMenu()
{
    QMenu *m = m_imageMenu;
    m->setObjectName(QStringLiteral("PMNU_IMG"));
    connect(m, &QMenu::aboutToShow, this, [this] {
        hideBalloonForCommand();
        updateMenuState();
    });
    m_undoItem = addMenuItem(m, QStringLiteral("PMNU_UNDO"), QStringLiteral("Annuler"), [this] { undo(); });
    m_redoItem = addMenuItem(m, QStringLiteral("PMNU_REDO"), QStringLiteral("Rétablir"), [this] { redo(); });
    // Shown in the menu; the keys themselves are the window's shortcuts below.
    m_undoItem->setShortcut(QKeySequence::Undo);
    m_redoItem->setShortcuts({ QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) });
    // With the widget context these key sequences do not compete with the `QShortcut` objects
    // below. If both were active for the same keys, Qt would report the shortcut as ambiguous and
    // run neither command. The items start disabled, as there is no step to take back yet.
    for (QAction *a : { m_undoItem, m_redoItem }) {
        a->setShortcutContext(Qt::WidgetShortcut);
        a->setEnabled(false);
    }
    // The context limits the keys to the form and its children, so Ctrl+Z acts on the window that
    // has the focus and not on its neighbours in the document area. These shortcuts stay enabled
    // when the menu items are grey; `stepHistory` then refuses the command.
    const auto shortcut = [this](const QKeySequence &keys, void (DocumentWindow::*command)()) {
        auto *s = new QShortcut(keys, m_form);
        s->setContext(Qt::WidgetWithChildrenShortcut);
        connect(s, &QShortcut::activated, this, command);
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Z), &DocumentWindow::undo);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Y), &DocumentWindow::redo);
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &DocumentWindow::redo);
    m->addSeparator();
    addDocumentMenuItems(m);
    m->addSeparator();
    addViewMenuItems(m);
    addFilterMenu(m);
    m->addSeparator();
    addMenuItem(m, QStringLiteral("PMNU_MASSICOTER"), QStringLiteral("Massicoter"), [this] { crop(); });
    addMenuItem(m, QStringLiteral("PMNU_STRAIGHTEN"), QStringLiteral("Redresser"), [this] { straighten(); });
    addMenuItem(
        m, QStringLiteral("PMNU_FREEROTATION"), QStringLiteral("Rotation libre..."), [this] { rotateFreely(); });
    addMenuItem(m, QStringLiteral("PMNU_TRIMBORDERS"), QStringLiteral("Rogner les bords"), [this] { trimBorders(); });
    addMenuItem(m, QStringLiteral("PMNU_RESIZE"), QStringLiteral("Redimensionner..."), [this] { resizeWithDialog(); });
}

// Save, export, open, copy, append, mail and print: the document's commands.
void DocumentWindow::addDocumentMenuItems(QMenu *menu)
{
    // Turns a member of `Commands` into a menu action. The member is looked up at the click, not
    // when the menu is built, so the item runs whatever command the workspace holds at that
    // moment. An empty one is skipped, since calling an empty `std::function` throws.
    auto hook = [this](std::function<void(DocumentWindow *)> DocumentWindow::Commands::*member) {
        return [this, member] {
            if (commands().*member)
                (commands().*member)(this);
        };
    };
    addMenuItem(menu, QStringLiteral("PMNU_SAVE"), QStringLiteral("Enregistrer sous..."), hook(&Commands::saveDefault));
    // Opens the separate export menu at the mouse position. `popup` returns at once, and showing
    // that menu triggers its own `aboutToShow` refresh.
    addMenuItem(menu, QStringLiteral("PMNU_EXPORT"), QStringLiteral("Exporter vers..."),
        [this] { m_exportMenu->popup(QCursor::pos()); });
    menu->addSeparator();
    addMenuItem(menu, QStringLiteral("PMNU_OPEN"), QStringLiteral("Ouvrir"), hook(&Commands::open));
    addMenuItem(menu, QStringLiteral("PMNU_OPENWITH"), QStringLiteral("Ouvrir avec..."), hook(&Commands::openWith));
    addMenuItem(menu, QStringLiteral("PMNU_COPY"), QStringLiteral("Copier vers le presse-papier"),
        hook(&Commands::copyToClipboard));
    menu->addSeparator();
    QMenu *append = menu->addMenu(QStringLiteral("Ajouter"));
    // A sub-menu is represented in its parent by its `menuAction`, so the name goes on that
    // action, like the names of the ordinary items.
    append->menuAction()->setObjectName(QStringLiteral("PMNU_APPEND"));
    addMenuItem(append, QStringLiteral("PMNU_APPEND_PDF"), QStringLiteral("Ajouter à un PDF existant..."),
        hook(&Commands::appendToPdf));
    addMenuItem(menu, QStringLiteral("PMNU_SENDMEL"), QStringLiteral("Envoyer par mèl..."), hook(&Commands::sendMail));
    menu->addSeparator();
    addMenuItem(menu, QStringLiteral("PMNU_PRINT"), QStringLiteral("Imprimer"), hook(&Commands::print));
}

// The zoom, rotation and mirror sub-menus.
void DocumentWindow::addViewMenuItems(QMenu *menu)
{
    QMenu *zoom = menu->addMenu(QStringLiteral("Zoom"));
    zoom->menuAction()->setObjectName(QStringLiteral("PMNU_ZOOM"));
    addMenuItem(zoom, QStringLiteral("PMNU_ZOOMLESS"), QStringLiteral("Moins"), [this] { zoomDown(); });
    addMenuItem(zoom, QStringLiteral("PMNU_ZOOMMORE"), QStringLiteral("Plus"), [this] { zoomUp(); });
    // No 100 % cap here, unlike the fit after a resize in the classic skin: a small page may be
    // enlarged to fill the view.
    addMenuItem(zoom, QStringLiteral("PMNU_ZOOMFIT"), QStringLiteral("Ajuster"), [this] { fitZoom(false); });
    menu->addSeparator();
    QMenu *rot = menu->addMenu(QStringLiteral("Rotation"));
    rot->menuAction()->setObjectName(QStringLiteral("PMNU_ROTATE"));
    addMenuItem(rot, QStringLiteral("PMNU_ROTATERIGHT"), QStringLiteral("90° droite"), [this] { rotate(90); });
    // Angles count clockwise, so a quarter turn to the left is passed as 360 - 90 = 270.
    addMenuItem(rot, QStringLiteral("PMNU_ROTATELEFT"), QStringLiteral("90° gauche"), [this] { rotate(270); });
    QMenu *mir = menu->addMenu(QStringLiteral("Miroir"));
    mir->menuAction()->setObjectName(QStringLiteral("PMNU_MIROR"));
    // Crossed on purpose: the menu names the axis the image turns about.
    addMenuItem(mir, QStringLiteral("PMNU_MIRORH"), QStringLiteral("Horizontal"), [this] { mirror(false); });
    addMenuItem(mir, QStringLiteral("PMNU_MIRORV"), QStringLiteral("Vertical"), [this] { mirror(true); });
}

// The filter sub-menu: brightness, contrast, cleaning, relief, sharpening, smoothing, conversions.
void DocumentWindow::addFilterMenu(QMenu *menu)
{
    QMenu *filters = menu->addMenu(QStringLiteral("Filtres"));
    filters->menuAction()->setObjectName(QStringLiteral("PMNU_FILTER"));
    QMenu *bright = filters->addMenu(QStringLiteral("Brillance"));
    bright->menuAction()->setObjectName(QStringLiteral("PMNU_BRIGHTNESS"));
    addMenuItem(
        bright, QStringLiteral("PMNU_BRIGHTNESS_LESS"), QStringLiteral("Diminuer"), [this] { brightness(false); });
    addMenuItem(
        bright, QStringLiteral("PMNU_BRIGHTNESS_MORE"), QStringLiteral("Augmenter"), [this] { brightness(true); });
    QMenu *contr = filters->addMenu(QStringLiteral("Contraste"));
    contr->menuAction()->setObjectName(QStringLiteral("PMNU_CONTRAST"));
    addMenuItem(contr, QStringLiteral("PMNU_CONTRAST_LESS"), QStringLiteral("Diminuer"), [this] { contrast(false); });
    addMenuItem(contr, QStringLiteral("PMNU_CONTRAST_MORE"), QStringLiteral("Augmenter"), [this] { contrast(true); });
    addMenuItem(filters, QStringLiteral("PMNU_DESPECKLE"), QStringLiteral("Nettoyer"),
        [this] { filter(int(TEditFilter::Despeckle)); });
    QMenu *emboss = filters->addMenu(QStringLiteral("Relief"));
    emboss->menuAction()->setObjectName(QStringLiteral("PMNU_EMBOSS"));
    addMenuItem(emboss, QStringLiteral("PMNU_EMBOSS_DARK"), QStringLiteral("Dark"),
        [this] { filter(int(TEditFilter::EmbossDark)); });
    addMenuItem(emboss, QStringLiteral("PMNU_EMBOSS_LIGHT"), QStringLiteral("Light"),
        [this] { filter(int(TEditFilter::EmbossLight)); });
    QMenu *sharpen = filters->addMenu(QStringLiteral("Affiner"));
    sharpen->menuAction()->setObjectName(QStringLiteral("PMNU_SHARPEN"));
    addMenuItem(sharpen, QStringLiteral("PMNU_SHARPEN_LESS"), QStringLiteral("Diminuer"),
        [this] { filter(int(TEditFilter::SharpenLess)); });
    addMenuItem(sharpen, QStringLiteral("PMNU_SHARPEN_MORE"), QStringLiteral("Augmenter"),
        [this] { filter(int(TEditFilter::SharpenMore)); });
    addMenuItem(filters, QStringLiteral("PMNU_SMOOTH"), QStringLiteral("Adoucir"),
        [this] { filter(int(TEditFilter::Smooth)); });
    QMenu *convert = filters->addMenu(QStringLiteral("Convertir"));
    convert->menuAction()->setObjectName(QStringLiteral("PMNU_CONVERT"));
    addMenuItem(convert, QStringLiteral("PMNU_NEGATIVE"), QStringLiteral("Négatif"),
        [this] { filter(int(TEditFilter::Negative)); });
    addMenuItem(convert, QStringLiteral("PMNU_GREY"), QStringLiteral("Niveaux de gris"),
        [this] { filter(int(TEditFilter::GreyLevels)); });
}

// Builds one item for each kind in `outputKinds()`, in that order, then the "Sauvegarder..." item.
// The default format and the enabled states are read here, once. `updateMenuState` does not
// revisit these items, so the workspace's `exportAs` and `saveBloc` have to be set before the menu
// is built for the items to be usable.
void DocumentWindow::buildExportMenu()
{
    m_exportMenu->setObjectName(QStringLiteral("PMNU_EXPORTDOC"));
    connect(m_exportMenu, &QMenu::aboutToShow, this, [this] {
        hideBalloonForCommand();
        updateMenuState();
    });
    const QString def = settings() ? settings()->DefaultSaveFormat() : QString();
    // Without a matching kind the optional is empty, compares unequal to each kind in the loop,
    // and no item is marked as the default.
    const std::optional<OutputKind> defaultKind = outputKindShownForSetting(def);
    for (OutputKind kind : outputKinds()) {
        QAction *a = addMenuItem(m_exportMenu, exportItemName(kind), outputCaption(kind), [this, kind] {
            if (commands().exportAs)
                commands().exportAs(this, kind);
        });
        a->setEnabled(bool(commands().exportAs));
        if (kind == defaultKind) {
            // The font is set explicitly because whether `setDefaultAction` shows a visual cue
            // depends on the Qt style.
            QFont bold = a->font();
            bold.setBold(true);
            a->setFont(bold);
            m_exportMenu->setDefaultAction(a);
        }
    }
    m_exportMenu->addSeparator();
    addMenuItem(m_exportMenu, QStringLiteral("PMNU_EXPORT_SAVEBLOC"), QStringLiteral("Sauvegarder..."), [this] {
        if (commands().saveBloc)
            commands().saveBloc(this);
    })->setEnabled(bool(commands().saveBloc));
}

// Runs just before either pop-up menu opens, so the items reflect the document and the commands of
// that moment. Open, open with and print need a file name, saving needs a bitmap, and each item
// also needs its command to be set. For a document without a file name, `PMNU_OPEN`,
// `PMNU_OPENWITH` and `PMNU_PRINT` are grey, while `PMNU_COPY` stays available if
// `copyToClipboard` is set.
void DocumentWindow::updateMenuState()
{
    const bool hasFile = !m_document->fileName().isEmpty();
    auto enable = [this](const char *name, bool on) {
        // The search goes through all descendants of the form, so items in sub-menus such as
        // `PMNU_APPEND_PDF` are found too. A name that matches nothing is passed over silently:
        // when an item is renamed, its name here has to follow, or its state is no longer updated.
        if (QAction *a = m_form->findChild<QAction *>(QString::fromLatin1(name)))
            a->setEnabled(on);
    };
    const Commands &c = commands();
    enable("PMNU_SAVE", m_document->isBitmap() && bool(c.saveDefault));
    enable("PMNU_OPEN", hasFile && bool(c.open));
    enable("PMNU_OPENWITH", hasFile && bool(c.openWith));
    enable("PMNU_PRINT", hasFile && bool(c.print));
    enable("PMNU_COPY", bool(c.copyToClipboard));
    enable("PMNU_APPEND_PDF", bool(c.appendToPdf));
    enable("PMNU_SENDMEL", bool(c.sendMail));
}
