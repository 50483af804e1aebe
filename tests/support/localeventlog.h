#pragma once

#include "support/eventsink.h"

#include <memory>

// Sends the process's install events to a local HTTPS sink: trusts the test CA, starts the sink and hands
// the recorder a configuration that names it. Keep it alive until the recorder has stopped, since the
// recorder goes on posting to the sink.
class LocalEventLog
{
public:
    explicit LocalEventLog(const QString &appName = QString(), const QString &version = QString());

    bool isListening() const { return server->isListening(); }
    EventSink &sink() { return *server; }

private:
    std::unique_ptr<EventSink> server;
};
