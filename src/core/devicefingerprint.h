#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The machine's fingerprint carried by every install event: a device code and the system's name.
// None of these fails; each yields a fallback text.

// The first physical disk's serial number, blanks kept; empty when it has none or cannot be read
// (then one line on the standard error stream says why).
QString diskSerialNumber();

// The processor identifier text, computed once per run and never empty ("serialnumber" at worst).
QString cpuId();

// The operating system's name as UTF-8 text.
QByteArray osVersionName();

// How cpuId turns the processor listing into its value: every "serialnumber" removed ignoring case,
// white space simplified, and "serialnumber" when nothing is left.
QString processorIdFromListing(const QString &listing);

// The name Windows versions go by, from the version numbers that RtlGetVersion reports.
const char *windowsVersionName(quint32 major, quint32 minor, quint32 build);
