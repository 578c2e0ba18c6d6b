/*
 * Asks the user for a PDF file and a page number, through Qt dialogs unless a replacement is
 * installed. convertPrompts() picks who asks. The built-in prompts first check that widgets can be
 * shown, then run the dialog on the GUI thread and bring back a yes or no, with the text passed
 * through a reference.
 */
#include "convert_prompts.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QThread>

namespace vlcnv {
namespace {

// Widgets need a QApplication. With a plain core or GUI application, or none, both questions
// return false, as if the user had cancelled.
bool canShowDialogs()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

// Runs `ask` on the GUI thread and gives its answer. Called from another thread (the program
// converts off its user-interface thread), it waits for the GUI thread, which must be running
// its event loop meanwhile.
template <typename F> bool onGuiThread(F ask)
{
    QCoreApplication *app = QCoreApplication::instance();
    // A blocking queued call to one's own thread would deadlock, so on the GUI thread `ask` runs
    // directly.
    if (QThread::currentThread() == app->thread())
        return ask();
    bool answer = false;
    // Because the caller blocks until the call is over, the lambda can safely refer to `ask` and
    // `answer` on its stack.
    QMetaObject::invokeMethod(
        app, [&] { answer = ask(); }, Qt::BlockingQueuedConnection);
    return answer;
}

class DialogPrompts final : public ConvertPrompts
{
public:
    bool askPdfFileName(QString &fileName) override
    {
        if (!canShowDialogs())
            return false;
        return onGuiThread([&] { return askFileOnGuiThread(fileName); });
    }

    bool askPageNumber(int pageCount, QString &typedText) override
    {
        if (!canShowDialogs())
            return false;
        return onGuiThread([&] { return askPageOnGuiThread(pageCount, typedText); });
    }

private:
    // `fileName` is changed only when a file was chosen; after a cancel it keeps its value.
    static bool askFileOnGuiThread(QString &fileName)
    {
        QFileDialog dialog(nullptr, pdfFileDialogTitle());
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setNameFilter(pdfFileDialogFilter());
        dialog.setDefaultSuffix(QStringLiteral("PDF"));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        fileName = dialog.selectedFiles().constFirst();
        return true;
    }

    // Hands back the text as typed, without checking it against `pageCount`; judging it is left to
    // the caller.
    static bool askPageOnGuiThread(int pageCount, QString &typedText)
    {
        // The widgets below are children of this local dialog and are deleted with it on return.
        QDialog dialog;
        dialog.setWindowTitle(pagePromptTitle());
        dialog.setObjectName(QStringLiteral("VlcnvPagePrompt"));

        auto *icon = new QLabel(&dialog);
        const int side = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
        icon->setPixmap(
            dialog.style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, &dialog).pixmap(side, side));
        icon->setAlignment(Qt::AlignTop);

        auto *text = new QLabel(pagePromptText(pageCount), &dialog);
        text->setWordWrap(true);

        auto *edit = new QLineEdit(&dialog);
        edit->setObjectName(QStringLiteral("EF_PAGE"));

        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        // Labels are set by hand, so they do not depend on which Qt translations are loaded.
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

        auto *layout = new QGridLayout(&dialog);
        // The icon spans two rows, beside the text and the input field; the buttons span both
        // columns.
        layout->addWidget(icon, 0, 0, 2, 1);
        layout->addWidget(text, 0, 1);
        layout->addWidget(edit, 1, 1);
        layout->addWidget(buttons, 2, 0, 1, 2);
        dialog.setMinimumWidth(380);
        edit->setFocus();

        if (dialog.exec() != QDialog::Accepted)
            return false;
        typedText = edit->text();
        return true;
    }
};

// Null means the built-in dialogs. The object is not owned, so it must outlive its use here.
ConvertPrompts *g_installed = nullptr;

} // namespace

// Looked up at each call, so a newly installed object answers from the next question on. The
// dialogs object is built at the first call.
ConvertPrompts &convertPrompts()
{
    static DialogPrompts dialogs;
    return g_installed ? *g_installed : dialogs;
}

void setConvertPrompts(ConvertPrompts *prompts)
{
    g_installed = prompts;
}

QString pdfFileDialogTitle()
{
    return QStringLiteral("Sélectionner un fichier PDF à importer");
}

QString pdfFileDialogFilter()
{
    return QStringLiteral("Documents PDF (*.PDF)");
}

QString pagePromptTitle()
{
    return QStringLiteral("Page PDF à importer");
}

QString pagePromptText(int pageCount)
{
    return QStringLiteral(
        "Saisissez dans la zone ci-dessous le numéro de la page à importer. Le document actuel comporte %1 pages.")
        .arg(pageCount);
}

} // namespace vlcnv
