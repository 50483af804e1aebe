#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Debian's nginx as a second, independent package server: a child process on a free 127.0.0.1 port with its
// own configuration, logs and temporary files in a temporary folder, serving documentRoot(). It is ready when
// the constructor returns and stops with the destructor. Tests call QSKIP(reason()) when available() is false.
class NginxServer
{
public:
    // extraServerConfig is inserted into the server block as is (e.g. a location that adds headers).
    explicit NginxServer(const QByteArray &extraServerConfig = {});
    ~NginxServer();
    NginxServer(const NginxServer &) = delete;
    NginxServer &operator=(const NginxServer &) = delete;

    bool available() const;
    QString reason() const;          // why it is not available
    quint16 port() const;
    QString documentRoot() const;    // the folder the test fills; served at "/"
    QString url(const QString &name) const; // "http://127.0.0.1:<port>/<name>"
    QString accessLogPath() const;

    static QString executable();     // "/usr/sbin/nginx"

private:
    bool startOnce(const QByteArray &extraServerConfig);
    void stop();

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_reason;
};
