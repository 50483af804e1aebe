#include "support/installfixture.h"

#include "core/appconfig.h"
#include "support/testcertificates.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace {

// Qt's TLS reads the system's certificate folders, not OpenSSL's SSL_CERT_FILE: the test CA is added to
// the default configuration that every later connection starts from.
void trustCaInQt()
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    const auto ca = QSslCertificate::fromPath(TestCertificates::shared().caCertificate());
    tls.setCaCertificates(ca);
    QSslConfiguration::setDefaultConfiguration(tls);
}

} // namespace

InstallFixture::InstallFixture()
{
    for (const char *folder : {"tmp", "data", "home", "install"})
        QDir(root.path()).mkpath(QLatin1String(folder));
    qputenv("TMPDIR", QFile::encodeName(tempDir()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));

    TestCertificates::shared().trustCa();
    trustCaInQt();
    events = std::make_unique<LocalEventLog>();
    config = std::make_unique<ConfigService>();
    config->setConfiguration(configuration());
    servicePort = config->port();

    AppConfig::instance()->load();
    AppConfig::instance()->download_config = config->url();
}

void InstallFixture::stopService()
{
    config.reset();
}

bool InstallFixture::restartService()
{
    config = std::make_unique<ConfigService>(servicePort);
    config->setConfiguration(configuration());
    return config->isListening();
}

QJsonObject InstallFixture::configuration(const QString &appName, const QString &version) const
{
    QJsonObject object;
    object.insert(QStringLiteral("appName"), appName);
    object.insert(QStringLiteral("version"), version);
    object.insert(QStringLiteral("logApiUrl"), events->sink().url(QStringLiteral("/common/addInstallLogs")));
    return object;
}

QString InstallFixture::tempDir() const
{
    return root.filePath(QStringLiteral("tmp"));
}

QString InstallFixture::dataHome() const
{
    return root.filePath(QStringLiteral("data"));
}

QString InstallFixture::installRoot() const
{
    return root.filePath(QStringLiteral("install"));
}

QStringList receivedEventNames(const EventSink &sink)
{
    QStringList names;
    for (const EventSink::Request &request : sink.requests()) {
        const QString name = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("event_name")).toString();
        if (!name.startsWith(QLatin1String("test_sentinel_")))
            names.append(name);
    }
    return names;
}
