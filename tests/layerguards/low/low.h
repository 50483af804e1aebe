/*
 * Declares lowValue, which high.cpp calls to build highValue's result.
 */
#pragma once

int lowValue();
