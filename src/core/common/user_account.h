#pragma once

#include <QString>

// The account the program runs under: its login name and the owner's full name (empty when the
// system does not record one).
QString CurrentUserName();
QString CurrentUserFullName();
