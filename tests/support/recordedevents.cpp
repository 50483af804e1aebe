/*
 * Counts the events that an event sink received by sending a sentinel event through the same
 * recorder and waiting until it arrives. The recorder posts in order, so every event recorded
 * before the sentinel has arrived by then. Each request body is read as a JSON object and matched
 * on its event_name.
 */
#include "support/recordedevents.h"

#include "core/eventrecord.h"

#include <QJsonDocument>
#include <QJsonObject>

int recordedEvents(const EventSink &sink, const QString &name)
{
    // The running counter gives every sentinel a new name, so a sentinel left over from an earlier
    // call never ends this wait.
    static int sentinels = 0;
    const QString sentinel = QStringLiteral("test_sentinel_%1").arg(++sentinels);
    const int before = sink.requestCount();
    EventRecord::instance()->addEvent(sentinel);

    // Each round waits for one more request and then rescans all of them; -1 once a wait times out
    // before the sentinel shows up.
    for (int arrived = before + 1;; ++arrived) {
        if (!sink.waitForRequests(arrived))
            return -1;
        int count = 0;
        bool sentinelSeen = false;
        for (const EventSink::Request &request : sink.requests()) {
            const QJsonObject event = QJsonDocument::fromJson(request.body).object();
            const QString eventName = event.value(QStringLiteral("event_name")).toString();
            if (eventName == sentinel)
                sentinelSeen = true;
            else if (eventName == name && event.value(QStringLiteral("remark")).toString().isEmpty())
                ++count;
        }
        if (sentinelSeen)
            return count;
    }
}

QStringList receivedEventNames(const EventSink &sink)
{
    QStringList names;
    for (const EventSink::Request &request : sink.requests()) {
        const QString name = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("event_name")).toString();
        if (!name.startsWith(QLatin1String("test_sentinel_")))
            names.append(name);
    }
    return names;
}
