#pragma once

#include <QObject>

namespace Wirelet {

class HttpResponse;

// The time limit of one binding: a single-shot timer aimed at the response's onTimeout().
class HttpResponseTimeout : public QObject
{
    Q_OBJECT
public:
    HttpResponseTimeout(HttpResponse *response, int timeout);
};

} // namespace Wirelet
