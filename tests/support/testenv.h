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
// True under CI (CI=true), where every peer a test needs must run.
bool underCi();
// What is missing to press buttons of the real installer from outside (an X display, xdotool), or empty.
QString missingForButtonPresses();
// A name of this run's own: `stem` followed by this process's id. The installer ends running products by
// their names on the whole machine, so a product or process a test names this way is never another run's.
QString ownName(const QString &stem);

} // namespace TestEnv

// A test whose peer (a fixed port, a program, a display) cannot run here: skipped on a developer's machine,
// failed under CI so that it never passes in silence.
#define KW_SKIP_UNLESS_CI(reason)                                                                          \
    do {                                                                                                   \
        const QString kwSkipReason = (reason);                                                             \
        if (TestEnv::underCi())                                                                            \
            QFAIL(qPrintable(QStringLiteral("cannot run under CI: ") + kwSkipReason));                     \
        QSKIP(qPrintable(kwSkipReason));                                                                   \
    } while (false)

// A step of a test function that checks with QVERIFY and the like itself (a failed check returns from the
// step only): the calling function ends at once when the step failed, instead of going on into its waits.
#define KW_STEP(call)                                                                                      \
    do {                                                                                                   \
        call;                                                                                              \
        if (QTest::currentTestFailed())                                                                    \
            return;                                                                                        \
    } while (false)
