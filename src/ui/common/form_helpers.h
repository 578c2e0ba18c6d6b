#pragma once

// One-line helpers shared by the dialogs: edit and control colours, coded combo-box items,
// label captions, pop-up menus, width fitting and the screen cursor.

#include <QColor>
#include <QString>

class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QWidget;

// Read-only edits take the button-face colour, editable ones the window colour.
void SetEditReadOnly(QLineEdit *edit, bool readOnly);
// A disabled control takes `color` (button face when invalid), an enabled one the window colour.
void SetControlDisabled(QWidget *control, bool disabled, const QColor &color = QColor());

// Combo-box items carrying an integer code (kept as code + 556 so that code 0 is not an empty
// slot). GetItemCode of index -1 (or of an item without code) is -1.
void AddCodedItem(QComboBox *combo, const QString &text, int code);
int GetItemCode(const QComboBox *combo, int index);
// The combo box holds exactly that item, selected.
void SetSingleItem(QComboBox *combo, const QString &text, int code);

// Number (from 1) of the first item containing `text`, or 0 when none does.
int FindItemContaining(const QListWidget *list, const QString &text);
int FindItemContaining(const QComboBox *list, const QString &text);

// Caption of the label attached to the control (its buddy), without "&" and ":" and trimmed.
QString GetLabelCaptionFor(const QWidget *control);

// Pops a menu up under the control's lower-left corner, or at the mouse position.
void PopupBelow(QWidget *control, QMenu *menu);
void PopupAtCursor(QMenu *menu);

// Width = the width of the control's text in its font plus 24 (or 16 with `narrow`) pixels.
void FitWidthToText(QWidget *control, bool narrow = false);

// Sets (or, with Qt::ArrowCursor, restores) the cursor of the whole application.
void SetScreenCursor(Qt::CursorShape cursor);
