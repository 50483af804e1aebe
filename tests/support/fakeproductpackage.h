#pragma once

#include <QByteArray>
#include <QString>

// The product's installer package as tests and the demo serve it: a POSIX sh script (the template in
// tests/support/fake-product-package.sh) that, run with the four installer arguments, records them in
// "<installDir>/installer-args.txt", installs "<installDir>/<appName>.exe" (a script that appends
// "started <args>" to "<installDir>/product-starts.txt") and after FAKE_PACKAGE_DELAY seconds (default 1)
// writes the completion marker.
namespace FakeProductPackage {

// The script's bytes for this product name and marker path; empty when the template cannot be read.
QByteArray script(const QString &appName, const QString &markerPath);
// Writes the script to `path` as a download leaves it (not executable: the installer makes it so before
// running it); returns its lowercase hexadecimal MD5, or an empty
// text when it could not be written.
QByteArray write(const QString &path, const QString &appName, const QString &markerPath);
// Writes the bytes to `path` (its folder made first), not executable.
bool save(const QString &path, const QByteArray &bytes);
QByteArray md5(const QByteArray &bytes);

// Files the package and the product leave in the install folder.
QString argumentsFile(const QString &installDir); // one argument a line
QString startsFile(const QString &installDir);    // one "started ..." line per product start
QString ignoredSignalsFile(const QString &installDir); // the signals the package started with ignored (hex mask)

} // namespace FakeProductPackage
