#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

// The configuration service on 127.0.0.1 over HTTPS (the CA-signed "localhost" certificate of
// TestCertificates). Every POST is answered with {"data": Base64(AES-256-CBC(JSON text))}, encrypted with
// OpenSSL from the same key and vector texts the installer is built with, unless told to answer otherwise.
// It runs on threads of its own; every call here is thread-safe. A stopped service is a destroyed one.
class ConfigService
{
public:
    explicit ConfigService(quint16 port = 0); // 0: a free port
    ~ConfigService();
    ConfigService(const ConfigService &) = delete;
    ConfigService &operator=(const ConfigService &) = delete;

    // False when the port could not be bound (then nothing else is meaningful).
    bool isListening() const;
    quint16 port() const;
    QString url(const QString &path = QStringLiteral("/cliconf/kestrowanslim")) const; // "https://localhost:<port><path>"

    // What the next answers carry; each replaces the others.
    void setConfiguration(const QJsonObject &config);
    void setPlainText(const QByteArray &plain); // encrypted exactly as given (a NUL inside, say)
    void setDataText(const QByteArray &data);   // the "data" member exactly as given (broken lines...)
    void setReplyBody(const QByteArray &body);  // the whole reply body as given (garbage, {} ...)

    // Drop: the connection closes without an answer. Endless: the answer's beginning, then Base64 text for
    // ever (chunked, about 64 MB a second). Trickle: the answer with its Content-Length, one byte
    // a second.
    enum class Mode { Answer, NotFound, Drop, Endless, Trickle };
    void setMode(Mode mode);
    // A client still reading an Endless or Trickle reply once it has sent this many body bytes gets the
    // rest at once (the trickle's remaining bytes, the endless reply's end), so that a client that would
    // read for ever shows it by a success instead of holding a test. -1 (the default): no bound.
    void setFaultBound(qint64 bytes);

    // How the last Endless or Trickle reply went.
    struct FaultReply
    {
        qint64 bytesSent = 0;    // body bytes written
        bool clientLeft = false; // the client went away before the reply's end
        bool ended = false;      // the reply has ended (the client left, or it was sent to its end)
    };
    FaultReply lastFaultReply() const;

    int requestCount() const; // POSTs received
    QList<QByteArray> requestBodies() const;

    // The Base64 text of the encrypted payload, as the service sends it in "data".
    static QByteArray encrypt(const QByteArray &plain);

private:
    struct State;
    std::unique_ptr<State> d;
};
