#pragma once

#include <QString>
#include <QStringList>

// Another local user for the rows where someone else on the machine acts first: the user and group 65534
// ("nobody"), through setpriv. Only root can become them.
namespace AnotherUser {

constexpr uint kId = 65534;

// `command` as that user (no supplementary groups) runs it: setpriv and its arguments first, for a process
// a test starts and watches itself.
QStringList commandLine(const QStringList &command);

// Runs `command` as that user (no supplementary groups) and waits for it. True when it ended with 0;
// otherwise `why` (when given) holds what it said.
bool run(const QStringList &command, QString *why = nullptr);

// That user makes `folder` (open to everyone) first, in `sharedTemp`, which is opened up for it as the
// shared temporary folder usually is (sticky and open to all, its parent passable). The parent is closed
// again afterwards; `sharedTemp` stays shared when `keepShared`, and is 0755 again otherwise.
bool makeFolderFirst(const QString &sharedTemp, const QString &folder, bool keepShared, QString *why = nullptr);

} // namespace AnotherUser
