/*
 * Declares highValue, which the high layer's sources define and the low layer's sources reach.
 */
#pragma once

int highValue();
