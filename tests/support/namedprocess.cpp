/*
 * Starts long-running processes that show up under a chosen image name, by copying the sleep
 * executable under that name into a temporary folder and running the copy with the argument 600.
 * startNamedProcess runs the copy directly from a per-process temporary folder. The two "As"
 * variants go through startCopyAs, which uses a separate folder under /tmp, starts setpriv with id
 * options in front of the copy, and polls /proc until the process image is the copy. Each static
 * folder is made once and reused, so a name already copied is not copied again.
 */
#include "support/namedprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Returns the path of a copy of sleep named imageName in folder, or an empty string when the copy
// cannot be made. A file already there under that name is reused as is.
QString copyOfSleep(const QString &folder, const QString &imageName)
{
    const QString copy = QDir(folder).filePath(imageName);
    // When findExecutable finds no sleep it gives an empty path, the copy fails and the result is
    // empty.
    if (!QFile::exists(copy) && !QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), copy))
        return QString();
    return copy;
}

// Runs the copy through setpriv with `ids`; returns once the copy runs under its name.
bool startCopyAs(QProcess &process, const QString &imageName, const QStringList &ids)
{
    // Tests may point TMPDIR into a folder of their own that no other user can enter.
    static QTemporaryDir folder(QStringLiteral("/tmp/kw-named-XXXXXX"));
    // Owner gets full access and others may list and enter but not write, so a process that
    // setpriv has switched to another uid can still reach and run the copy.
    if (!folder.isValid() || !QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner
                                                                       | QFile::ExeOwner | QFile::ReadOther
                                                                       | QFile::ExeOther))
        return false;
    const QString copy = copyOfSleep(folder.path(), imageName);
    if (copy.isEmpty())
        return false;
    // setpriv takes its id options first, then the program to become and that program's argument.
    process.start(QStringLiteral("setpriv"), ids + QStringList{copy, QStringLiteral("600")});
    if (!process.waitForStarted())
        return false;
    // setpriv runs first and then becomes the copy.
    const QString exe = QStringLiteral("/proc/%1/exe").arg(process.processId());
    // Polls every 10 ms for up to 10 s and stops early if the process has exited; the check below
    // decides the result either way.
    const QDeadlineTimer deadline(10000);
    while (QFileInfo(exe).symLinkTarget() != copy && process.state() == QProcess::Running && !deadline.hasExpired())
        QThread::msleep(10);
    return QFileInfo(exe).symLinkTarget() == copy;
}

} // namespace

bool startNamedProcess(QProcess &process, const QString &imageName)
{
    // A default temporary folder, made once and shared by every call in this process.
    static QTemporaryDir folder;
    const QString copy = copyOfSleep(folder.path(), imageName);
    if (copy.isEmpty())
        return false;
    process.start(copy, {QStringLiteral("600")});
    return process.waitForStarted();
}

// The same uid is used for the real and effective user and group ids, and supplementary groups are
// dropped.
bool startNamedProcessAs(QProcess &process, const QString &imageName, uint uid)
{
    const QString id = QString::number(uid);
    return startCopyAs(process, imageName, {QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                                            QStringLiteral("--clear-groups")});
}

bool startNamedProcessWithIds(QProcess &process, const QString &imageName, uint realId, uint effectiveId)
{
    // Only user ids change here; the group id and supplementary groups are left as setpriv
    // inherits them.
    return startCopyAs(process, imageName, {QStringLiteral("--ruid=%1").arg(realId),
                                            QStringLiteral("--euid=%1").arg(effectiveId)});
}
