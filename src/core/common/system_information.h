#pragma once

// The facts about this machine that the about box lists on its "Système" page.

#include <QString>
#include <QStringList>

// The page's lines: each group ("Identification :", "Processeur :", "Mémoire :", "Système
// d'exploitation :", "Affichage :", "Divers :") with its "• " lines, closed by a rule of 93 "-"
// and an empty line. Facts the system does not give read "(n.c.)".
QStringList SystemInformationLines();

// "Actif depuis" text of an uptime: days, hours, minutes and seconds suffixed "j", "h ", "m ", "s",
// parts equal to 0 left out.
QString FormatUptime(qint64 seconds);
