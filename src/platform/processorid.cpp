/*
 * Builds the processor listing from CPUID leaf 1 and the sysfs topology. The identifier is
 * computed once and repeated for each distinct physical package found, so a machine with two
 * packages gets the heading and two identical lines.
 */
#include "processorid.h"

#include <QDir>
#include <QFile>
#include <QSet>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace Platform {

namespace {

// Each physical package is one processor; sysfs numbers them in the topology of every logical CPU.
int physicalProcessorCount()
{
    const QDir cpus(QStringLiteral("/sys/devices/system/cpu"));
    QSet<QByteArray> packages;
    const QStringList names = cpus.entryList({QStringLiteral("cpu[0-9]*")}, QDir::Dirs | QDir::System);
    for (const QString &name : names) {
        QFile file(cpus.filePath(name + QStringLiteral("/topology/physical_package_id")));
        if (file.open(QIODevice::ReadOnly))
            packages.insert(file.readAll().trimmed());
    }
    // Sibling CPUs of one package give the same id, so the set counts packages. When no id can be
    // read, one processor is still counted.
    return packages.isEmpty() ? 1 : packages.size();
}

} // namespace

QByteArray processorIdText()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return QByteArray();
    // Each register is padded to eight digits, so an eax of 0x306c3 becomes 000306C3.
    const QByteArray id = QByteArray::number(edx, 16).rightJustified(8, '0').toUpper()
                          + QByteArray::number(eax, 16).rightJustified(8, '0').toUpper();
    QByteArray text("ProcessorId\n");
    for (int i = physicalProcessorCount(); i > 0; --i)
        text += id + '\n';
    return text;
#else
    return QByteArray();
#endif
}

} // namespace Platform
