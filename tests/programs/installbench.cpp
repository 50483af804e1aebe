// Benchmark driver (scripts/bench-install.sh): one install in this process from an empty download folder,
// timed from the "Install" click to the moment the installer-run thread starts the package.
//
//   installbench <package URL> <package MD5> engine|plain
//
// The configuration comes from a local configuration service, events go to a local sink, and the install
// folder is the one the caller's PATH gives (a "<appName>.exe" found there). Prints "seconds=<s>" and ends
// as soon as the package is being started; exit status 1 when that did not happen within 600 s.

#include "core/appconfig.h"
#include "core/eventrecord.h"
#include "engine/enginestart.h"
#include "support/configservice.h"
#include "support/eventsink.h"
#include "support/testcertificates.h"
#include "support/testengine.h"
#include "ui/homepage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QPushButton>
#include <QSslConfiguration>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

std::atomic<qint64> installerStartNs{-1};
QElapsedTimer clock;
QtMessageHandler previousHandler = nullptr;

void watchMessages(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (previousHandler)
        previousHandler(type, context, text);
    // Logged by the installer-run thread right before it starts the package.
    if (text.startsWith(QLatin1String("Kill command executed successfully.")) && installerStartNs < 0)
        installerStartNs = clock.nsecsElapsed();
}

int run(const QString &url, const QString &md5, bool engine)
{
    TestCertificates::shared().trustCa();
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(TestCertificates::shared().caCertificate());
    QSslConfiguration::setDefaultConfiguration(ssl);

    EventSink sink;
    ConfigService config;
    if (!sink.isListening() || !config.isListening()) {
        std::fprintf(stderr, "installbench: local services did not start\n");
        return 1;
    }
    AppConfig::instance()->load();
    config.setConfiguration(QJsonObject{
        {QStringLiteral("appName"), QStringLiteral("Kestrowan")},
        {QStringLiteral("downloadUrl"), url},
        {QStringLiteral("md5"), md5},
        {QStringLiteral("logApiUrl"), sink.url(QStringLiteral("/common/addInstallLogs"))},
        {QStringLiteral("version"), QStringLiteral("1.0.0")},
    });
    AppConfig::instance()->download_config = config.url();

    EventRecord::instance()->setEngineEnabled(engine);
    QString why;
    if (engine && !TestEngine::start(&why)) {
        std::fprintf(stderr, "installbench: %s\n", qPrintable(why));
        return 1;
    }

    // Never destroyed: the process ends while the installer-run thread still reads it.
    auto *home = new HomePage;
    home->setDownloadDuration(600000);
    home->show();
    auto *install = home->findChild<QPushButton *>(QStringLiteral("install_btn"));
    if (!install || !QTest::qWaitFor([install] { return install->isEnabled(); }, 15000)) {
        std::fprintf(stderr, "installbench: Install never became enabled\n");
        return 1;
    }

    previousHandler = qInstallMessageHandler(watchMessages);
    clock.start();
    QTest::mouseClick(install, Qt::LeftButton);
    // A real event loop: QTest's waits sleep between batches of events, which would slow the plain
    // download that runs on this thread.
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&loop] {
        if (installerStartNs >= 0 || clock.elapsed() > 600000)
            loop.quit();
    });
    check.start(5);
    loop.exec();
    const bool started = installerStartNs >= 0;
    qInstallMessageHandler(previousHandler);
    if (!started) {
        std::fprintf(stderr, "installbench: the installer was not started\n");
        return 1;
    }
    std::printf("seconds=%.3f\n", double(installerStartNs) / 1e9);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc != 4 || (qstrcmp(argv[3], "engine") != 0 && qstrcmp(argv[3], "plain") != 0)) {
        std::fprintf(stderr, "usage: installbench <package URL> <package MD5> engine|plain\n");
        return 2;
    }
    const int result = run(QString::fromLocal8Bit(argv[1]), QString::fromLatin1(argv[2]), qstrcmp(argv[3], "engine") == 0);
    // The installer-run thread and the engine thread may still be running: end without tearing them down.
    std::fflush(nullptr);
    _Exit(result);
}
