/*
 * Starts the loopback services the demo executable talks to and ties them together through one
 * JSON configuration. The constructor creates the configuration service, the default event-log
 * sink and the product site in turn. It records the first service, or the package server, that
 * failed to listen, then publishes the fake package on the package server. Last, it builds the
 * configuration naming that package, its MD5, the sink's log endpoint and the site's pages.
 * setConfiguration replaces what the configuration service answers, and placePackage writes the
 * same package bytes into the user's download folder instead of serving them.
 */
#include "support/demoservices.h"

#include "core/downloadfolder.h"
#include "platform/privatefolder.h"

#include "support/fakeproductpackage.h"

#include <QUrl>

namespace {

// The port a "host:port" setting names (443 when it names none).
quint16 portOf(const char *host)
{
    // The setting carries no scheme, so one is prefixed for QUrl to parse host and port:
    // "localhost:9443" gives 9443 and plain "localhost" the default 443.
    return quint16(QUrl(QStringLiteral("https://") + QLatin1String(host)).port(443));
}

// The installer's default event-log endpoint always names this port.
constexpr quint16 kDefaultEventLogPort = 8086;

} // namespace

DemoServices::DemoServices(const QString &appName, const QString &version, const QString &markerPath)
    : m_appName(appName)
    , m_version(version)
    , m_package(FakeProductPackage::script(appName, markerPath))
{
    m_config = std::make_unique<ConfigService>(portOf(KW_DEMO_CONFIG_HOST));
    m_sink = std::make_unique<EventSink>(TestCertificates::shared().server(), kDefaultEventLogPort);
    m_site = std::make_unique<EventSink>(TestCertificates::shared().server(), portOf(KW_DEMO_SITE_HOST));
    // Only the first failure in this order is kept in m_error, and the constructor goes on
    // building the configuration regardless, so isListening() is how a caller learns the services
    // are unusable.
    if (!m_config->isListening())
        m_error = QStringLiteral("the configuration service cannot listen on %1").arg(portOf(KW_DEMO_CONFIG_HOST));
    else if (!m_sink->isListening())
        m_error = QStringLiteral("the event sink cannot listen on 8086");
    else if (!m_site->isListening())
        m_error = QStringLiteral("the product site cannot listen on %1").arg(portOf(KW_DEMO_SITE_HOST));
    else if (!m_packages.isListening())
        m_error = QStringLiteral("the package server cannot listen");
    else if (m_package.isEmpty())
        m_error = QStringLiteral("the fake product package cannot be read");

    // The package is served under its installer file name, e.g. appName "Kw" and version "1.2"
    // give /download/kw_1.2.exe.
    const QString packagePath = QStringLiteral("/download/") + packageFileName();
    m_packages.addResource(packagePath, m_package);
    const QString site = QStringLiteral("https://") + QLatin1String(KW_DEMO_SITE_HOST);
    // The md5 entry is computed from the same bytes just added to the package server, so a
    // download from downloadUrl matches it.
    m_configuration = QJsonObject{
        {QStringLiteral("appName"), appName},
        {QStringLiteral("downloadUrl"), m_packages.url(packagePath)},
        {QStringLiteral("md5"), QString::fromLatin1(packageMd5())},
        {QStringLiteral("thanksPage"), site + QStringLiteral("/thanks/")},
        {QStringLiteral("privacyUrl"), site + QStringLiteral("/privacy-policy/")},
        {QStringLiteral("completeUrl"), site + QStringLiteral("/full-package/")},
        {QStringLiteral("eulaUrl"), site + QStringLiteral("/end-user-license-agreement/")},
        {QStringLiteral("logApiUrl"), m_sink->url(QStringLiteral("/common/addInstallLogs"))},
        {QStringLiteral("version"), version},
        {QStringLiteral("proxy"), false},
    };
    m_config->setConfiguration(m_configuration);
}

DemoServices::~DemoServices() = default;

bool DemoServices::isListening() const
{
    // True only when every check in the constructor passed, including that the package template
    // could be read.
    return m_error.isEmpty();
}

void DemoServices::setConfiguration(const QJsonObject &configuration)
{
    // The local copy is kept in step so that configuration() returns what the service now answers.
    m_configuration = configuration;
    m_config->setConfiguration(configuration);
}

QByteArray DemoServices::packageMd5() const
{
    return FakeProductPackage::md5(m_package);
}

QString DemoServices::packageFileName() const
{
    // Only the name is lowered: appName "Demo" and version "2.0-RC" give "demo_2.0-RC.exe".
    return m_appName.toLower() + QLatin1Char('_') + m_version + QStringLiteral(".exe");
}

QString DemoServices::placePackage(const QString &tempDir) const
{
    // The installer runs a finished package only from the user's own folder, made as it makes it.
    const QString root = userDownloadRoot(tempDir);
    const QString folder = root + QLatin1Char('/') + m_appName;
    // The root is made before its appName child, and both must end up in the Private state; the
    // first that does not fails the whole call with an empty path before any package bytes are
    // written.
    for (const QString &made : {root, folder}) {
        if (Platform::makePrivateFolder(made) != Platform::FolderState::Private)
            return QString();
    }
    const QString path = folder + QLatin1Char('/') + packageFileName();
    // An empty path also signals a failed save, so a caller needs to test only the result.
    return FakeProductPackage::save(path, m_package) ? path : QString();
}
