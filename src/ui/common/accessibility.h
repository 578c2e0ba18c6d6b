#pragma once

// What assistive technology (a screen reader, through AT-SPI on Linux) needs beyond the
// accessible objects Qt makes for each widget.

// Call once the QApplication is made (more calls do nothing more):
// - the application's accessible object, the root of the program's accessibility tree, lists
//   the pop-up windows that are open (pop-up menus, context menus, the application menu) beside
//   the ordinary windows: Qt's own leaves every pop-up out, so a screen reader walking the tree
//   never finds a menu's items. A sub-menu stays under the item that opens it, the list of a
//   combo box under the combo box;
// - a menu item pressed through its accessible action closes the open menus before its command
//   runs, as a click does (Qt's action only triggers the item and leaves the menus open over
//   whatever the command shows);
// - a button without text (a picture, an arrow) has its hint as its accessible name.
void InstallApplicationAccessibility();
