#pragma once

#include <QString>
#include <QTest>

// Small facts about the test environment shared by every test.
namespace TestEnv {

// The build directory (where the installer executable lies).
QString binaryDir();
// The built installer and its demo build (named after the build's product key).
QString installerPath();
QString demoInstallerPath();
// Path of a helper program built from tests/programs.
QString programPath(const QString &name);
// A TCP port on 127.0.0.1 that was free a moment ago.
quint16 freeLoopbackPort();
// True under CI (CI=true), where every peer a test needs must run.
bool underCi();
// What is missing to press buttons of the real installer from outside (an X display, xdotool), or empty.
QString missingForButtonPresses();
// A name of this run's own: `stem` followed by this process's id and a random part drawn once per process.
// The installer ends running products by their names on the whole machine, so a product or process a test
// names this way is never another run's, not even one in another process id namespace with the same id.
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

namespace TestEnv {

// Runs the checks of a helper (QVERIFY and the like, which on failure return from `checks` only) and
// tells its caller whether the test is still without failure. Helpers that check return this, so that
// their callers can stop at once:
//     bool tst_X::openHome() { return TestEnv::checked([&] { QVERIFY(...); QTRY_VERIFY(...); }); }
template <typename Checks>
bool checked(Checks &&checks)
{
    checks();
    return !QTest::currentTestFailed();
}

// Whether a step succeeded: its result is true (a helper's bool, or a pointer that is not null) and
// nothing failed. A step that gives failure without a recorded reason fails here, naming the step.
bool stepSucceeded(bool result, const char *step, const char *file, int line);

} // namespace TestEnv

// A step of a test function: a helper that reports failure (see TestEnv::checked) or a pointer the step
// yields. The calling function ends at once when the step failed, instead of going on into null pages
// and long waits; the test's other rows and functions still run and report.
//     KW_STEP(openHome(url));
//     KW_STEP(window = installPackage(package, root));
#define KW_STEP(call)                                                                                      \
    do {                                                                                                   \
        if (!TestEnv::stepSucceeded(static_cast<bool>(call), #call, __FILE__, __LINE__))                   \
            return;                                                                                        \
    } while (false)
