/*
 * Builds a modal text window that shows either a file or the caller's lines. The constructor picks
 * the source once: when the file cannot be loaded its name is cleared, and that empty name later
 * makes a refresh do nothing. Text is held with bare LF in the editor; loading strips CR LF and
 * one final line end, and saving puts them back.
 */
#include "ui/tools/text_viewer.h"

#include "ui/common/file_prompts.h"
#include "ui/common/message_dialogs.h"
#include "ui/tools/tool_window.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QShortcut>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

TextViewer::TextViewer(const QString &title, const QStringList *lines, const QString &fileName, bool logFilter,
    bool readOnly, QWidget *parent)
    : QDialog(parent)
    , FFileName(fileName)
    , m_logFilter(logFilter)
    , m_editor(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("XXSEDSLS"));
    setWindowTitle(title);
    SetToolFont(this);
    // Copied, so the viewer does not depend on the caller's list afterwards.
    if (lines)
        FListe = *lines;

    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("OBJ_TOOLBAR"));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction *close = bar->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("Fermer"));
    close->setObjectName(QStringLiteral("PB_CLOSE"));
    connect(close, &QAction::triggered, this, &QDialog::reject);
    bar->addSeparator();
    QAction *save = bar->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Enregistrer"));
    save->setObjectName(QStringLiteral("PB_SAVE"));
    connect(save, &QAction::triggered, this, &TextViewer::saveAs);
    QAction *copy = bar->addAction(QStringLiteral("Copier"));
    copy->setObjectName(QStringLiteral("PB_COPY"));
    connect(copy, &QAction::triggered, this, &TextViewer::copySelection);
    m_refreshSeparator = bar->addSeparator();
    m_refresh = bar->addAction(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("Actualiser"));
    m_refresh->setObjectName(QStringLiteral("PB_REFRESH"));
    connect(m_refresh, &QAction::triggered, this, &TextViewer::refresh);

    m_editor->setObjectName(QStringLiteral("OBJ_MEMO"));
    QFont fixed(QStringLiteral("Courier New"));
    // Where Courier New is not installed, the hint makes Qt look for another monospaced font.
    fixed.setStyleHint(QFont::Monospace);
    fixed.setFixedPitch(true);
    fixed.setPointSize(10);
    m_editor->setFont(fixed);
    m_editor->setReadOnly(readOnly);
    m_editor->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_editor, 1);
    resize(640, 480);

    // The tests run left to right, so loadFile() is tried only on a regular file, and on success
    // it has already filled the editor. With no file and null lines the editor is empty.
    if (FFileName.isEmpty() || !QFileInfo(FFileName).isFile() || !loadFile()) {
        FFileName.clear();
        m_refresh->setVisible(false);
        m_refreshSeparator->setVisible(false);
        m_editor->setPlainText(FListe.join(QLatin1Char('\n')));
    }
}

bool TextViewer::loadFile()
{
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // One final line end is dropped, or the editor would show an extra empty line: "a\r\nb\r\n"
    // becomes "a\nb", two lines.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    m_editor->setPlainText(text);
    return true;
}

void TextViewer::saveAs()
{
    const QString filter = m_logFilter ? QStringLiteral("Fichiers trace (*.LOG)|*.LOG|")
                                       : QStringLiteral("Fichiers texte (*.TXT)|*.TXT|");
    QString extension = m_logFilter ? QStringLiteral(".LOG") : QStringLiteral(".TXT");
    // The window title goes in as the name; after xxresOK the same variable is the path written
    // to.
    QString name = windowTitle();
    if (AskSaveFileName(this, extension, filter, QString(), QStringLiteral("Enregistrer sous"), name, true, true)
        != xxresOK)
        return;
    // The editor's lines, each ended by CR LF like the program's other text files.
    QString text = m_editor->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    text += QStringLiteral("\r\n");
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // save leaves an existing file as it was.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        ShowTaskMessage(tmkError, QStringLiteral("Échec de l'enregistrement !"),
            QStringLiteral("Le texte n'a pas pu être enregistré dans le fichier \"%1\".").arg(name),
            file.errorString());
}

void TextViewer::copySelection()
{
    // Without a selection the clipboard keeps what it holds.
    if (m_editor->textCursor().hasSelection())
        m_editor->copy();
}

void TextViewer::refresh()
{
    // A failed read returns before the editor is touched, so the text shown stays.
    if (!FFileName.isEmpty())
        loadFile();
}

void ShowTextViewer(
    const QString &title, const QStringList *lines, const QString &fileName, bool logFilter, bool readOnly)
{
    // Constructed first because the constructor sets the size that centring needs; exec() then
    // blocks until the window closes.
    TextViewer viewer(title, lines, fileName, logFilter, readOnly, QApplication::activeWindow());
    CenterOnScreen(&viewer);
    viewer.exec();
}
