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

// True under CI (CI=true), where a test whose peer program cannot run must fail, not skip.
bool peersRequired();

} // namespace TestEnv

// Ends the test function when a peer it needs is not there: a failure under CI, a skip elsewhere.
#define KW_REQUIRE_PEER(condition, reason)                                                                   \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            if (TestEnv::peersRequired())                                                                    \
                QFAIL(qPrintable(QString(reason)));                                                          \
            QSKIP(qPrintable(QString(reason)));                                                              \
        }                                                                                                    \
    } while (false)
