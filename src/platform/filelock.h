#pragma once

#include <QString>

namespace Platform {

// An advisory lock (flock) that one holder at a time has, across processes: on a file of this user's alone,
// made with mode 0600 when missing and never opened through a link. Held while the object lives, and
// given up when this process ends however it ends; programs it starts do not inherit it.
class FileLock
{
public:
    enum class Outcome {
        Taken,         // this object holds it
        HeldElsewhere, // another holder (another process, or another object of this one) has it
        Failed,        // the file cannot be had or locked; `error` says why
    };

    // Tries once, without waiting.
    explicit FileLock(const QString &path);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    Outcome outcome() const { return result; }
    QString error() const { return why; }

private:
    int fd = -1;
    Outcome result = Outcome::Failed;
    QString why;
};

} // namespace Platform
