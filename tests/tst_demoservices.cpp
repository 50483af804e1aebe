// The demo's services as scripts/run-demo.sh starts them ("demoservices"): the package padded to --size is
// served at that size, whatever it is, and the digest the configuration names is the package's own.
// KW_TEST_LOCK demo-ports: the services listen on the fixed ports the demo build names.
#include "support/testenv.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <httplib.h>

class tst_DemoServices : public QObject
{
    Q_OBJECT

private slots:
    void packageOfTheSizeAsked_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("20 MB") << qint64(20000000);
        // More than one block of memory holds: served all the same, never held whole.
        QTest::newRow("3 GB") << qint64(3000000000);
    }

    void packageOfTheSizeAsked()
    {
        QFETCH(qint64, size);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess services;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.path());
        environment.insert(QStringLiteral("TMPDIR"), dir.path());
        services.setProcessEnvironment(environment);
        services.setProcessChannelMode(QProcess::MergedChannels);
        services.start(TestEnv::programPath(QStringLiteral("demoservices")), {"--size", QString::number(size)});
        QVERIFY2(services.waitForStarted(), qPrintable(services.errorString()));
        const auto end = qScopeGuard([&services] {
            services.terminate();
            if (!services.waitForFinished(10000))
                services.kill();
            services.waitForFinished(10000);
        });
        // Ready once the package's digest is known: for gigabytes, after a read through them.
        QByteArray said;
        QDeadlineTimer deadline(180000);
        while (!said.contains("\nready\n") && services.state() == QProcess::Running && !deadline.hasExpired()) {
            services.waitForReadyRead(1000);
            said += services.readAll();
        }
        said += services.readAll();
        QVERIFY2(said.contains("\nready\n"), said.right(2000).constData());
        const QRegularExpressionMatch package =
            QRegularExpression(QStringLiteral("\npackage: (\\S+) \\((\\d+) bytes, md5 ([0-9a-f]{32})\\)\n"))
                .match(QString::fromUtf8(said));
        QVERIFY2(package.hasMatch(), said.constData());
        QCOMPARE(package.captured(2).toLongLong(), size);

        const QUrl url(package.captured(1));
        httplib::Client client(url.host().toStdString(), url.port());
        client.set_read_timeout(60);
        const std::string path = url.path().toStdString();
        const httplib::Result head = client.Head(path);
        QVERIFY(head);
        QCOMPARE(head->status, 200);
        QCOMPARE(QByteArray::fromStdString(head->get_header_value("Content-Length")).toLongLong(), size);
        // The package's last lines, made where they lie.
        const httplib::Result last = client.Get(path, {{"Range", "bytes=-160"}});
        QVERIFY(last);
        QCOMPARE(last->status, 206);
        QCOMPARE(int(last->body.size()), 160);
        QVERIFY2(QRegularExpression(QStringLiteral("^[a-z]*\\n(#[a-z]{78}\\n)*#?[a-z]*$"))
                     .match(QString::fromStdString(last->body))
                     .hasMatch(),
                 last->body.c_str());
        QCryptographicHash hash(QCryptographicHash::Md5);
        qint64 received = 0;
        const httplib::Result all = client.Get(path, [&](const char *data, size_t length) {
            hash.addData(data, int(length));
            received += qint64(length);
            return true;
        });
        QVERIFY(all);
        QCOMPARE(all->status, 200);
        QCOMPARE(received, size);
        QCOMPARE(hash.result().toHex(), package.captured(3).toLatin1());
    }
};

QTEST_GUILESS_MAIN(tst_DemoServices)
#include "tst_demoservices.moc"
