#pragma once

#include <QString>
#include <QStringList>

// Another local user for the rows where someone else on the machine acts first: the user and group 65534
// ("nobody"), through setpriv. Only root can become them.
namespace AnotherUser {

constexpr uint kId = 65534;

// Runs `command` as that user (no supplementary groups) and waits for it. True when it ended with 0;
// otherwise `why` (when given) holds what it said.
bool run(const QStringList &command, QString *why = nullptr);

} // namespace AnotherUser
