// The main window's status bar and alerts: the user-status panel (its markup, its reset timer and
// the welcome text), the scanner panel with its hint, and the alert toast.

#include "ui/app/main_window.h"

#include "core/settings/app_settings.h"
#include "ui/app/alert_window.h"
#include "ui/app/main_window_look.h"

#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>

using main_window::hintHtml;

namespace {

// Status texts may name colours as the system does ("clHotLight"): draw them as real colours.
QString displayMarkup(const QString &text)
{
    // Compiled once and kept. The quotes are optional and left out of the captured name, so
    // color=clRed and color="clRed" both capture clRed.
    static const QRegularExpression colour(
        QStringLiteral("color\\s*=\\s*\"?(cl[A-Za-z]+)\"?"), QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    QRegularExpressionMatch m;
    int from = 0;
    while ((m = colour.match(out, from)).hasMatch()) {
        const QColor c = xxNamedColor(m.captured(1));
        const QString replacement
            = QStringLiteral("color=\"%1\"").arg(c.isValid() ? c.name() : QStringLiteral("#000000"));
        out.replace(m.capturedStart(), m.capturedLength(), replacement);
        // The search resumes after the text just written. In "<FONT color=clX>" the match starts
        // at 6 and is 9 long; its replacement, always quoted, is 15 long, so the next search
        // starts at 21. A name that gives no valid colour becomes black.
        from = m.capturedStart() + replacement.size();
    }
    return out;
}

} // namespace

// Status bar: user status and scanner.
void MainWindow::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("OBJ_SBMAIN"));
    bar->setSizeGripEnabled(false);
    OBJ_SBPANEL0 = new QLabel(bar);
    OBJ_SBPANEL0->setObjectName(QStringLiteral("OBJ_SBPANEL0"));
    OBJ_SBPANEL0->setTextFormat(Qt::RichText);
    OBJ_SBPANEL1 = new QLabel(bar);
    OBJ_SBPANEL1->setObjectName(QStringLiteral("OBJ_SBPANEL1"));
    OBJ_SBPANEL1->setAlignment(Qt::AlignCenter);
    // The stretch of 1 gives this panel the width that the scanner panel, kept at the right end,
    // leaves free.
    bar->addWidget(OBJ_SBPANEL0, 1);
    bar->addPermanentWidget(OBJ_SBPANEL1);
    OBJ_SBPANEL0->setText(QStringLiteral("Prêt"));
    FStatusText = QStringLiteral("Prêt");
}

// An empty text means "Prêt" and never starts the timer. Otherwise autoReset starts it, or
// restarts it if it is running, so the full delay counts from the latest text.
void MainWindow::SetStatusText(const QString &text, bool autoReset)
{
    FStatusText = text.isEmpty() ? QStringLiteral("Prêt") : text;
    OBJ_SBPANEL0->setText(displayMarkup(FStatusText));
    if (!text.isEmpty() && autoReset)
        TIMER_UserStatusText->start();
}

// Gives the text as it was set, with colour names such as clHotLight, not the converted markup in
// the label.
QString MainWindow::StatusText() const
{
    return FStatusText;
}

QString MainWindow::ScannerPanelText() const
{
    return OBJ_SBPANEL1->text();
}

void MainWindow::ShowWelcomeStatus()
{
    if (FWelcomeShown)
        return;
    SetStatusText(QStringLiteral("Bienvenue dans <B><FONT color=\"%1\">%2</FONT></B> !")
                      .arg(QStringLiteral("clHotLight"), QStringLiteral("Vellumio")),
        true);
    FWelcomeShown = true;
}

void MainWindow::TIMER_UserStatusTextTimer()
{
    // Stopped first because ShowWelcomeStatus() may start it again. If the welcome has not been
    // shown yet, the first timeout shows it and restarts the timer; the next one finds
    // FWelcomeShown set and returns to "Prêt" without a restart.
    TIMER_UserStatusText->stop();
    if (FWelcomeShown)
        SetStatusText(QString(), false);
    else
        ShowWelcomeStatus();
}

void MainWindow::ShowAlert(const QString &caption, const QString &text)
{
    try {
        OBJ_AlertWindow->setCaptionText(caption);
        OBJ_AlertWindow->setText(text);
        OBJ_AlertWindow->popup();
    } catch (...) {
        // A toast that cannot pop up is not worth a message.
    }
}

void MainWindow::UpdateScannerPanel()
{
    // Missing settings count as no scanner, so FGeneral is known to be non-null in the else branch
    // below.
    const int index = FGeneral ? FGeneral->NumScanner() : -1;
    if (index == -1) {
        OBJ_SBPANEL1->setText(QStringLiteral("(Aucun)"));
        OBJ_SBPANEL1->setToolTip(QString());
        OBJ_SBPANEL1->setProperty("hintTitle", QString());
        OBJ_SBPANEL1->setProperty("hintNotes", QString());
    } else {
        // Without the naming service, the name stored in the settings is shown instead.
        QString name = FServices.TwainSourceName ? FServices.TwainSourceName(index) : FGeneral->LibScanner();
        const QString details = FServices.TwainSourceDetails ? FServices.TwainSourceDetails(index) : QString();
        const QString title = QStringLiteral("Périphérique \"%1\" !").arg(name);
        OBJ_SBPANEL1->setText(name);
        OBJ_SBPANEL1->setProperty("hintTitle", title);
        OBJ_SBPANEL1->setProperty("hintNotes", details);
        OBJ_SBPANEL1->setToolTip(hintHtml(title, details, false));
    }
    // The width follows the new text plus 58 pixels: a name 100 pixels wide gives a panel of 158.
    // It is therefore set after the text, and FormResize() runs once it is known.
    OBJ_SBPANEL1->setFixedWidth(OBJ_SBPANEL1->fontMetrics().horizontalAdvance(OBJ_SBPANEL1->text()) + 58);
    FormResize();
}
