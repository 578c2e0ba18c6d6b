#pragma once

#include "core/scanning/source_listing.h"
#include "core/scanning/twain_types.h"

#include <QDialog>
#include <QList>

#include <memory>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

// The list of the sources present; the user picks one. Given a listing still under way, it
// opens at once, says it is searching and fills in when the sources come; it can be closed
// meanwhile, and an answer that comes after it is gone is dropped.
class TwainSourceSelectDialog : public QDialog
{
    Q_OBJECT
public:
    TwainSourceSelectDialog(const QList<TwainIdentity> &sources, int current, QWidget *parent = nullptr);
    // `listing` is held by a shared pointer.
    TwainSourceSelectDialog(SourceListing &listing, int current, QWidget *parent = nullptr);

    // The chosen source, -1 when none.
    int selectedIndex() const;
    // Whether the sources are still being read.
    bool isSearching() const { return m_searching; }

    QLabel *TE_SOURCES = nullptr;
    QProgressBar *PG_SEARCH = nullptr;
    QListWidget *LB_SOURCES = nullptr;
    QPushButton *PB_OK = nullptr;
    QPushButton *PB_CANCEL = nullptr;

Q_SIGNALS:
    // The sources have come and are shown.
    void sourcesShown();

private:
    explicit TwainSourceSelectDialog(QWidget *parent);
    void showSources(const QList<TwainIdentity> &sources, int current);

    bool m_searching = false;
};
