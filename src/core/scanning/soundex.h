#pragma once

#include <QString>

// Sound-alike code of a name: its first character upper-cased, then the digits of the following
// letters (B F P V 1, C G J K Q S X Z 2, D T 3, L 4, M N 5, R 6), a digit being skipped when the
// letter before it had the same one; vowels, H, W, Y and every character that is not a letter
// give no digit and separate equal digits. Cut or padded with "0" to `length` characters.
// Empty for an empty name. "Scanjet 4850" gives "S252".
QString Soundex(const QString &text, int length = 4);
