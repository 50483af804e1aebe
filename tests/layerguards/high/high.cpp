/*
 * Defines highValue on top of the low layer: lowValue() + 1 gives 2.
 */
#include "high/high.h"
#include "low/low.h"

int highValue()
{
    return lowValue() + 1;
}
