#pragma once

// The text viewer: a fixed-pitch editor with close, save, copy and refresh buttons,
// showing a file or lines given by the caller.

#include <QDialog>
#include <QString>
#include <QStringList>

class QAction;
class QPlainTextEdit;
class QToolBar;

class TextViewer : public QDialog
{
    Q_OBJECT
public:
    // `lines` null: none given. A `fileName` naming an existing file is loaded; otherwise it is
    // dropped, the refresh button is hidden and the lines are shown.
    TextViewer(const QString &title, const QStringList *lines, const QString &fileName, bool logFilter, bool readOnly,
        QWidget *parent = nullptr);

    QString fileName() const { return FFileName; }
    QPlainTextEdit *editor() const { return m_editor; }

    void saveAs();
    void copySelection();
    void refresh();

private:
    bool loadFile();

    QString FFileName;
    QStringList FListe;
    bool m_logFilter;
    QPlainTextEdit *m_editor;
    QAction *m_refresh;
    QAction *m_refreshSeparator;
};

// Shows the viewer modally, centred on the screen.
void ShowTextViewer(
    const QString &title, const QStringList *lines, const QString &fileName, bool logFilter, bool readOnly);
