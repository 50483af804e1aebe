/*
 * Builds the tmp, data, home and install folders under one temporary folder and points this
 * process's TMPDIR and XDG_DATA_HOME at them. It then starts the event log and a configuration
 * service, and makes the application config download from that service. The service's port is kept
 * so that the service can be taken away and brought back at the same address.
 */
#include "support/installfixture.h"

#include "core/appconfig.h"
#include "core/certificatetrust.h"
#include "support/testcertificates.h"

#include <QDir>
#include <QFile>

InstallFixture::InstallFixture()
{
    for (const char *folder : {"tmp", "data", "home", "install"})
        QDir(root.path()).mkpath(QLatin1String(folder));
    // Set in this process's own environment, so that later lookups made here land under the
    // fixture.
    qputenv("TMPDIR", QFile::encodeName(tempDir()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));

    // The installer's own start-up makes Qt trust SSL_CERT_FILE; in this process the fixture does it.
    TestCertificates::shared().trustCa();
    trustCertificateFileFromEnvironment();
    // Made before configuration() is called, which reads the sink's URL through events.
    events = std::make_unique<LocalEventLog>();
    config = std::make_unique<ConfigService>();
    config->setConfiguration(configuration());
    // Saved so that restartService() binds the same port after stopService() has dropped the
    // service.
    servicePort = config->port();

    AppConfig::instance()->load();
    AppConfig::instance()->download_config = config->url();
}

void InstallFixture::stopService()
{
    config.reset();
}

bool InstallFixture::restartService(const QJsonObject &answer)
{
    // False is returned below when the saved port can no longer be bound.
    config = std::make_unique<ConfigService>(servicePort);
    config->setConfiguration(answer);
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
