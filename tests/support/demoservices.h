#pragma once

#include "support/configservice.h"
#include "support/eventsink.h"
#include "support/packageserver.h"

#include <QJsonObject>
#include <QString>

#include <memory>

// Everything the demo executable (<product key>-demo) talks to, on the loopback ports it is built with:
// the configuration service, the default event-log sink (8086), the product site (privacy, licence and
// thanks pages; an HTTPS service that answers every page and records it), and a package server with the fake product package. The configuration names the package,
// its MD5, the sink and the site's pages. Used by scripts/run-demo.sh (through tests/programs/demoservices)
// and by the tests that start the real executable.
class DemoServices
{
public:
    // `markerPath`: where the fake package writes its completion marker (the installer's own rule:
    // the XDG data home + "/" + appName + ".conf", for the environment the installer runs in).
    DemoServices(const QString &appName, const QString &version, const QString &markerPath);
    ~DemoServices();
    DemoServices(const DemoServices &) = delete;
    DemoServices &operator=(const DemoServices &) = delete;

    // False when a fixed port could not be bound; error() says which.
    bool isListening() const;
    QString error() const { return m_error; }

    ConfigService &configService() { return *m_config; }
    EventSink &eventSink() { return *m_sink; }
    PackageServer &packageServer() { return m_packages; }
    QJsonObject configuration() const { return m_configuration; }
    // What the configuration service answers from now on (a changed package, URL or digest).
    void setConfiguration(const QJsonObject &configuration);
    QByteArray package() const { return m_package; }
    QByteArray packageMd5() const;
    QString packageFileName() const; // lower(appName) + "_" + version + ".exe", as the installer names it
    EventSink &site() { return *m_site; }

    // Writes the package where the installer looks for a finished download: the user's own folder under the
    // temporary folder + "/" + appName + "/" + packageFileName(). Returns that path, or an empty text on failure.
    QString placePackage(const QString &tempDir) const;

private:
    QString m_appName;
    QString m_version;
    QByteArray m_package;
    QJsonObject m_configuration;
    QString m_error;
    std::unique_ptr<ConfigService> m_config;
    std::unique_ptr<EventSink> m_sink;
    PackageServer m_packages;
    std::unique_ptr<EventSink> m_site;
};
