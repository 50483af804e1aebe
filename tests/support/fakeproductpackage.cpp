/*
 * Makes the fake installer package from a shell template and writes it to disk. script substitutes
 * the product name and marker path into the template as single-quote-escaped text. write saves
 * those bytes atomically and returns their MD5. The file-name helpers give the paths the package
 * and product leave in an install folder.
 */
#include "support/fakeproductpackage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Inside single quotes every character stands for itself except the quote, written as '\''.
QByteArray singleQuoted(const QString &text)
{
    // Only the quote is escaped and no outer quotes are added, e.g. O'Neil becomes O'\''Neil.
    return text.toUtf8().replace('\'', "'\\''");
}

} // namespace

namespace FakeProductPackage {

QByteArray script(const QString &appName, const QString &markerPath)
{
    QFile file(QStringLiteral(KW_TEST_SOURCE_DIR "/support/fake-product-package.sh"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray text = file.readAll();
    text.replace("@APP_NAME@", singleQuoted(appName));
    text.replace("@MARKER_PATH@", singleQuoted(markerPath));
    return text;
}

QByteArray write(const QString &path, const QString &appName, const QString &markerPath)
{
    const QByteArray bytes = script(appName, markerPath);
    // Empty bytes from an unreadable template are never written, and the MD5 is returned only when
    // the save succeeded.
    return !bytes.isEmpty() && save(path, bytes) ? md5(bytes) : QByteArray();
}

bool save(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile replaces the file only on commit, so a failed write leaves no partial package at
    // path.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

QByteArray md5(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

QString argumentsFile(const QString &installDir)
{
    return QDir(installDir).filePath(QStringLiteral("installer-args.txt"));
}

QString startsFile(const QString &installDir)
{
    return QDir(installDir).filePath(QStringLiteral("product-starts.txt"));
}

QString ignoredSignalsFile(const QString &installDir)
{
    return QDir(installDir).filePath(QStringLiteral("installer-ignored-signals.txt"));
}

} // namespace FakeProductPackage
