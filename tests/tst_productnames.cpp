// Each product's build names its executables after its product key: the single-instance channel is named
// after the executable's file name, so two products' installers must never share a file name. Another
// product's build is configured (not built) here, and CMake's file API tells what it would build.
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class tst_ProductNames : public QObject
{
    Q_OBJECT

private slots:
    void executablesCarryTheProductKey_data();
    void executablesCarryTheProductKey();
};

namespace {

QJsonObject readJson(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

} // namespace

void tst_ProductNames::executablesCarryTheProductKey_data()
{
    QTest::addColumn<QString>("productKey");
    QTest::newRow("pelora") << "pelora-setup";
}

void tst_ProductNames::executablesCarryTheProductKey()
{
    QFETCH(QString, productKey);
    QTemporaryDir build;
    QVERIFY(build.isValid());
    // The file API answers the query for the build system's code model once the configuration is done.
    QVERIFY(QDir(build.path()).mkpath(QStringLiteral(".cmake/api/v1/query")));
    QFile query(build.filePath(QStringLiteral(".cmake/api/v1/query/codemodel-v2")));
    QVERIFY(query.open(QIODevice::WriteOnly));
    query.close();

    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    cmake.start(QStringLiteral(KW_CMAKE_COMMAND),
                {QStringLiteral("-S"), QFileInfo(QStringLiteral(KW_TEST_SOURCE_DIR)).path(), QStringLiteral("-B"),
                 build.path(), QStringLiteral("-DKW_PRODUCT_KEY=") + productKey});
    QVERIFY(cmake.waitForFinished(300000));
    QVERIFY2(cmake.exitStatus() == QProcess::NormalExit && cmake.exitCode() == 0, cmake.readAll().constData());

    const QDir reply(build.filePath(QStringLiteral(".cmake/api/v1/reply")));
    const QStringList indexes = reply.entryList({QStringLiteral("index-*.json")});
    QCOMPARE(indexes.size(), 1);
    const QJsonObject index = readJson(reply.filePath(indexes.constFirst()));
    const QString codemodelFile =
        index.value("reply").toObject().value("codemodel-v2").toObject().value("jsonFile").toString();
    const QJsonObject codemodel = readJson(reply.filePath(codemodelFile));
    const QJsonArray configurations = codemodel.value("configurations").toArray();
    QVERIFY(!configurations.isEmpty());

    // Every executable of the build by the file name it gets, and what the tests are told to start.
    QStringList executables;
    QStringList testDefines;
    for (const QJsonValue &entry : configurations.at(0).toObject().value("targets").toArray()) {
        const QJsonObject target = readJson(reply.filePath(entry.toObject().value("jsonFile").toString()));
        if (target.value("type").toString() == QLatin1String("EXECUTABLE"))
            executables << target.value("nameOnDisk").toString();
        if (target.value("name").toString() != QLatin1String("kw_test_support"))
            continue;
        for (const QJsonValue &group : target.value("compileGroups").toArray()) {
            for (const QJsonValue &define : group.toObject().value("defines").toArray()) {
                const QString text = define.toObject().value("define").toString();
                if (text.contains(QLatin1String("INSTALLER_NAME=")))
                    testDefines << text;
            }
        }
    }
    QVERIFY2(executables.contains(productKey), qPrintable(executables.join(' ')));
    QVERIFY2(executables.contains(productKey + QStringLiteral("-demo")), qPrintable(executables.join(' ')));
    for (const QString &name : executables)
        QVERIFY2(!name.startsWith(QLatin1String("kestrowan-setup")), qPrintable(name));
    testDefines.removeDuplicates();
    testDefines.sort();
    QCOMPARE(testDefines, (QStringList{QStringLiteral("KW_DEMO_INSTALLER_NAME=\"%1-demo\"").arg(productKey),
                                       QStringLiteral("KW_INSTALLER_NAME=\"%1\"").arg(productKey)}));
}

QTEST_MAIN(tst_ProductNames)
#include "tst_productnames.moc"
