#pragma once

// The task dialog drawn with Qt widgets: icon, bold instruction, content, an expandable
// detail, radio or command-link choices, a verification check box, the buttons and a footer.

#include "ui/common/prompts.h"

#include <QDialog>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

class TxxTaskDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TxxTaskDialog(const TxxTaskRequest &request, QWidget *parent = nullptr);

    // The user's answer once the dialog has closed.
    TxxTaskAnswer answer() const;

    // Texts of the expander.
    static QString expandText() { return QStringLiteral("Cliquer pour voir le détail"); }
    static QString collapseText() { return QStringLiteral("Cliquer pour cacher le détail"); }

    static QIcon iconFor(TxxIcon icon);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Steps of the constructor, in the order the widgets are created.
    void buildMainArea(QVBoxLayout *root);
    void addTexts(QWidget *main, QVBoxLayout *texts);
    void addChoices(QWidget *main, QVBoxLayout *texts);
    void addDetail(QWidget *main, QVBoxLayout *texts);
    void buildCommandArea(QVBoxLayout *root);
    void addButtons(QWidget *commands);
    void buildFooter(QVBoxLayout *root);

    void setExpanded(bool expanded);
    void finishWith(TxxButton button, int choice);
    bool closable() const;

    TxxTaskRequest m_request;
    TxxTaskAnswer m_answer;
    QLabel *m_detail = nullptr;
    QToolButton *m_expander = nullptr;
    QCheckBox *m_check = nullptr;
    QButtonGroup *m_radios = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};
