// The document window's toolbar: its buttons (save with the export formats, mail, print, zoom,
// rotations, mirrors, undo and redo, crop, straightening, free rotation, border trimming, text
// recognition, resizing), their hints and the commands they run.

#include "ui/documents/document_window.h"

#include "ui/documents/document_icons.h"
#include "ui/documents/document_window_settings.h"

#include <QAction>
#include <QToolBar>
#include <QToolButton>

using document_window::autoResizeSetting;

// Makes one button, names it, builds its hint and appends it to the tool bar, so the order of
// calls is the order on screen. The button is returned for the callers that add a menu, disable it
// or keep it in a member.
QToolButton *DocumentWindow::addButton(
    const QString &name, const QString &caption, const QString &hint, const QString &icon, std::function<void()> action)
{
    auto *b = new QToolButton(m_toolBar);
    b->setObjectName(name);
    b->setText(caption);
    b->setIcon(documentIcon(icon));
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoRaise(true);
    // Office-style hint: the caption without "..." in bold, then the text.
    QString title = caption;
    // Only the hint loses the dots: "Rotation libre..." is headed "Rotation libre" in bold, while
    // the button's own text keeps them.
    title.remove(QStringLiteral("..."));
    // The hint is escaped before its line breaks become <br>; the other way round, the tags would
    // be escaped too and shown as text. Passing both strings to a single arg() call also keeps a
    // "%2" inside the caption from being taken for a placeholder.
    b->setToolTip(
        QStringLiteral("<b>%1</b><br>%2")
            .arg(title.toHtmlEscaped(), hint.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
    // The raw hint, with its line breaks and without markup, stays readable from the button apart
    // from the HTML tooltip.
    b->setProperty("hintText", hint);
    connect(b, &QToolButton::clicked, this, std::move(action));
    // A tool bar shows a widget through the action that addWidget returns, and the widget's
    // visibility has to be changed through that action. The "_ACTION" suffix lets it be found
    // later, as addEditButtons does for PB_PERSORESIZE.
    QAction *holder = m_toolBar->addWidget(b);
    holder->setObjectName(name + QStringLiteral("_ACTION"));
    return b;
}

void DocumentWindow::buildToolBar()
{
    m_toolBar->setObjectName(QStringLiteral("TB_100"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    // The icon size depends on the skin: 28 pixels for the modern one, 24 for the other.
    m_toolBar->setIconSize(m_skin == Skin::Modern ? QSize(28, 28) : QSize(24, 24));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // These four calls run from left to right across the bar. Each group adds its own separators
    // with fixed numbers, 1 to 7 in all, so moving a group or a separator means renumbering them
    // to keep the names in order.
    addDocumentButtons();
    addViewButtons();
    addHistoryButtons();
    addEditButtons();
}

// Separator `number` of the tool bar, named OBJ_SEP1, OBJ_SEP2, ... from left to right.
void DocumentWindow::addToolBarSeparator(int number)
{
    m_toolBar->addSeparator()->setObjectName(QStringLiteral("OBJ_SEP%1").arg(number));
}

// Save (with the export formats), mail and print.
void DocumentWindow::addDocumentButtons()
{
    QToolButton *save = addButton(QStringLiteral("PB_SAVE"), QStringLiteral("Enregistrer le document"),
        QStringLiteral("Enregistrez le document au format de votre choix."), QStringLiteral("save"), [this] {
            hideBalloonForCommand();
            // The command is looked up at click time, so a replacement made after the bar was
            // built is used. The test matters because calling an empty std::function throws.
            if (commands().saveDefault)
                commands().saveDefault(this);
        });
    // The menu pointer is handed over here, so the export menu has to be built before the tool
    // bar.
    save->setMenu(m_exportMenu);
    // A click on the button itself saves, while the arrow beside it opens the export menu.
    // Disabling the button on the next line disables both parts, so the menu cannot be opened from
    // here without a saveDefault command.
    save->setPopupMode(QToolButton::MenuButtonPopup);
    save->setEnabled(bool(commands().saveDefault));
    addToolBarSeparator(1);
    // The enabled state is set once from the command's presence, through the button that addButton
    // returns; print and text recognition follow the same pattern. A command given after the bar
    // is built leaves its button disabled.
    addButton(QStringLiteral("PB_SENDMAIL"), QStringLiteral("Envoyer le document par mèl"),
        QStringLiteral("Envoyer le document par mèl à l'aide de votre outil de messagerie préféré (attention il doit "
                       "être préalablement configuré dans les options Internet)."),
        QStringLiteral("mail"),
        [this] {
            if (commands().sendMail)
                commands().sendMail(this);
        })
        ->setEnabled(bool(commands().sendMail));
    addButton(QStringLiteral("PB_PRINT"), QStringLiteral("Imprimer le document"),
        QStringLiteral("Imprimez le document.\nVous pourrez choisir de nombreux paramétrages (orientation, format, "
                       "nombre par page, etc.)."),
        QStringLiteral("print"),
        [this] {
            hideBalloonForCommand();
            if (commands().print)
                commands().print(this);
        })
        ->setEnabled(bool(commands().print));
    addToolBarSeparator(2);
}

// Zoom, rotations and mirrors.
void DocumentWindow::addViewButtons()
{
    addButton(QStringLiteral("PB_ZOOMLESS"), QStringLiteral("Zoom -"),
        QStringLiteral("Réduisez le zoom sur ce document."), QStringLiteral("zoom-out"), [this] { zoomDown(); });
    addButton(QStringLiteral("PB_ZOOMMORE"), QStringLiteral("Zoom +"),
        QStringLiteral("Augmentez le zoom sur ce document."), QStringLiteral("zoom-in"), [this] { zoomUp(); });
    addButton(QStringLiteral("PB_AUTOADJUST"), QStringLiteral("Zoom intelligent"),
        QStringLiteral("Optimisez le zoom sur ce document afin qu'il s'adapte automatiquement aux dimensions de la "
                       "fenêtre."),
        QStringLiteral("zoom-fit"), [this] {
            hideBalloonForCommand();
            fitZoom(false);
        });
    addToolBarSeparator(3);
    addButton(QStringLiteral("PB_FLIPRIGHT"), QStringLiteral("Rotation vers la droite"),
        QStringLiteral("Créez une rotation de 90° du document vers la droite."), QStringLiteral("rotate-right"),
        [this] { rotate(90); });
    // Angles count clockwise, so a quarter turn to the left is passed as 270 and not as -90.
    addButton(QStringLiteral("PB_FLIPLEFT"), QStringLiteral("Rotation vers la gauche"),
        QStringLiteral("Créez une rotation de 90° du document vers la gauche."), QStringLiteral("rotate-left"),
        [this] { rotate(270); });
    // The horizontal mirror passes true and has the top-bottom icon; the vertical one passes false
    // and has the left-right icon.
    addButton(QStringLiteral("PB_MIRORLEFT"), QStringLiteral("Miroir horizontal"),
        QStringLiteral("Créez un effet miroir horizontal sur le document."), QStringLiteral("mirror-topbottom"),
        [this] { mirror(true); });
    addButton(QStringLiteral("PB_MIRORDOWN"), QStringLiteral("Miroir vertical"),
        QStringLiteral("Créez un effet miroir vertical sur le document."), QStringLiteral("mirror-leftright"),
        [this] { mirror(false); });
    addToolBarSeparator(4);
}

// Undo and redo, enabled only when there is a step to take.
void DocumentWindow::addHistoryButtons()
{
    // These two buttons are kept in members because their enabled state changes while the document
    // is edited. Both start disabled, as a new window has no step to undo or redo.
    m_undoButton = addButton(QStringLiteral("PB_UNDO"), QStringLiteral("Annuler"),
        QStringLiteral("Annulez la dernière modification du document (Ctrl+Z)."), QStringLiteral("undo"),
        [this] { undo(); });
    m_redoButton = addButton(QStringLiteral("PB_REDO"), QStringLiteral("Rétablir"),
        QStringLiteral("Rétablissez la dernière modification annulée du document (Ctrl+Y)."), QStringLiteral("redo"),
        [this] { redo(); });
    m_undoButton->setEnabled(false);
    m_redoButton->setEnabled(false);
    addToolBarSeparator(5);
}

// Crop and the page cleaning, text recognition and resizing.
void DocumentWindow::addEditButtons()
{
    // The line breaks in this hint become <br> in the tooltip, which puts each numbered step on
    // its own line.
    addButton(QStringLiteral("PB_CROP"), QStringLiteral("Massicoter le document"),
        QStringLiteral("Découpez le document selon votre sélection rectangulaire.\n1- Sélectionnez à l'aide de la "
                       "souris la partie du document à conserver,\n2- Cliquez sur ce bouton : le document est alors "
                       "automatiquement massicotée."),
        QStringLiteral("crop"), [this] { crop(); });
    // The edits in this group call the window's own methods, so they need no test for a missing
    // command.
    addButton(QStringLiteral("PB_STRAIGHTEN"), QStringLiteral("Redresser"),
        QStringLiteral("Redressez automatiquement une page numérisée de travers."), QStringLiteral("straighten"),
        [this] { straighten(); });
    addButton(QStringLiteral("PB_FREEROTATION"), QStringLiteral("Rotation libre..."),
        QStringLiteral("Tournez le document de l'angle de votre choix, au dixième de degré près."),
        QStringLiteral("free-rotation"), [this] { rotateFreely(); });
    addButton(QStringLiteral("PB_TRIMBORDERS"), QStringLiteral("Rogner les bords"),
        QStringLiteral("Retirez automatiquement les bords sombres laissés par le scanner autour de la page."),
        QStringLiteral("trim-borders"), [this] { trimBorders(); });
    addToolBarSeparator(6);
    // Text recognition is the one button of this group that runs a workspace command, hence the
    // test and the enabled state that the others lack.
    addButton(QStringLiteral("PB_OCR"), QStringLiteral("Reconnaître les caractères du document"),
        QStringLiteral("Lancer une reconnaissance optique des caractères sur le document."), QStringLiteral("ocr"),
        [this] {
            if (commands().ocr)
                commands().ocr(this);
        })
        ->setEnabled(bool(commands().ocr));
    addToolBarSeparator(7);
    addButton(QStringLiteral("PB_RESIZE"), QStringLiteral("Redimensionner le document"),
        QStringLiteral("Choisissez les nouvelles dimensions du documents.\nPermet de réduire significativement la "
                       "taille d'un document (par exemple pour l'envoi par messagerie)."),
        QStringLiteral("resize"), [this] { resizeWithDialog(); });
    addButton(QStringLiteral("PB_PERSORESIZE"), QStringLiteral("Redimensionner automatiquement"),
        QStringLiteral("Redimensionnez automatiquement le document selon vos critères personnels."),
        QStringLiteral("auto-resize"), [this] { autoResize(); });
    // The action is hidden, not the button, since the tool bar governs the widget's visibility.
    // The setting is read once, at build time: 0, which is also the value without settings, hides
    // the button and 1 shows it. The lookup result is used untested, so the name must stay the
    // button's name plus addButton's suffix.
    m_toolBar->findChild<QAction *>(QStringLiteral("PB_PERSORESIZE_ACTION"))->setVisible(autoResizeSetting() > 0);
}
