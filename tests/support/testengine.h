#pragma once

#include "engine/enginestart.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QtTest>

// The real download engine for tests: one per test process (libaria2 allows one session per process).
namespace TestEngine {

// Starts the engine in this process through startEngine and waits until it answers JSON-RPC with this
// process's secret. The port search starts at 16800 rather than 6800, so that test engines never race
// the installers that other tests start (those search from 6800). Engine starts of parallel test processes take turns (a lock file), so that each
// one's free-port search sees the ports the others' engines already listen on. False (with `why`
// filled) when the engine did not come up.
bool start(QString *why, const QString &logPath = QString());

// One JSON-RPC call to the engine at `port` (default: rpcPort), waited for; `token` is put first into
// the params when not empty. Returns the reply object (empty when there was no JSON reply); the HTTP
// status goes to `httpStatus` when given.
QJsonObject call(const QString &method, const QJsonArray &params, const QString &token, int port = -1,
                 int *httpStatus = nullptr);

// The first port from 16800 up (in steps of `count`) such that it and the `count` - 1 ports after it
// can all be listened on at this moment; -1 when none was found.
int freePortBase(int count);

// Points the engine's JSON-RPC client (rpcPort) at another port for the life of the object: a window that
// starts a download in a test without an engine of its own talks to a port of the test's choice (a
// ClosedPort), not to the installer's default, where another test's installer may run its engine.
class EndpointPort
{
public:
    explicit EndpointPort(int port) : saved(rpcPort) { rpcPort = port; }
    ~EndpointPort() { rpcPort = saved; }
    EndpointPort(const EndpointPort &) = delete;
    EndpointPort &operator=(const EndpointPort &) = delete;

private:
    int saved;
};

} // namespace TestEngine

namespace TestEngine {

// Ends a test process that may run the engine the way the installer's ends (finishProcess), which runs no
// static destructors: what they would remove from the temporary folder (the shared test certificates) is
// removed first, so that the test leaves nothing behind. Call it last, once every object of `main` is gone.
int finishTestProcess(int result);

} // namespace TestEngine

// Like QTEST_GUILESS_MAIN, for tests whose process runs the engine: the test object and the
// application are destroyed first, then the process ends the way the installer's does with the engine
// thread still running (TestEngine::finishTestProcess).
#define KW_ENGINE_TEST_MAIN(TestObject)                                                                      \
    int main(int argc, char *argv[])                                                                         \
    {                                                                                                        \
        int result = 0;                                                                                      \
        {                                                                                                    \
            QCoreApplication app(argc, argv);                                                                \
            TestObject tc;                                                                                   \
            QTEST_SET_MAIN_SOURCE_PATH                                                                       \
            result = QTest::qExec(&tc, argc, argv);                                                          \
        }                                                                                                    \
        return TestEngine::finishTestProcess(result);                                                        \
    }
