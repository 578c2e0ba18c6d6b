/*
 * Holds the single TxxSharedLook, built on the first call.
 */
#include "ui/common/shared_look.h"

TxxSharedLook &SharedLook()
{
    static TxxSharedLook look;
    return look;
}
