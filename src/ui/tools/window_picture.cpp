/*
 * Grabs a widget's content as a pixmap, then prints it or puts it on the clipboard.
 */
#include "ui/tools/window_picture.h"

#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

void PrintWindowPicture(QWidget *window)
{
    if (!window)
        return;
    const QPixmap picture = window->grab();
    if (picture.isNull())
        return;
    const QPrinterInfo target = QPrinterInfo::defaultPrinter();
    if (target.isNull())
        return;
    QPrinter printer(target);
    QString title = window->windowTitle();
    // "[*]" is Qt's placeholder for the modified mark in a window title: "Doc[*]" becomes "Doc*"
    // when modified, otherwise "Doc".
    title.replace(QStringLiteral("[*]"), window->isWindowModified() ? QStringLiteral("*") : QString());
    printer.setDocName(title);
    // Declared after the printer so that it is destroyed first, which ends the print job while the
    // printer still exists.
    QPainter painter;
    if (!painter.begin(&printer))
        return;
    const QRect page = painter.viewport();
    QSize size = picture.size();
    // An 800 by 600 picture on a 4000 by 6000 page gets a 4000 by 3000 viewport.
    size.scale(page.size(), Qt::KeepAspectRatio);
    painter.setViewport(page.x(), page.y(), size.width(), size.height());
    painter.setWindow(picture.rect());
    painter.drawPixmap(0, 0, picture);
}

void CopyWindowPicture(QWidget *window)
{
    if (!window)
        return;
    const QPixmap picture = window->grab();
    if (!picture.isNull())
        QApplication::clipboard()->setPixmap(picture);
}
