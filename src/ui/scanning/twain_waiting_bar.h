#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// A bar with a gradient block moving across it, for waits whose length nobody knows.
class TwainWaitingBar : public QWidget
{
    Q_OBJECT
public:
    explicit TwainWaitingBar(QWidget *parent = nullptr);

    void setEndColor(const QColor &color);
    QColor endColor() const { return m_endColor; }
    // Width of the moving block in pixels.
    void setBlockWidth(int width);
    void setRunning(bool running);
    bool isRunning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_endColor;
    QTimer m_timer;
    int m_blockWidth = 50;
    int m_offset = 50; // a block shows from the start
};
