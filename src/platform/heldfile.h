#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// A file opened once and kept open: what is checked, read and run through it is that one file, whatever
// is put at its path or in the folders above it afterwards. The package the installer verifies and then
// runs is held this way, so a file swapped in after the digest check is never the one that runs.
namespace Platform {

class HeldFile
{
public:
    // Opens the path read-only without following a link at its last component, and keeps it only when it
    // is a regular file owned by this user. Null otherwise.
    static std::shared_ptr<HeldFile> open(const QString &path);
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    int descriptor() const { return fd; }
    QString path() const { return name; }
    // Its length now, or -1 when it cannot be told.
    qint64 size() const;
    // Reads up to `length` bytes at `offset`, whatever the descriptor's position: bytes read, 0 at the end,
    // -1 on an error.
    qint64 readAt(qint64 offset, char *data, qint64 length) const;
    // Lets its owner run it (a downloaded file carries no execute permission), on the file itself.
    bool makeOwnerExecutable() const;

private:
    HeldFile(int descriptor, const QString &path);
    int fd = -1;
    QString name;
};

// A copy of a held file's descriptor that programs started while it lives inherit, and the path that
// names the file in such a program: "/proc/self/fd/<n>" (there /proc/self is the program itself). A
// script run this way reads itself through the same inherited descriptor. Programs other threads start
// meanwhile inherit the copy as well; it only reads. Closed when destroyed.
class InheritedDescriptor
{
public:
    explicit InheritedDescriptor(const HeldFile &file);
    ~InheritedDescriptor();
    InheritedDescriptor(const InheritedDescriptor &) = delete;
    InheritedDescriptor &operator=(const InheritedDescriptor &) = delete;

    bool isValid() const { return fd >= 0; }
    QString path() const;

private:
    int fd = -1;
};

} // namespace Platform
