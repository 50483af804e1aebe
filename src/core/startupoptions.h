#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for. Every argument is tested, the program path included, case-sensitively.
struct StartupOptions
{
    int watchdogDuration = 300000;   // "-duration=": milliseconds; letters or overflow give 0
    QString engineLogPath;           // "-log=": the last one wins, even when empty
    bool engineOff = false;          // "-type=1", as the whole argument
};

StartupOptions readStartupOptions(const QStringList &arguments);

// The run's one choice between the embedded download engine (true, the default) and the plain HTTP
// download (false): switched off by "-type=1" or by a failed engine download, never back on. Any thread
// may read or write it.
bool engineSwitch();
void setEngineSwitch(bool on);
