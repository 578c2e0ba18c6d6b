/*
 * Draws and runs the gauge window through an idle state (FTag 1) and a running state (FTag 0).
 * ShowGauge starts a run, Refresh and SetMarquee change what the bar area shows, and CloseGauge
 * returns to idle and hides the window, which can then be shown again. Two bars share one place:
 * the flat bar carries the percentage on screen, the QProgressBar serves as the marquee and holds
 * the value given to the taskbar. Several methods let the message loop run, so other handlers may
 * execute before they return.
 */
#include "ui/common/gauge_window.h"

#include "ui/common/gauge_widgets.h"
#include "ui/common/look_helpers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace {

void runMessageLoopOnce()
{
    // processEvents handles what is pending and returns; the handlers run inside the caller, so a
    // gauge method may be entered again before it has finished.
    try {
        QCoreApplication::processEvents();
    } catch (...) {
        // Whatever a handler raised while the gauge let the loop run is not the gauge's concern.
    }
}

// Shows `text` in `label`, shortened to its width when it does not fit: a file path in it (from
// a word starting with "/", "~" or a drive letter, to the end) loses its middle and the words
// before it stay whole; other text is cut at its end. The whole text is then the label's tip.
void showFitted(QLabel *label, const QString &text)
{
    const QFontMetrics metrics(label->font());
    // The labels get a fixed geometry in the constructor, so this width is right even before the
    // window is first shown.
    const int width = label->contentsRect().width();
    QString shown = text;
    if (metrics.horizontalAdvance(text) > width) {
        // A path must open the text or follow a blank, so "and/or" is not taken for one. Group 1
        // starts after that blank, which therefore stays with the words before the path.
        static const QRegularExpression pathStart(QStringLiteral("(?:^|\\s)([/~]|[A-Za-z]:[\\\\/])"));
        const QRegularExpressionMatch m = pathStart.match(text);
        const int at = m.hasMatch() ? int(m.capturedStart(1)) : -1;
        const int room = at >= 0 ? width - metrics.horizontalAdvance(text.left(at)) : 0;
        // Room for a few characters on each side of the ellipsis, or the path is not worth showing.
        if (at >= 0 && room >= metrics.horizontalAdvance(QStringLiteral("/ab…cd.ext"))) {
            // The file name stays whole when it can: the folders give way first.
            const QString path = text.mid(at);
            const int slash = int(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')));
            const QString name = path.mid(slash + 1);
            // If the path has 300 pixels and the file name takes 100, the folders are shortened to
            // 200. In "/name.ext" the last slash is at 0 and there is no folder to shorten, so the
            // whole path is elided instead.
            const int folderRoom = room - metrics.horizontalAdvance(name);
            if (slash > 0 && folderRoom >= metrics.horizontalAdvance(QStringLiteral("/a…/")))
                shown = text.left(at) + metrics.elidedText(path.left(slash + 1), Qt::ElideMiddle, folderRoom) + name;
            else
                shown = text.left(at) + metrics.elidedText(path, Qt::ElideMiddle, room);
        } else {
            shown = metrics.elidedText(text, Qt::ElideRight, width);
        }
    }
    label->setText(shown);
    label->setToolTip(shown == text ? QString() : text);
}

} // namespace

