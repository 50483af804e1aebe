#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

namespace Platform {
class HeldFile;
}

// Lowercase hexadecimal MD5 of a file held open (32 characters), read from its start through the held
// descriptor: the digest is that of the file that is later run, whatever lies at its path meanwhile. An
// empty text when it cannot be read. Reads 8192-byte blocks; with `processEvents` the event loop handles its
// pending events between blocks (every few milliseconds), so that the window stays live while a large
// package is hashed.
QString fileMd5(const Platform::HeldFile &file, bool processEvents);

// Whether a computed digest is the configured one. Configurations are written by hand: the hexadecimal text
// may come in capitals or with spaces around it. An empty digest (a file that could not be read) never matches.
bool sameDigest(const QString &computed, const QString &configured);

// The package at `path`, held open (Platform::HeldFile: a regular file of this user, not reached through a
// link), when it is complete: exactly `expectedSize` bytes whose MD5 is `md5` (as sameDigest compares them).
// It is handed back so that the very file checked is the one run. Null otherwise. A file larger than
// expected cannot become the package by resuming and is deleted. `processEvents` as for fileMd5.
std::shared_ptr<Platform::HeldFile> completePackage(const QString &path, qint64 expectedSize, const QString &md5,
                                                    bool processEvents);
