// Reaches the layer above's header by a relative path; it uses nothing from it but a declaration.
#include "../high/high.h"

int lowThree()
{
    return 3;
}
