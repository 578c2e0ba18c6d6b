#pragma once

// A toast in the bottom-right corner of the main window: a large glyph, a bold caption, a text
// and a close button. It slides in, stays a few seconds and goes away by itself.

#include <QFrame>
#include <QIcon>
#include <QTimer>

class QLabel;
class QPropertyAnimation;
class QToolButton;

class AlertWindow : public QFrame
{
    Q_OBJECT
public:
    explicit AlertWindow(QWidget *host);

    void setGlyph(const QIcon &icon);
    void setTextMargin(int left);
    void setCaptionText(const QString &caption);
    void setText(const QString &text);
    QString captionText() const;
    QString text() const;
    // How long the toast stays (milliseconds).
    void setDuration(int ms) { m_hideTimer.setInterval(ms); }

    // Shows the toast at the bottom right of its host.
    void popup();
    void dismiss();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPoint restingPlace() const;

    QLabel *m_glyph;
    QLabel *m_caption;
    QLabel *m_text;
    QToolButton *m_close;
    QTimer m_hideTimer;
    QPropertyAnimation *m_slide;
};
