/*
 * Turns result codes into fixed names; a value outside the enum gives "?".
 */
#include "core/common/result.h"

const char *xxResultName(TxxResult r)
{
    switch (r) {
    case xxresOK:
        return "xxresOK";
    case xxresKO:
        return "xxresKO";
    case xxresERROR:
        return "xxresERROR";
    }
    return "?";
}
