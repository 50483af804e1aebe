#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace Platform {

// Why this machine will not let a file be created or written, when the reason lies on this machine and no
// new attempt can get past it: only the user can, by making room or by making the folder writable.
enum class WriteRefusal {
    None,        // no such reason (the write went through, or failed in some other way)
    NoRoom,      // the file system is full, or the user's quota on it is used up
    NotWritable, // the file system is read-only, or the folder or file is closed to this user
};

// The refusal that a system error number from opening a file for writing, or from writing it, tells.
WriteRefusal writeRefusalOf(int error);

// What of a write reached the file: all of it, or the part before the system refused the rest, and why.
struct FileWrite
{
    qint64 written = 0;
    WriteRefusal refusal = WriteRefusal::None;
    QString why; // the system's text for the error that stopped the write; empty when none did
};

// Writes all of `bytes` to `file`, which is open for writing and unbuffered. Qt tells only a full disk
// apart from other write errors; the system's own error number also tells a used-up quota and a file
// system that has become read-only.
FileWrite writeAll(QFile &file, const QByteArray &bytes);

} // namespace Platform
