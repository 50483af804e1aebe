#pragma once

#include "support/testcertificates.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

// A local HTTPS service on 127.0.0.1 that answers every request (any method, any path) and records it.
// It runs on threads of its own; every call here is thread-safe.
class EventSink
{
public:
    struct Request
    {
        QByteArray method;
        QByteArray target; // the request target as sent, query included
        QByteArray path;   // the decoded path alone
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        int localPort = -1;

        QByteArray header(const QByteArray &name) const;        // first value, name ignoring case
        int headerCount(const QByteArray &name) const;
    };

    // Serves with the CA-signed "localhost" certificate unless told otherwise; port 0 picks a free one.
    explicit EventSink(const TestCertificates::Pair &certificate = TestCertificates::shared().server(),
                       quint16 port = 0);
    ~EventSink();

    // False when the port could not be bound (then nothing else is meaningful).
    bool isListening() const;
    quint16 port() const;
    // "https://localhost:<port>" + path
    QString url(const QString &path) const;

    QList<Request> requests() const;
    int requestCount() const;
    // Waits until at least `count` requests have arrived; false when that did not happen in time.
    bool waitForRequests(int count, int timeoutMs = 15000) const;
    // Requests whose answer has been handed back to the server for sending.
    int answeredCount() const;
    // The most requests that were being handled at one moment.
    int maxInFlight() const;

    // The status of every later answer (200 at start).
    void setStatus(int status);
    // Each answer is held this long after the request has been recorded.
    void setAnswerDelay(int milliseconds);
    // Holds every answer (after recording its request) until release().
    void hold();
    void release();

private:
    struct State;
    std::unique_ptr<State> d;
};
