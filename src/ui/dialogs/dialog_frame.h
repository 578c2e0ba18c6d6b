#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;
class ProgressGauge;
class BalloonHint;
class WindowPlacementKeeper;

// The frame of every dialog: a button bar with a close button, a two-panel status bar, balloon
// messages at controls, a progress gauge on demand, a remembered size and position and a few
// keyboard commands. The tools of a window's system menu sit in the status bar's context menu.
class DialogFrame : public QDialog
{
    Q_OBJECT
public:
    // `formName` is the form's name (objectName, upper case, without the leading "T"); it names the
    // stored size and position. `clientSize` is the design size of the client area.
    DialogFrame(const QString &formName, const QString &caption, const QSize &clientSize, QWidget *parent = nullptr);
    ~DialogFrame() override;

    // Caption + " " + mode tag (1 "[Création]", 2 "[Modification]", 3 "[Suppression]",
    // 4 "[Consultation]", 6 "[Recherche]"); an empty text takes the caption the form was created with.
    void SetFormCaption(const QString &text, int mode);
    // Balloon at the control; a title "-" takes the caption of the control's label + " !".
    void ShowControlMessage(QWidget *control, const QString &text, int kind, const QString &title);
    void HideMessage();
    void SetFormStatus(const QString &text);
    void SetPanelText(const QString &text, int panel);
    int ShowGauge(const QString &title, const QString &operation, bool showProgress);
    int UpdateGauge(const QString &operation, const QString &text1, int value, const QString &text2);
    void CloseGauge();
    void ClickButton(QPushButton *button);
    void PlaceButtonLeftOf(QPushButton *button, QPushButton *reference);

    QWidget *buttonBar() const { return m_buttons; }
    QWidget *content() const { return m_content; }
    QPushButton *closeButton() const { return m_close; }
    QStatusBar *statusBar() const { return m_sb; }
    QLabel *panel(int index) const;
    BalloonHint *balloonHint() const { return m_balloon; }
    WindowPlacementKeeper *sizeAndPos() const { return m_sizePos.get(); }
    QMenu *systemMenu() const { return m_systemMenu; }
    bool noSizeSave() const { return m_noSizeSave; }

    // Places the visible buttons of the bar as a packed row ending at the rightmost one.
    void arrangeButtons();

    void done(int r) override;

protected:
    // May the form close now? The validating base asks about unsaved changes.
    virtual bool formCloseQuery();
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    QPushButton *addBarButton(const QString &name, const QString &caption, const QString &hint);
    void addShortcut(const QKeySequence &keys, std::function<void()> action);

private:
    void clearSizeAndPosCommand();
    void printScreen();
    void copyScreen();
    void showAbout();
    void showIdentity();

    QWidget *m_content;
    QWidget *m_buttons;
    QPushButton *m_close;
    QStatusBar *m_sb;
    QList<QLabel *> m_panels;
    BalloonHint *m_balloon;
    std::unique_ptr<WindowPlacementKeeper> m_sizePos;
    QMenu *m_systemMenu;
    std::unique_ptr<ProgressGauge> m_gauge;
    bool m_noSizeSave = false;
    bool m_closed = false;
    QString m_captionBase;
};
