// The local services of the demo (scripts/run-demo.sh): configuration, event log, product site and the
// package server with the fake product package, on the loopback ports kestrowan-setup-demo is built with.
// Prints what it serves, then every request and install event as it arrives, until it is stopped.
//
//   demoservices [--ca <file>] [--place-package]
//     --ca <file>       copy the certificate authority of the services' certificates there (for SSL_CERT_FILE)
//     --place-package   also put the package where the installer looks for a finished download
//
// The marker and temporary folders are the installer's own rules applied to this process's environment
// (XDG_DATA_HOME or ~/.local/share; TMPDIR), so start it with the environment the installer gets.
#include "core/appconfig.h"
#include "support/demoservices.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString eventLine(const EventSink::Request &request)
{
    const QJsonObject event = QJsonDocument::fromJson(request.body).object();
    const QString remark = event.value(QStringLiteral("remark")).toString();
    return QStringLiteral("event: %1%2 (%3 %4)")
        .arg(event.value(QStringLiteral("event_name")).toString(),
             remark.isEmpty() ? QString() : QStringLiteral(" remark=") + remark,
             event.value(QStringLiteral("product")).toString(), event.value(QStringLiteral("version")).toString());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("ca"), QStringLiteral("Copy the services' CA certificate to <file>."),
                      QStringLiteral("file")});
    parser.addOption({QStringLiteral("place-package"),
                      QStringLiteral("Put the package where the installer looks for a finished download.")});
    parser.addHelpOption();
    parser.process(app);

    AppConfig::instance()->load();
    const QString appName = AppConfig::instance()->app_name;
    const QString version = QStringLiteral("1.0.0");
    const QString marker = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1Char('/') + appName + QStringLiteral(".conf");

    DemoServices services(appName, version, marker);
    if (!services.isListening()) {
        say(QStringLiteral("demo services: ") + services.error());
        return 1;
    }
    if (parser.isSet(QStringLiteral("ca"))) {
        const QString target = parser.value(QStringLiteral("ca"));
        QFile::remove(target);
        if (!QFile::copy(TestCertificates::shared().caCertificate(), target)) {
            say(QStringLiteral("demo services: cannot write ") + target);
            return 1;
        }
        say(QStringLiteral("CA certificate: ") + target);
    }

    say(QStringLiteral("install button colour: ") + AppConfig::instance()->normal_color);
    say(QStringLiteral("configuration service: %1").arg(services.configService().url()));
    say(QStringLiteral("configuration: %1")
            .arg(QString::fromUtf8(QJsonDocument(services.configuration()).toJson(QJsonDocument::Compact))));
    say(QStringLiteral("event log: %1").arg(services.eventSink().url(QStringLiteral("/common/addInstallLogs"))));
    say(QStringLiteral("product site: %1").arg(services.site().url(QStringLiteral("/"))));
    say(QStringLiteral("package: %1 (%2 bytes, md5 %3)")
            .arg(services.configuration().value(QStringLiteral("downloadUrl")).toString())
            .arg(services.package().size())
            .arg(QString::fromLatin1(services.packageMd5())));
    say(QStringLiteral("completion marker: ") + marker);
    if (parser.isSet(QStringLiteral("place-package"))) {
        const QString placed = services.placePackage(QDir::tempPath());
        if (placed.isEmpty()) {
            say(QStringLiteral("demo services: cannot place the package"));
            return 1;
        }
        say(QStringLiteral("package placed (download already complete): ") + placed);
    }
    say(QStringLiteral("ready"));

    // The services answer on threads of their own; this loop only reports what reached them.
    int configRequests = 0;
    int events = 0;
    int pages = 0;
    int packageRequests = 0;
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&] {
        for (; configRequests < services.configService().requestCount(); ++configRequests)
            say(QStringLiteral("configuration requested (%1)").arg(configRequests + 1));
        const QList<EventSink::Request> received = services.eventSink().requests();
        for (; events < received.size(); ++events)
            say(eventLine(received.at(events)));
        const QList<EventSink::Request> visited = services.site().requests();
        for (; pages < visited.size(); ++pages)
            say(QStringLiteral("page: %1 %2").arg(QString::fromLatin1(visited.at(pages).method),
                                                  QString::fromLatin1(visited.at(pages).target)));
        const QList<PackageServer::Request> fetched = services.packageServer().requests();
        for (; packageRequests < fetched.size(); ++packageRequests)
            say(QStringLiteral("package server: %1 %2").arg(QString::fromLatin1(fetched.at(packageRequests).method),
                                                             QString::fromLatin1(fetched.at(packageRequests).path)));
    });
    report.start(100);
    return app.exec();
}
