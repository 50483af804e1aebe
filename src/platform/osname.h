#pragma once

#include <QByteArray>

// The operating system's own name for itself.
namespace Platform {

// PRETTY_NAME of /etc/os-release (or /usr/lib/os-release), UTF-8; "Linux" when neither names one,
// which is the default that os-release itself gives.
QByteArray operatingSystemName();

// PRETTY_NAME from the text of an os-release file, its shell quoting removed; empty when absent.
QByteArray prettyNameFromOsRelease(const QByteArray &contents);

} // namespace Platform
