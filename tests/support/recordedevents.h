#pragma once

#include "support/eventsink.h"

#include <QString>
#include <QStringList>

// How many install events of that name (with an empty remark) the sink has received. Records a
// sentinel event first and waits for it: the recorder posts in order, so once the sentinel is in, every
// event recorded before it is in too. -1 when the sentinel never arrived.
int recordedEvents(const EventSink &sink, const QString &name);

// Install events the sink received, by name, in the order received (the test's own sentinels left out).
QStringList receivedEventNames(const EventSink &sink);
