// The demo executable is the installer with loopback hosts: it must not carry a single production host (so
// tests and the demo that start it never reach one), and the installer must still carry them all.
#include "buildsettings.h"
#include "support/testenv.h"

#include <QFile>
#include <QtTest>

class tst_DemoExecutable : public QObject
{
    Q_OBJECT

private slots:
    void hosts_data();
    void hosts();
};

namespace {

// Reads the whole file, or returns an empty array if it cannot be opened, which the emptiness
// checks in hosts() then report as a failure.
QByteArray executable(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Each row pairs a production value with the demo value built in its place. The product-table row
// checks the host in its full download_config form as well as the bare host.
void tst_DemoExecutable::hosts_data()
{
    QTest::addColumn<QByteArray>("production");
    QTest::addColumn<QByteArray>("demo");

    QTest::newRow("configuration host") << QByteArray(BuildSettings::configHost) << QByteArray(KW_DEMO_CONFIG_HOST);
    QTest::newRow("configuration URL in the product table")
        << "download_config=https://" + QByteArray(BuildSettings::configHost) + "/cliconf/"
        << "download_config=https://" + QByteArray(KW_DEMO_CONFIG_HOST) + "/cliconf/";
    QTest::newRow("event-log host") << QByteArray(BuildSettings::eventLogHost) << QByteArray(KW_DEMO_EVENTLOG_HOST);
    QTest::newRow("site host") << QByteArray(BuildSettings::siteHost) << QByteArray(KW_DEMO_SITE_HOST);
    QTest::newRow("proxy probe URL") << QByteArray(BuildSettings::proxyProbeUrl) << QByteArray(KW_DEMO_PROXY_PROBE_URL);
}

void tst_DemoExecutable::hosts()
{
    QFETCH(QByteArray, production);
    QFETCH(QByteArray, demo);

    const QByteArray installer = executable(TestEnv::installerPath());
    const QByteArray demoInstaller = executable(TestEnv::demoInstallerPath());
    // Without this check, an unreadable demo file would pass the absence check below for every
    // row.
    QVERIFY(!installer.isEmpty());
    QVERIFY(!demoInstaller.isEmpty());

    // Requiring the value in the installer makes its absence from the demo meaningful, rather than
    // the result of a changed setting.
    QVERIFY2(installer.contains(production), production.constData());
    QVERIFY2(!demoInstaller.contains(production), production.constData());
    QVERIFY2(demoInstaller.contains(demo), demo.constData());

    // Every demo value names this machine.
    const QUrl url(demo.startsWith("https://") || demo.startsWith("download_config=")
                       ? QString::fromLatin1(demo.mid(demo.indexOf("https://")))
                       : QStringLiteral("https://") + QString::fromLatin1(demo));
    QVERIFY2(url.host() == QLatin1String("localhost") || url.host().startsWith(QLatin1String("127."))
                 || url.host() == QLatin1String("::1"),
             demo.constData());
}

QTEST_GUILESS_MAIN(tst_DemoExecutable)
#include "tst_demoexecutable.moc"
