#include "core/common/user_account.h"

// GetUserNameExW(NameDisplay) gives the full name on a Windows build; the login name is in the
// environment there.
QString CurrentUserName()
{
    return qEnvironmentVariable("USERNAME");
}

QString CurrentUserFullName()
{
    return QString();
}
