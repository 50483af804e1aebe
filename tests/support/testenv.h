#pragma once

#include <QString>

// Small facts about the test environment shared by every test.
namespace TestEnv {

// The build directory (where the installer executable lies).
QString binaryDir();
// Path of a helper program built from tests/programs.
QString programPath(const QString &name);
// A TCP port on 127.0.0.1 that was free a moment ago.
quint16 freeLoopbackPort();

} // namespace TestEnv
