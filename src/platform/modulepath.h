#pragma once

#include <QByteArray>

namespace Platform {

// Full path of the running executable as the file system spells it (bytes, not re-encoded); empty when
// it cannot be read.
QByteArray modulePath();

} // namespace Platform
