#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace Platform {

// Why this machine will not let a file be created, written or finished. Every error the system gives there
// is a reason of this machine's (no room, a quota, no inodes, a folder or file system that cannot be
// written, a failing disk, a file too large for its file system, something other than a plain file in its
// place): no new attempt gets past it, only the user can, by making room or mending what is wrong.
struct WriteRefusal
{
    enum Kind {
        None,        // no such reason: nothing was refused
        NoRoom,      // the file system is full (space or inodes), or the user's quota on it is used up
        NotWritable, // the file system is read-only, or the folder or file is closed to this user
        Failed,      // any other error of the system's for the file (a failing disk, a file too large, ...)
    };
    Kind kind = None;
    QString reason; // the system's own words for it; empty when nothing was refused

    bool refused() const { return kind != None; }
    // The refusal that a system error number from creating, writing or finishing a file tells: None for no
    // error and for the ones that only ask to try that call again (EINTR, EAGAIN).
    static WriteRefusal ofError(int error);
    // A refusal of the project's own (the file is not one it may write), with its reason.
    static WriteRefusal failed(const QString &reason) { return {Failed, reason}; }

    // The kind as a word, and back: for reports that carry it as text ("noRoom", "notWritable", "failed";
    // empty for None). An unknown word reads as Failed.
    static QString kindName(Kind kind);
    static Kind kindNamed(const QString &name);
};

// What of a write reached the file: all of it, or the part before the system refused the rest, and why.
struct FileWrite
{
    qint64 written = 0;
    WriteRefusal refusal; // why the rest was not written; None when all of it was
};

// What the system says now to a file of `length` bytes written in `folder`, for a failure that came without
// the system's words: an unnamed file is made there (never seen by anyone, gone when closed), one byte
// written at its end (the rest left a hole, which takes no room) and synced to the disk. So a length past
// what this process may write (its file-size limit) or the file system may hold is refused as well. None
// when all of that went through, or where no unnamed file can be made.
WriteRefusal probeFolderWrite(const QString &folder, qint64 length = 1);

// Writes all of `bytes` to `file`, which is open for writing and unbuffered. Qt tells only a full disk
// apart from other write errors; the system's own error number tells each of them.
FileWrite writeAll(QFile &file, const QByteArray &bytes);

// Closes `file`, written through writeAll. A file system that writes back only at the close (a network one,
// FUSE) says there that the bytes did not reach the disk: a refusal like a write's, with the system's number
// for its kind. None when the file closed well or was not open.
WriteRefusal closeWritten(QFile &file);

} // namespace Platform
