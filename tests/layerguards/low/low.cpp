/*
 * Defines lowValue as the constant 1, including only its own layer's header.
 */
#include "low/low.h"

int lowValue()
{
    return 1;
}
