// The device fingerprint: parsing of the processor listing, the Windows name table, the system name
// and the first disk's serial (on prepared sysfs trees).
#include "core/devicefingerprint.h"
#include "platform/diskserial.h"
#include "platform/osname.h"
#include "platform/processorid.h"
#include "support/testenv.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Whether the file now holds `contents` (KW_STEP).
bool writeFile(const QString &path, const QByteArray &contents)
{
    // Each QVERIFY or QCOMPARE that fails inside the lambda returns from the lambda only, so the
    // caller learns of the failure through what TestEnv::checked returns and hands that to
    // KW_STEP.
    return TestEnv::checked([&] {
        // Makes every missing folder above the file, so nested paths such as
        // sys/block/vda/device/x can be written into a fresh, empty temporary root.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
        // A short write fails the step instead of leaving a file that holds only part of the
        // contents.
        QCOMPARE(file.write(contents), qint64(contents.size()));
    });
}

} // namespace

// Table-driven checks of the pure parsers on fixed inputs, and checks of the live processor
// listing, system name and fingerprint program against this machine.
class tst_DeviceFingerprint : public QObject
{
    Q_OBJECT

private slots:
    void processorListing_data()
    {
        QTest::addColumn<QString>("listing");
        QTest::addColumn<QString>("value");
        // The "\r\r\n" line ends, trailing blanks and empty last line are all expected to vanish,
        // leaving the heading and the identifier joined by one space.
        QTest::newRow("heading and one processor")
            << "ProcessorId       \r\r\nBFEBFBFF000906EA  \r\r\n\r\r\n" << "ProcessorId BFEBFBFF000906EA";
        QTest::newRow("two processors") << "ProcessorId\nBFEBFBFF000906EA\nBFEBFBFF000906EB\n"
                                        << "ProcessorId BFEBFBFF000906EA BFEBFBFF000906EB";
        // The word is expected to be removed whatever its case, and the blanks around it collapse
        // to one: "ABC serialNUMBER DEF" gives "ABC DEF".
        QTest::newRow("word in mixed case") << "SerialNumber\nABC serialNUMBER DEF\n" << "ABC DEF";
        // Removed even when glued inside other text, with no blank put in its place:
        // "xSERIALnumbery" gives "xy".
        QTest::newRow("word glued to text") << "xSERIALnumbery" << "xy";
        // In this row and the two after it nothing else is left, and each expects the lowercase
        // word "serialnumber".
        QTest::newRow("only the word") << "  serialnumber \n SerialNumber " << "serialnumber";
        QTest::newRow("empty output") << "" << "serialnumber";
        QTest::newRow("white space only") << " \r\n\t " << "serialnumber";
    }

    void processorListing()
    {
        QFETCH(QString, listing);
        QFETCH(QString, value);
        QCOMPARE(processorIdFromListing(listing), value);
    }

    void windowsNames_data()
    {
        QTest::addColumn<uint>("major");
        QTest::addColumn<uint>("minor");
        QTest::addColumn<uint>("build");
        QTest::addColumn<QString>("name");
        QTest::newRow("10 last build") << 10u << 0u << 21999u << "Windows 10";
        // The build decides between 10 and 11 under major 10: 21999 names Windows 10 and 22000
        // names Windows 11. The next row shows that the minor number plays no part.
        QTest::newRow("11 first build") << 10u << 0u << 22000u << "Windows 11";
        QTest::newRow("10 minor ignored") << 10u << 7u << 22631u << "Windows 11";
        QTest::newRow("8.1") << 6u << 3u << 9600u << "Windows 8.1";
        QTest::newRow("8") << 6u << 2u << 9200u << "Windows 8";
        QTest::newRow("7") << 6u << 1u << 7601u << "Windows 7";
        QTest::newRow("Vista") << 6u << 0u << 6002u << "Windows Vista";
        // Pairs that are not in the table, such as 6.4, 5.0, 0.0 and major 11, all expect the same
        // fallback text.
        QTest::newRow("6.4") << 6u << 4u << 0u << "Unknown Windows version";
        QTest::newRow("5.2") << 5u << 2u << 3790u << "Windows Server 2003 or Windows XP x64";
        QTest::newRow("XP") << 5u << 1u << 2600u << "Windows XP";
        QTest::newRow("5.0") << 5u << 0u << 2195u << "Unknown Windows version";
        QTest::newRow("zero record") << 0u << 0u << 0u << "Unknown Windows version";
        QTest::newRow("major 11") << 11u << 0u << 30000u << "Unknown Windows version";
    }

