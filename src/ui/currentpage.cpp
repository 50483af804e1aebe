/*
 * The single shared window pointer, null until a window is presented.
 */
#include "currentpage.h"

QWidget *currentPage = nullptr;
