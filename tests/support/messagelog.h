#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the Qt log messages of every thread while it exists (one at a time per process), and still
// passes them on to the handler that was installed before it.
class MessageLog
{
public:
    MessageLog();
    ~MessageLog();

    QStringList messages() const;
    // The messages that begin with `prefix`.
    QStringList startingWith(const QString &prefix) const;
    // Waits until `count` messages begin with `prefix`; false when that did not happen in time.
    bool waitFor(const QString &prefix, int count = 1, int timeoutMs = 15000) const;
};
