/*
 * Runs the test process's own engine and talks to it over JSON-RPC on loopback. start calls
 * startEngine under a file lock that all test processes of the build share, then polls call with
 * aria2.getVersion until a version comes back, an error reply arrives or 30 seconds pass. call
 * reads the shared rpcPort unless given a port, and freePortBase probes port ranges with
 * short-lived listeners.
 */
#include "support/testengine.h"

#include "core/jsontext.h"
#include "support/testcertificates.h"
#include "support/testenv.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace TestEngine {

QJsonObject call(const QString &method, const QJsonArray &params, const QString &token, int port, int *httpStatus)
{
    // The token goes first: params ["a"] with token "s" become ["token:s", "a"], and an empty
    // token adds nothing.
    QJsonArray all = params;
    if (!token.isEmpty())
        all.prepend(QStringLiteral("token:") + token);
    const QJsonObject request{{"id", "test"}, {"jsonrpc", "2.0"}, {"method", method}, {"params", all}};

    QNetworkAccessManager manager;
    // No proxy, so a proxy set in the environment never takes the loopback request.
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest post(QUrl(QStringLiteral("http://127.0.0.1:%1/jsonrpc").arg(port > 0 ? port : rpcPort)));
    post.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = manager.post(post, jsonToString(request).toUtf8());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop ends on the reply or after 15 seconds; a reply still unfinished then yields an
    // empty object, and the status reads 0.
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    loop.exec();
    if (httpStatus)
        *httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject answer = reply->isFinished() ? stringToJson(QString::fromUtf8(reply->readAll())) : QJsonObject();
    delete reply;
    return answer;
}

int freePortBase(int count)
{
    // Bases step by count: with count 3 the ranges 16800-16802, then 16803-16805 and so on are
    // tried, none reaching past port 31999.
    for (int base = 16800; base + count <= 32000; base += count) {
        bool free = true;
        for (int port = base; free && port < base + count; ++port) {
            // Each listener closes at the end of its iteration, so a range counts as free only at
            // the moment it was probed.
            QTcpServer server;
            free = server.listen(QHostAddress::Any, quint16(port));
        }
        if (free)
            return base;
    }
    return -1;
}

bool start(QString *why, const QString &logPath)
{
    // In the build's tests folder, which every test process of the build shares, rather than in the temporary
    // folder: the lock file stays for the next start, and a test leaves nothing there.
    const QByteArray lockPath = QFile::encodeName(TestEnv::programPath(QStringLiteral("engine-start.lock")));
    // flock blocks while another test process holds the lock, and it is released only after this
    // engine answered or the wait ran out.
    const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        *why = QStringLiteral("cannot lock %1").arg(QString::fromLocal8Bit(lockPath));
        return false;
    }
    rpcPort = 16800;
    startEngine(logPath);

    bool ready = false;
    QJsonObject answer;
    QDeadlineTimer deadline(30000);
    while (!ready && !deadline.hasExpired()) {
        answer = call(QStringLiteral("aria2.getVersion"), {}, engineSecret());
        ready = answer.value(QStringLiteral("result")).toObject().contains(QStringLiteral("version"));
        if (!ready && answer.contains(QStringLiteral("error")))
            break; // someone else's engine holds the port
        if (!ready)
            QThread::msleep(50);
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    if (!ready)
        *why = QStringLiteral("engine on port %1 did not answer: %2").arg(rpcPort).arg(jsonToString(answer));
    return ready;
}

int finishTestProcess(int result)
{
    TestCertificates::removeShared();
    return finishProcess(result);
}

} // namespace TestEngine
