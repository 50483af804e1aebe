#pragma once

#include <QString>

// A folder nobody may write to, root included: the folder bound onto itself read-only, in this process's own
// mount namespace (OwnMounts::enterOwnNamespace, whose rules hold: enter it before the threads that write
// the test's files start). What the folder holds stays readable. Root only.
namespace ReadOnlyMount {

// Makes `folder`, which must exist, read-only. Empty when done, else why not. OwnMounts::unmount makes it
// writable again.
QString mountOn(const QString &folder);

} // namespace ReadOnlyMount
