#pragma once

#include <QString>

// A folder on a file system that cannot run programs, as hardened machines mount /tmp: an empty tmpfs
// mounted noexec in the process's own mount namespace (OwnMounts, whose rules hold). Root only.
namespace NoexecMount {

// Mounts an empty tmpfs with noexec (mode 1777, as /tmp) on `folder`, which must exist. Empty when done,
// else why not. OwnMounts::unmount takes it away again.
QString mountOn(const QString &folder);

} // namespace NoexecMount
