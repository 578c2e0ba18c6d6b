/*
 * Turns a command name into its embedded SVG icon, or a null icon.
 */
#include "ui/documents/document_icons.h"

#include <QFile>

QIcon documentIcon(const QString &name)
{
    Q_INIT_RESOURCE(documents);
    const QString path = QStringLiteral(":/vellumio/documents/%1.svg").arg(name);
    return QFile::exists(path) ? QIcon(path) : QIcon();
}
