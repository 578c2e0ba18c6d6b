/*
 * Small helpers the dialogs share for colours, coded combo-box items, text search, captions,
 * menus, widths and the cursor. They are independent of each other apart from two links: both
 * state setters colour their widget through setBaseColour, and the combo-box functions agree on
 * codeOffset, added when an item is stored and subtracted when it is read. The cursor helper acts
 * on application-wide state, while the others work on the widgets passed to them.
 */
#include "ui/common/form_helpers.h"

#include "ui/common/look_helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>

namespace {

// Shared by AddCodedItem and GetItemCode; changing it on one side only would shift every code read
// back.
constexpr int codeOffset = 556;

// Sets two palette roles because widgets differ in which one they paint with: edits fill with
// Base, plain widgets with Window. Working on a copy of the palette keeps the other roles.
void setBaseColour(QWidget *w, const QColor &colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, colour);
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
}

} // namespace

void SetEditReadOnly(QLineEdit *edit, bool readOnly)
{
    if (!edit)
        return;
    edit->setReadOnly(readOnly);
    setBaseColour(edit, xxNamedColor(readOnly ? QStringLiteral("clBtnFace") : QStringLiteral("clWindow")));
}

void SetControlDisabled(QWidget *control, bool disabled, const QColor &color)
{
    if (!control)
        return;
    control->setEnabled(!disabled);
    // The caller's colour matters only while disabling; enabling goes back to the window colour
    // whatever was passed.
    const QColor c = disabled ? (color.isValid() ? color : xxNamedColor(QStringLiteral("clBtnFace")))
                              : xxNamedColor(QStringLiteral("clWindow"));
    setBaseColour(control, c);
}

void AddCodedItem(QComboBox *combo, const QString &text, int code)
{
    // Code 0 is stored as 556 and read back as 556 - 556 = 0.
    combo->addItem(text, QVariant(code + codeOffset));
}

int GetItemCode(const QComboBox *combo, int index)
{
    if (!combo || index < 0 || index >= combo->count())
        return -1;
    const QVariant data = combo->itemData(index);
    // An item added without data holds an invalid QVariant, which toInt would turn into 0 and the
    // subtraction into -556; the test returns -1 instead.
    if (!data.isValid())
        return -1;
    return data.toInt() - codeOffset;
}

void SetSingleItem(QComboBox *combo, const QString &text, int code)
{
    combo->clear();
    AddCodedItem(combo, text, code);
    combo->setCurrentIndex(0);
}

int FindItemContaining(const QListWidget *list, const QString &text)
{
    // A null list ends the loop before its first step and gives 0. The match is case-sensitive,
    // and a caller must subtract 1 from a hit to get the list's own index.
    for (int i = 0; list && i < list->count(); ++i)
        if (list->item(i)->text().contains(text))
            return i + 1;
    return 0;
}

int FindItemContaining(const QComboBox *list, const QString &text)
{
    for (int i = 0; list && i < list->count(); ++i)
        if (list->itemText(i).contains(text))
            return i + 1;
    return 0;
}

QString GetLabelCaptionFor(const QWidget *control)
{
    if (!control || !control->parentWidget())
        return QString();
    // The search covers the whole subtree of the parent, so a label nested in a neighbouring
    // container is found too. The first label whose buddy is this control wins.
    const QList<QLabel *> labels = control->parentWidget()->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (label->buddy() == control) {
            QString caption = label->text();
            caption.remove(u'&');
            caption.remove(u':');
            return caption.trimmed();
        }
    }
    return QString();
}

void PopupBelow(QWidget *control, QMenu *menu)
{
    if (!control || !menu)
        return;
    // popup returns at once, without waiting for a choice, so the menu must outlive this call.
    menu->popup(control->mapToGlobal(QPoint(0, control->height())));
}

void PopupAtCursor(QMenu *menu)
{
    if (menu)
        menu->popup(QCursor::pos());
}

void FitWidthToText(QWidget *control, bool narrow)
{
    if (!control)
        return;
    QString text;
    if (auto *label = qobject_cast<QLabel *>(control))
        text = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        text = button->text();
    else if (auto *edit = qobject_cast<QLineEdit *>(control))
        text = edit->text();
    // A widget of another kind leaves the text empty and gets just the margin, 24 or 16 pixels.
    // The width is fixed, so call this again when the text changes.
    control->setFixedWidth(control->fontMetrics().horizontalAdvance(text) + (narrow ? 16 : 24));
}

void SetScreenCursor(Qt::CursorShape cursor)
{
    if (!qApp)
        return;
    // Qt keeps override cursors on a stack. Emptying it first means repeated calls do not pile up,
    // and a single call with the arrow undoes them all, including overrides set elsewhere.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    if (cursor != Qt::ArrowCursor)
        QApplication::setOverrideCursor(QCursor(cursor));
}
