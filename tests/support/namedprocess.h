#pragma once

#include <QProcess>
#include <QString>

// Starts a long-sleeping process whose image name is `imageName` (a copy of sleep under that name, in a
// temporary folder of the test process), so that process listings show it by that name.
bool startNamedProcess(QProcess &process, const QString &imageName);

// The same process run as the user `uid` (real and effective ids, through setpriv; only root may), from a
// copy that user can reach. Returns once the process runs under its name.
bool startNamedProcessAs(QProcess &process, const QString &imageName, uint uid);

// The same with a real user id and an effective one of their own (setpriv --ruid/--euid; the groups stay
// the caller's).
bool startNamedProcessWithIds(QProcess &process, const QString &imageName, uint realId, uint effectiveId);
