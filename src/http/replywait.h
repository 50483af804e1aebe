#pragma once

#include <functional>

class QEventLoop;
class QNetworkReply;
class QTimer;

namespace Wirelet {

// Runs `loop` (a nested event loop: the windows stay live) until `reply` has finished, or until `ready`
// holds after one of the reply's signals, or `limit` (when given) has run out, or the application quits.
// Returns whether the reply finished or became ready. A reply that is already over is not waited for.
bool waitForReply(QEventLoop &loop, QNetworkReply *reply, const QTimer *limit = nullptr,
                  const std::function<bool()> &ready = {});

// The same in an event loop of its own.
bool waitForReply(QNetworkReply *reply, const QTimer *limit = nullptr, const std::function<bool()> &ready = {});

} // namespace Wirelet
