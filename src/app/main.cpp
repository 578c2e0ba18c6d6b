#include "ui/app/tvl20w001.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vellumio"));
    QApplication::setApplicationVersion(QStringLiteral(VL_APP_VERSION));
    TVL20W001 w;
    w.show();
    return app.exec();
}
