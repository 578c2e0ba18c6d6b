#pragma once

#include "core/scanning/twain_types.h"

#include <QDialog>
#include <QList>

class QLabel;
class QListWidget;
class QPushButton;

// The list of the sources present; the user picks one.
class TwainSourceSelectDialog : public QDialog
{
    Q_OBJECT
public:
    TwainSourceSelectDialog(const QList<TwainIdentity> &sources, int current, QWidget *parent = nullptr);

    // The chosen source, -1 when none.
    int selectedIndex() const;

    QLabel *TE_SOURCES = nullptr;
    QListWidget *LB_SOURCES = nullptr;
    QPushButton *PB_OK = nullptr;
    QPushButton *PB_CANCEL = nullptr;
};
