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

    enum class Mode { Answer, NotFound, Drop }; // Drop: the connection closes without an answer
    void setMode(Mode mode);

    int requestCount() const; // POSTs received
    QList<QByteArray> requestBodies() const;

    // The Base64 text of the encrypted payload, as the service sends it in "data".
    static QByteArray encrypt(const QByteArray &plain);

private:
    struct State;
    std::unique_ptr<State> d;
};
