/*
 * Reads the login name from the USER variable, or from the password database when that is empty,
 * and the full name from pw_gecos up to its first comma.
 */
#include "core/common/user_account.h"

#include <pwd.h>
#include <unistd.h>

QString CurrentUserName()
{
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty()) {
        if (const passwd *pw = ::getpwuid(::getuid()))
            name = QString::fromLocal8Bit(pw->pw_name);
    }
    return name;
}

QString CurrentUserFullName()
{
    if (const passwd *pw = ::getpwuid(::getuid()))
        return QString::fromLocal8Bit(pw->pw_gecos).section(QLatin1Char(','), 0, 0);
    return QString();
}