    void windowsNames()
    {
        QFETCH(uint, major);
        QFETCH(uint, minor);
        QFETCH(uint, build);
        QFETCH(QString, name);
        QCOMPARE(QString::fromLatin1(windowsVersionName(major, minor, build)), name);
    }

    void osReleaseName_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QByteArray>("name");
        // Only PRETTY_NAME's value is expected. Its quotes are stripped, backslash-escaped quotes
        // are unescaped, and UTF-8 bytes pass through unchanged.
        QTest::newRow("double quotes") << QByteArray("NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n")
                                       << QByteArray("Debian GNU/Linux 12 (bookworm)");
        QTest::newRow("single quotes") << QByteArray("PRETTY_NAME='Alpine Linux v3.19'") << QByteArray("Alpine Linux v3.19");
        QTest::newRow("unquoted") << QByteArray("PRETTY_NAME=Arch") << QByteArray("Arch");
        QTest::newRow("escaped quote") << QByteArray("PRETTY_NAME=\"Say \\\"hi\\\"\"") << QByteArray("Say \"hi\"");
        QTest::newRow("UTF-8 kept") << QByteArray("PRETTY_NAME=\"K\xc3\xa9 OS\"") << QByteArray("K\xc3\xa9 OS");
        // NAME alone gives an empty result, so the rows expect no fallback to NAME.
        QTest::newRow("absent") << QByteArray("NAME=Debian\n") << QByteArray();
    }

    void osReleaseName()
    {
        QFETCH(QByteArray, contents);
        QFETCH(QByteArray, name);
        QCOMPARE(Platform::prettyNameFromOsRelease(contents), name);
    }

    void systemNameIsNotEmpty() { QVERIFY(!osVersionName().isEmpty()); }

    // The listing has the shape cpuId parses: a heading and one 16-digit identifier per processor.
    void processorListingShape()
    {
        // Empty parts are skipped, so a trailing newline or a blank line adds no entry.
        const QStringList lines = QString::fromLatin1(Platform::processorIdText()).split('\n', Qt::SkipEmptyParts);
        // At least the heading and one processor.
        QVERIFY(lines.size() >= 2);
        QCOMPARE(lines.first(), QStringLiteral("ProcessorId"));
        for (const QString &line : lines.mid(1))
            QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{16}$")).match(line).hasMatch(), qPrintable(line));
        // The same joining that the "two processors" row checks, applied to this machine's real
        // listing.
        QCOMPARE(cpuId(), QStringLiteral("ProcessorId ") + lines.mid(1).join(' '));
    }

    // The fingerprint names the machine, not the run: two separate runs compute the same processor
    // identifier and system name as this one, so events of one device can be told apart from others'.
    void fingerprintStableAcrossRuns()
    {
        // The program's expected output: the processor line, then the system name, each ending in
        // a newline.
        const QByteArray own = cpuId().toUtf8() + '\n' + osVersionName() + '\n';
        for (int run = 0; run < 2; ++run) {
            QProcess process;
            process.start(TestEnv::programPath(QStringLiteral("fingerprint")), QStringList());
            // waitForFinished returns false both when the run takes more than 30 s and when the
            // program never started.
            QVERIFY2(process.waitForFinished(30000), qPrintable(process.errorString()));
            QCOMPARE(process.exitCode(), 0);
            QCOMPARE(process.readAllStandardOutput(), own);
        }
    }

    void diskSerial_data()
    {
        QTest::addColumn<QStringList>("files"); // path=contents pairs under the prepared root
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("serial");
        const int ok = Platform::DiskSerial::Ok;
        // The empty device/x file exists only so that vda has a device folder. The serial itself
        // comes from sys/block/vda/serial.
        QTest::newRow("virtio serial") << QStringList{"sys/block/vda/device/x=", "sys/block/vda/serial=9866329124977329"}
                                       << ok << QByteArray("9866329124977329");
        // Only the line break is expected to go. The leading and trailing blanks stay in the
        // serial.
        QTest::newRow("padded NVMe serial kept") << QStringList{"sys/block/nvme0n1/device/serial=  S4EVNX0N123   \n"}
                                                 << ok << QByteArray("  S4EVNX0N123   ");
        // A SCSI unit serial page: the 4-byte header's last byte gives a length of 8, so "
        // WD-123" is taken and " extra" is left out.
        QTest::newRow("SCSI serial page")
            << QStringList{QStringLiteral("sys/block/sda/device/vpd_pg80=") + QString::fromLatin1("\x00\x80\x00\x08", 4) + "  WD-123 extra"}
            << ok << QByteArray("  WD-123");
        // The dev number 8:0 leads to run/udev/data/b8:0, and that file's E:ID_SERIAL_SHORT line
        // gives the serial.
        QTest::newRow("udev database") << QStringList{"sys/block/sda/device/x=", "sys/block/sda/dev=8:0\n",
                                                      "run/udev/data/b8:0=S:disk/by-id/x\nE:ID_SERIAL_SHORT=Z1X2\n"}
                                       << ok << QByteArray("Z1X2");
        // A page whose length is 0 still counts as Ok with an empty serial, unlike "serial
        // unreadable", which expects NoAnswer.
        QTest::newRow("no serial reported") << QStringList{"sys/block/sda/device/vpd_pg80=" + QString::fromLatin1("\x00\x80\x00\x00", 4)}
                                            << ok << QByteArray();
        // sda wins over sdb even though sdb's file is written first.
        QTest::newRow("first disk in name order")
            << QStringList{"sys/block/sdb/device/serial=B", "sys/block/sda/device/serial=A"} << ok << QByteArray("A");
        QTest::newRow("virtual and optical skipped")
            << QStringList{"sys/block/loop0/serial=L", "sys/block/sr0/device/serial=CD", "sys/block/vdb/device/x=",
                           "sys/block/vdb/serial=V"}
            << ok << QByteArray("V");
        QTest::newRow("no disk") << QStringList{"sys/block/loop0/serial=L"} << int(Platform::DiskSerial::CannotOpen)
                                 << QByteArray();
        QTest::newRow("serial unreadable") << QStringList{"sys/block/sda/device/x="}
                                           << int(Platform::DiskSerial::NoAnswer) << QByteArray();
    }

    void diskSerial()
    {
        QFETCH(QStringList, files);
        QFETCH(int, status);
        QFETCH(QByteArray, serial);
        QTemporaryDir root;
        for (const QString &file : files) {
            // Split at the first '='. The Latin-1 conversion keeps each header character of the
            // serial-page rows as a single byte.
            const int equals = file.indexOf('=');
            KW_STEP(writeFile(root.filePath(file.left(equals)), file.mid(equals + 1).toLatin1()));
        }
        // Given the prepared root, so the function looks in root/sys and root/run rather than at
        // the machine's own trees.
        const Platform::DiskSerial disk = Platform::firstDiskSerial(root.path());
        QCOMPARE(int(disk.status), status);
        QCOMPARE(disk.serial, serial);
    }
};

// A QCoreApplication main: no display is needed to run these checks.
QTEST_GUILESS_MAIN(tst_DeviceFingerprint)
#include "tst_devicefingerprint.moc"
