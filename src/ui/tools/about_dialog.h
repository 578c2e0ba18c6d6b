#pragma once

// The about box: an "Application" page (icon, name, version, module, comment,
// notice) and a "Système" page listing this machine.

#include <QDialog>
#include <QIcon>
#include <QString>

class QListWidget;

// What the box shows; empty ones take the program's own.
struct AboutBoxTexts {
    QString FAppName;
    QIcon FAppIcon;
    QString FNomModule;
    QString FCommentaire;
    QString FVersion;
    QString FAppDate;
    QString FNotice;
};

class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AboutDialog(const AboutBoxTexts &texts, QWidget *parent = nullptr);
    QListWidget *systemList() const { return m_system; }

private:
    QListWidget *m_system;
};

// Shows the box modally for `module` with the application's label, comment and notice; no
// version is given, so the program's own is shown.
void ShowAboutBox(const QString &module, const QString &label, const QString &comment, const QString &notice);
