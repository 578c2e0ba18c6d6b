#pragma once

// The ribbon of the main window: a caption line with the quick-access buttons, a row with the
// "Menu" button and the page tabs, and the active page with its groups of large buttons.

#include <QIcon>
#include <QString>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QTabBar;
class QToolButton;

class RibbonBar : public QWidget
{
    Q_OBJECT
public:
    explicit RibbonBar(QWidget *parent = nullptr);

    void setCaption(const QString &caption);
    QString caption() const;

    // The application button ("Menu").
    QToolButton *menuButton() const { return m_menuButton; }
    // A small button of the quick-access bar.
    QToolButton *addQuickAccessButton(const QString &name, const QIcon &icon, const QString &text);

    // A page with its tab; groups hold large buttons, the group caption under them.
    QWidget *addPage(const QString &name, const QString &caption);
    QFrame *addGroup(QWidget *page, const QString &name, const QString &caption);
    QToolButton *addLargeButton(QFrame *group, const QString &name, const QIcon &icon, const QString &caption);

    int currentPage() const;
    QWidget *currentPageWidget() const;
    void setCurrentPage(int index);
    int pageCount() const;
    QString pageCaption(int index) const;

Q_SIGNALS:
    // The active page is about to change (the tab was clicked); then it has changed.
    void pageChanging(int from, int to);
    void currentPageChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_caption;
    QWidget *m_quickAccessBar;
    QWidget *m_balance;
    QHBoxLayout *m_quickAccess;
    QToolButton *m_menuButton;
    QTabBar *m_tabs;
    QStackedWidget *m_pages;
};
