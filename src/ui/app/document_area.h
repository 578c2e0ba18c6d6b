#pragma once

// The area holding the document windows, one tab each along the bottom. While it is empty it
// shows the program's mark and how to begin.

#include <QMdiArea>

class DocumentArea : public QMdiArea
{
    Q_OBJECT
public:
    explicit DocumentArea(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
