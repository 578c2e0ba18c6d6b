#pragma once

// The two drawn parts of the progress gauge: a spinning busy indicator and a flat percentage bar.

#include <QColor>
#include <QTimer>
#include <QWidget>

// Twelve blocks around a circle, turning while enabled.
class TxxBusyIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit TxxBusyIndicator(QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    // Starts or stops the turning.
    void setSpinning(bool on);
    bool spinning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color = Qt::blue;
    QTimer m_timer;
    int m_step = 0;
};

// A flat bar from 0 to 100 filled in one colour, with the percentage written on it.
class TxxFlatBar : public QWidget
{
    Q_OBJECT
public:
    explicit TxxFlatBar(QWidget *parent = nullptr);

    void setValue(int value);
    int value() const { return m_value; }
    void setColor(const QColor &color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_value = 0;
    QColor m_color = Qt::blue;
};
