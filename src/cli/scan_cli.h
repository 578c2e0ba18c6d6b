#pragma once

#include <QStringList>

// Command-line scanning, for people who scan in bulk. Exit codes: 0 done, 1 refused (bad
// arguments, nothing scanned), 2 failed (the reason is on standard error).

// "devices": one line per scanner: its device name, a tab, its name and kind.
int cliDevices(const QStringList &args);

// "scan [--device NAME] [--source vitre|chargeur] [--dpi N] [--mode couleur|gris|nb] -o OUT.pdf":
// scans every page (the whole feeder batch with "chargeur") into one PDF file, A4 area unless the
// device is smaller. NAME is a device name ("test:0"), a scanner name or its model.
int cliScan(const QStringList &args);
