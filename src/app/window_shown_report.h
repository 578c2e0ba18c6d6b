#pragma once

class QWidget;

// With VELLUMIO_REPORT_SHOWN set in the environment, writes one line to the standard error when
// `window` has been exposed on the screen and the event loop then has nothing left to do ("vellumio:
// main window shown"), so that a benchmark can time a start from exec to an idle main window. Without the variable it
// does nothing.
void ReportWhenShown(QWidget &window);
