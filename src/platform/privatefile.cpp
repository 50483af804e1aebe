/*
 * Opens a file for appending through safeOpen with mode 0600 and the checks openPrivateFile
 * promises.
 */
#include "privatefile.h"

#include "safeopen.h"

#include <fcntl.h>

namespace Platform {

int openPrivateFile(const QString &path, QString *why)
{
    return safeOpen(path, O_WRONLY | O_APPEND | O_CREAT, RegularFile | OwnFile | SingleName, why, 0600);
}

} // namespace Platform
