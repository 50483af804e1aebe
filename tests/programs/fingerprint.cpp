// Prints this machine's fingerprint as one run of the installer computes it: the processor identifier
// text on the first line, the operating-system name on the second.
#include "core/devicefingerprint.h"

#include <cstdio>

int main()
{
    std::printf("%s\n%s\n", cpuId().toUtf8().constData(), osVersionName().constData());
    return 0;
}
