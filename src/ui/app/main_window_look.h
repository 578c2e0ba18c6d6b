#pragma once

// What the main window's source files share of its look: its icons and the layout of the hints of
// its ribbon buttons and scanner panel.

#include <QIcon>
#include <QString>

namespace main_window {

inline QIcon appIcon(const char *name)
{
    return QIcon(QStringLiteral(":/vellumio/app/") + QString::fromLatin1(name));
}

inline QString hintHtml(const QString &title, const QString &notes, bool withPicture)
{
    QString html = QStringLiteral("<table cellspacing=\"4\"><tr>");
    if (withPicture)
        html += QStringLiteral(
            "<td valign=\"top\"><img src=\":/vellumio/app/app.svg\" width=\"32\" height=\"32\"></td>");
    html += QStringLiteral("<td><b>%1</b>").arg(title.toHtmlEscaped());
    if (!notes.isEmpty())
        html += QStringLiteral("<br>%1").arg(notes.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
    html += QStringLiteral("</td></tr></table>");
    return html;
}

} // namespace main_window
