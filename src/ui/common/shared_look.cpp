/*
 * Creates the single SharedLook on first call; later calls return it.
 */
#include "ui/common/shared_look.h"

SharedLook &sharedLook()
{
    static SharedLook look;
    return look;
}
