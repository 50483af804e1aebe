/*
 * Reads the /proc/self/exe link; readlink adds no NUL, so its returned length sets the bytes kept.
 */
#include "modulepath.h"

#include <limits.h>
#include <unistd.h>

namespace Platform {

QByteArray modulePath()
{
    char buffer[PATH_MAX + 1] = {};
    const ssize_t length = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    return length > 0 ? QByteArray(buffer, int(length)) : QByteArray();
}

} // namespace Platform