GaugeWindow::GaugeWindow(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("xxxxdgg"));
    setFixedSize(385, 173);
    setModal(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, xxNamedColor(QStringLiteral("clWindow")));
    setPalette(pal);
    setAutoFillBackground(true);
    FBusyColor = xxNamedColor(QStringLiteral("clBlue"));
    setFont(GetUIFont());
    setCursor(Qt::WaitCursor);

    TE_DGGOperat = new QLabel(QStringLiteral("Opération"), this);
    TE_DGGOperat->setObjectName(QStringLiteral("TE_DGGOperat"));
    TE_DGGOperat->setGeometry(8, 4, 369, 22);
    // Copied after the setFont above, so the operation line differs from the interface font only
    // by its weight.
    QFont bold = font();
    bold.setBold(true);
    TE_DGGOperat->setFont(bold);

    OBJ_BUSY = new TxxBusyIndicator(this);
    OBJ_BUSY->setObjectName(QStringLiteral("OBJ_BUSY"));
    OBJ_BUSY->setGeometry(168, 32, 50, 50);

    GB_BACK = new QWidget(this);
    GB_BACK->setObjectName(QStringLiteral("GB_BACK"));
    GB_BACK->setGeometry(0, 98, 385, 75);
    QPalette back = GB_BACK->palette();
    back.setColor(QPalette::Window, xxNamedColor(QStringLiteral("clBtnFace")));
    GB_BACK->setPalette(back);
    GB_BACK->setAutoFillBackground(true);

    TE_DGGText1 = new QLabel(QStringLiteral("Texte 1"), GB_BACK);
    TE_DGGText1->setObjectName(QStringLiteral("TE_DGGText1"));
    TE_DGGText1->setGeometry(8, 6, 369, 16);
    TE_DGGText2 = new QLabel(QStringLiteral("Texte 2"), GB_BACK);
    TE_DGGText2->setObjectName(QStringLiteral("TE_DGGText2"));
    TE_DGGText2->setGeometry(8, 22, 369, 16);

    OBJ_PROGRESS = new TxxFlatBar(GB_BACK);
    OBJ_PROGRESS->setObjectName(QStringLiteral("OBJ_PROGRESS"));
    OBJ_PROGRESS->setGeometry(8, 45, 369, 17);

    // Lies exactly over the flat bar, and only one of the two is visible at a time. Even while
    // hidden it keeps the value that position() and mirrorTaskbar() read.
    OBJ_PROGRESSHIDDEN = new QProgressBar(GB_BACK);
    OBJ_PROGRESSHIDDEN->setObjectName(QStringLiteral("OBJ_PROGRESSHIDDEN"));
    OBJ_PROGRESSHIDDEN->setGeometry(OBJ_PROGRESS->geometry());
    OBJ_PROGRESSHIDDEN->setTextVisible(false);
    OBJ_PROGRESSHIDDEN->setRange(0, 100);
    OBJ_PROGRESSHIDDEN->hide();

    for (QLabel *l : { TE_DGGOperat, TE_DGGText1, TE_DGGText2 })
        l->setCursor(Qt::WaitCursor);

    FTaskbar = new TxxTaskbarProgress(this);
    // Resets both bars and the taskbar mirror, so it has to come after all three are made.
    Init();
}

GaugeWindow::~GaugeWindow() = default;

// Back to the idle state. The timer is deleted and its pointer cleared, which makes the next
// ShowGauge create one; CloseGauge merely stops it.
void GaugeWindow::Init()
{
    FTag = 1;
    hide();
    FShowProgress = false;
    delete FTimer;
    FTimer = nullptr;
    OBJ_PROGRESS->setValue(0);
    OBJ_PROGRESSHIDDEN->setValue(0);
    FTaskbar->clear();
}

void GaugeWindow::SetBusyColor(const QColor &color)
{
    FBusyColor = color;
    OBJ_BUSY->setColor(color);
    setBarColorForState();
}

// The whole text is kept apart from the label, which may hold a shortened form; Operation()
// returns the whole one. The two detail lines work the same way.
void GaugeWindow::SetOperation(const QString &text)
{
    FOperation = text;
    showFitted(TE_DGGOperat, text);
}

void GaugeWindow::SetText1(const QString &text)
{
    FText1 = text;
    showFitted(TE_DGGText1, text);
}

void GaugeWindow::SetText2(const QString &text)
{
    FText2 = text;
    showFitted(TE_DGGText2, text);
}

QString GaugeWindow::Operation() const
{
    return FOperation;
}

QString GaugeWindow::Text1() const
{
    return FText1;
}

QString GaugeWindow::Text2() const
{
    return FText2;
}

int GaugeWindow::position() const
{
    return OBJ_PROGRESSHIDDEN->value();
}

QColor GaugeWindow::barColor() const
{
    return OBJ_PROGRESS->color();
}

