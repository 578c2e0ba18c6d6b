/*
 * Turns the two build options into functions tests can call.
 */
#include "support/required_parts.h"

namespace testenv {

bool corpusRequired()
{
    return VL_REQUIRE_CORPUS != 0;
}

bool printerRequired()
{
    return VL_REQUIRE_PRINTER != 0;
}

} // namespace testenv
