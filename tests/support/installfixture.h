#pragma once

#include "support/configservice.h"
#include "support/localeventlog.h"

#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// What a home window needs to run the install flow in the test process, on this machine only: its own
// temporary, data and home folders, an event sink, and a configuration service that the product table
// points at (so the production host is never asked). Make it before the window.
class InstallFixture
{
public:
    InstallFixture();

    ConfigService &service() { return *config; }
    EventSink &sink() { return events->sink(); }
    bool isReady() const { return config && config->isListening() && events->isListening(); }

    // Takes the service away (the client then meets "connection refused" on its port) and brings it back
    // on the same port, answering with `answer`.
    void stopService();
    bool restartService(const QJsonObject &answer);

    // A configuration naming the event sink; further members as given.
    QJsonObject configuration(const QString &appName = QStringLiteral("Demo"),
                              const QString &version = QStringLiteral("2.0.1")) const;

    QString tempDir() const;     // TMPDIR
    QString dataHome() const;    // XDG_DATA_HOME: the local application-data folder
    QString installRoot() const; // an empty folder to install into

private:
    QTemporaryDir root;
    std::unique_ptr<LocalEventLog> events;
    std::unique_ptr<ConfigService> config;
    quint16 servicePort = 0;
};