void GaugeWindow::ShowGauge(bool bShowProgress, bool bShowMarquee, bool)
{
    FTag = 0;
    if (QScreen *screen = (parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen())) {
        const QRect area = screen->availableGeometry();
        // Centres the fixed 385 x 173 window: on a 1920 x 1040 area starting at 0,0 the centre is
        // 959,519, less 192,86, which puts the corner at 767,433.
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    OBJ_BUSY->setColor(FBusyColor);
    OBJ_BUSY->setSpinning(true);
    // Must come before SetMarquee, which copies this value into the hidden bar when the marquee is
    // off; otherwise a second ShowGauge without a CloseGauge between would keep the old position.
    OBJ_PROGRESS->setValue(0);
    OBJ_PROGRESS->move(8, OBJ_PROGRESS->y());
    FShowProgress = bShowProgress && !bShowMarquee;
    SetMarquee(bShowProgress && bShowMarquee);
    FState = pbsNormal;
    setBarColorForState();
    mirrorTaskbar();
    if (!FTimer) {
        FTimer = new QTimer(this);
        connect(FTimer, &QTimer::timeout, this, &GaugeWindow::TIMERTimer);
    }
    FTimer->setInterval(125);
    FTimer->start();
    show();
    // Paints at once, since the caller's work may keep the event loop from running until its next
    // update.
    repaint();
}

void GaugeWindow::Refresh(qint16 iNewValue)
{
    if (QApplication::activeWindow())
        raise();
    // Leaving the marquee first restores the 0..100 range; within the marquee's 0..0 range
    // QProgressBar would ignore the new value.
    if (FMarquee)
        SetMarquee(false);
    // An error or pause colour therefore lasts only until the next Refresh.
    if (FState != pbsNormal)
        SetGaugeState(pbsNormal);
    if (!FShowProgress)
        return;
    // The gauge only moves forward.
    if (iNewValue < 0 || iNewValue <= FTaskbar->position())
        return;
    // The value was compared before being limited, so 150 can get here and is shown as 100.
    const int value = qBound(0, int(iNewValue), 100);
    OBJ_PROGRESS->setValue(value);
    OBJ_PROGRESSHIDDEN->setValue(value);
    mirrorTaskbar();
}

void GaugeWindow::SetMarquee(bool bShowMarquee)
{
    FMarquee = bShowMarquee;
    if (bShowMarquee) {
        // A 0..0 range turns QProgressBar into a busy bar and resets a value outside it, such as
        // 40. The flat bar still holds the 40, which the other branch copies back.
        OBJ_PROGRESSHIDDEN->setRange(0, 0);
        OBJ_PROGRESSHIDDEN->show();
        OBJ_PROGRESS->hide();
    } else {
        const int value = OBJ_PROGRESS->value();
        OBJ_PROGRESSHIDDEN->setRange(0, 100);
        OBJ_PROGRESSHIDDEN->setValue(value);
        OBJ_PROGRESSHIDDEN->hide();
        OBJ_PROGRESS->show();
    }
    mirrorTaskbar();
    runMessageLoopOnce();
}

void GaugeWindow::SetGaugeState(TProgressBarState MyNewState)
{
    FState = MyNewState;
    setBarColorForState();
    mirrorTaskbar();
}

void GaugeWindow::setBarColorForState()
{
    switch (FState) {
    case pbsNormal:
        OBJ_PROGRESS->setColor(FBusyColor);
        break;
    case pbsError:
        OBJ_PROGRESS->setColor(xxNamedColor(QStringLiteral("clRed")));
        break;
    case pbsPaused:
        OBJ_PROGRESS->setColor(xxNamedColor(QStringLiteral("clYellow")));
        break;
    default:
        OBJ_PROGRESS->setColor(xxNamedColor(QStringLiteral("clLime")));
        break;
    }
}

void GaugeWindow::mirrorTaskbar()
{
    TxxTaskbarProgress::State s = TxxTaskbarProgress::Normal;
    if (FState == pbsError)
        s = TxxTaskbarProgress::Error;
    else if (FState == pbsPaused)
        s = TxxTaskbarProgress::Paused;
    // Takes the position from the hidden bar, so callers set the bars, FState and FMarquee before
    // mirroring.
    FTaskbar->mirror(0, 100, OBJ_PROGRESSHIDDEN->value(), s, FMarquee);
}

// Restores the bars itself instead of calling SetMarquee(false), which would run the message loop
// in the middle of closing.
void GaugeWindow::CloseGauge()
{
    OBJ_BUSY->setSpinning(false);
    if (FTimer)
        FTimer->stop();
    FTag = 1;
    FMarquee = false;
    OBJ_PROGRESSHIDDEN->setRange(0, 100);
    OBJ_PROGRESSHIDDEN->hide();
    OBJ_PROGRESS->show();
    FState = pbsNormal;
    setBarColorForState();
    OBJ_PROGRESS->setValue(0);
    OBJ_PROGRESSHIDDEN->setValue(0);
    FTaskbar->clear();
    hide();
}

void GaugeWindow::TIMERTimer()
{
    // The repaint is only queued here; the loop pass that follows can deliver it.
    if (isVisible())
        update();
    runMessageLoopOnce();
}

// QDialog calls this for the Esc key, so Esc has no effect during a run. CloseGauge hides the
// window directly and does not depend on this check.
void GaugeWindow::reject()
{
    if (FTag != 1)
        return;
    QDialog::reject();
}

void GaugeWindow::closeEvent(QCloseEvent *event)
{
    // A close request from the window system arrives here rather than in reject(), so it needs the
    // same check; ignoring the event keeps the window open.
    if (FTag != 1) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
