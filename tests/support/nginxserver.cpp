/*
 * Runs a private nginx child on a loopback port for tests. The constructor checks the binary and
 * makes the temporary folder with its www subfolder, then calls startOnce up to five times. Each
 * attempt takes a port, writes a configuration that keeps every nginx path inside the folder,
 * starts nginx and probes the port until it accepts a connection. m_port is nonzero only after a
 * started nginx has accepted a connection, which is what available() reports, and m_reason keeps
 * the text of the last failure. stop() ends a failed attempt and runs from the destructor.
 */
#include "support/nginxserver.h"

#include "support/testenv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QTcpSocket>

namespace {

// Every path nginx writes to lives in the temporary folder, so it runs the same as root and as a normal user,
// beside a system nginx and beside other tests. One process, in the foreground, so that QProcess owns it.
QByteArray configuration(const QString &dir, quint16 port, const QByteArray &extraServerConfig)
{
    // The folder is encoded the way file names are, so the paths in the configuration are the
    // bytes nginx will open.
    const QByteArray d = QFile::encodeName(dir);
    QByteArray c;
    c += "daemon off;\nmaster_process off;\nworker_processes 1;\n";
    c += "pid " + d + "/nginx.pid;\n";
    c += "error_log " + d + "/error.log warn;\n";
    c += "events { worker_connections 512; }\n";
    c += "http {\n";
    c += "  access_log " + d + "/access.log;\n";
    c += "  client_body_temp_path " + d + "/client_body;\n";
    c += "  proxy_temp_path " + d + "/proxy;\n";
    c += "  fastcgi_temp_path " + d + "/fastcgi;\n";
    c += "  uwsgi_temp_path " + d + "/uwsgi;\n";
    c += "  scgi_temp_path " + d + "/scgi;\n";
    c += "  default_type application/octet-stream;\n";
    c += "  sendfile on;\n  tcp_nopush on;\n  keepalive_timeout 5s;\n";
    c += "  server {\n";
    c += "    listen 127.0.0.1:" + QByteArray::number(port) + ";\n";
    c += "    server_name localhost;\n";
    c += "    root " + d + "/www;\n";
    c += "    location / { }\n";
    // Goes inside the server block after the catch-all location, so it must be valid nginx syntax
    // at that level.
    c += extraServerConfig + "\n";
    c += "  }\n}\n";
    return c;
}

} // namespace

QString NginxServer::executable()
{
    return QStringLiteral("/usr/sbin/nginx");
}

NginxServer::NginxServer(const QByteArray &extraServerConfig)
{
    if (!QFileInfo(executable()).isExecutable()) {
        m_reason = QStringLiteral("nginx is not installed (%1; Debian package nginx-light)").arg(executable());
        return;
    }
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath(QStringLiteral("www"))) {
        m_reason = QStringLiteral("cannot make a temporary folder for nginx");
        return;
    }
    // The free port is only free "a moment ago"; another process may take it before nginx binds.
    for (int attempt = 0; attempt < 5 && m_port == 0; ++attempt) {
        if (!startOnce(extraServerConfig))
            stop();
    }
}

NginxServer::~NginxServer()
{
    stop();
}

bool NginxServer::startOnce(const QByteArray &extraServerConfig)
{
    const quint16 port = TestEnv::freeLoopbackPort();
    const QString conf = m_dir.filePath(QStringLiteral("nginx.conf"));
    QFile file(conf);
    // Truncate makes a retry overwrite the configuration of the previous attempt, which used
    // another port.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(configuration(m_dir.path(), port, extraServerConfig)) < 0) {
        m_reason = QStringLiteral("cannot write %1").arg(conf);
        return false;
    }
    file.close();

    // -p makes the temporary folder nginx's prefix and -c names the configuration just written.
    m_process.setProgram(executable());
    // -e keeps nginx away from /var/log/nginx before it has read the configuration.
    m_process.setArguments({QStringLiteral("-p"), m_dir.path(), QStringLiteral("-c"), conf, QStringLiteral("-e"),
                            m_dir.filePath(QStringLiteral("error.log"))});
    // Merged channels let readAll below collect everything nginx printed to stdout and stderr when
    // it exits early.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        m_reason = QStringLiteral("nginx did not start: %1").arg(m_process.errorString());
        return false;
    }

    // For up to 15 s, each round checks that nginx is still running, tries a 500 ms connect, and
    // then waits up to 50 ms for the process to end.
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running) {
            QFile log(m_dir.filePath(QStringLiteral("error.log")));
            // If the log cannot be opened its readAll is empty, and the message carries only the
            // process output.
            log.open(QIODevice::ReadOnly);
            m_reason = QStringLiteral("nginx exited: %1 %2")
                           .arg(QString::fromLocal8Bit(m_process.readAll()), QString::fromLocal8Bit(log.readAll()))
                           .trimmed();
            return false;
        }
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(500)) {
            probe.disconnectFromHost();
            m_port = port;
            // A success clears the failure text left by earlier attempts.
            m_reason.clear();
            return true;
        }
        // Serves as a short pause and also lets QProcess notice an exit before the next state
        // check.
        m_process.waitForFinished(50);
    }
    m_reason = QStringLiteral("nginx did not accept connections on port %1").arg(port);
    return false;
}

void NginxServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate(); // SIGTERM: nginx's fast shutdown
    // Falls back to SIGKILL after 10 s and gives the kill another 5 s.
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // Resetting the port makes available() false and lets the constructor's retry loop continue.
    m_port = 0;
}

bool NginxServer::available() const
{
    return m_port != 0;
}

QString NginxServer::reason() const
{
    return m_reason;
}

quint16 NginxServer::port() const
{
    return m_port;
}

QString NginxServer::documentRoot() const
{
    return m_dir.filePath(QStringLiteral("www"));
}

QString NginxServer::url(const QString &name) const
{
    const QString path = name.startsWith(QLatin1Char('/')) ? name : QLatin1Char('/') + name;
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QString NginxServer::accessLogPath() const
{
    return m_dir.filePath(QStringLiteral("access.log"));
}
