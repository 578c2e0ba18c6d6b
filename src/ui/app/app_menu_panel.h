#pragma once

// The application menu shown by the "Menu" button: a vertical menu ("Options", "Quitter") and
// a panel with the program's name, version, web-site link, credits and legal notice. It works
// as a menu from the keyboard (arrows and Tab move between the items, Return or Space runs one,
// Escape closes it) and shows itself to assistive technology as a pop-up menu with menu items.

#include <QFrame>
#include <QList>
#include <QPixmap>
#include <QPointer>

class QFrame;
class QLabel;
class QToolButton;

class AppMenuPanel : public QFrame
{
    Q_OBJECT
public:
    explicit AppMenuPanel(QWidget *parent = nullptr);

    // The main window the menu belongs to (its parent), which "Quitter" closes.
    QWidget *mainWindow() const;

    // Version line and background picture, from the main window.
    void Prepare(const QString &appVersion, bool is64bit, const QPixmap &background);
    // Opens the menu under the given global point.
    void ShowAt(const QPoint &globalTopLeft, const QSize &size);

    static QString siteLinkText();

Q_SIGNALS:
    void optionsRequested();
    void siteRequested();
    // Closed with Escape: the focus goes back to where it was.
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Steps of the constructor.
    void buildMenuColumn();
    void buildAboutPanel();

    void FrameResize();
    // Moves the focus to the next (or previous) enabled item, wrapping round.
    void moveFocus(int step);
    QList<QToolButton *> items() const;

    QWidget *m_menuColumn;
    QToolButton *MNU_FILE_OPTIONS;
    QToolButton *MNU_FILE_CLOSE;
    QWidget *m_panel;
    QLabel *TE_APPNAME;
    QLabel *TE_VERSION;
    QLabel *TE_SITEINTERNET;
    QLabel *TE_CREDIT;
    QLabel *TE_DATES;
    QLabel *TE_QUOTE;
    QFrame *OBJ_BEVEL;
    QLabel *TE_LEGAL;
    QPixmap BMP_BACK;
};
