#pragma once

#include <QEventLoop>

class QNetworkReply;

namespace Wirelet {

// Waits, in a nested event loop, until a reply has finished; the constructor returns then.
class HttpBlocker : public QEventLoop
{
    Q_OBJECT
public:
    explicit HttpBlocker(QNetworkReply *reply);
};

} // namespace Wirelet
