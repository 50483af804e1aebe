/*
 * Defines highValue as the constant 2, using nothing from the low layer.
 */
#include "high/high.h"

int highValue()
{
    return 2;
}
