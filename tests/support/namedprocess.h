#pragma once

#include <QProcess>
#include <QString>

// Starts a long-sleeping process whose image name is `imageName` (a copy of sleep under that name, in a
// temporary folder of the test process), so that process listings show it by that name.
bool startNamedProcess(QProcess &process, const QString &imageName);
