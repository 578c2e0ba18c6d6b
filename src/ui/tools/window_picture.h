#pragma once

class QWidget;

// Prints a picture of `window` on the default printer, scaled to the page (nothing when there is
// no printer or the picture is empty).
void PrintWindowPicture(QWidget *window);
// Puts a picture of `window` on the clipboard when it is not empty.
void CopyWindowPicture(QWidget *window);
