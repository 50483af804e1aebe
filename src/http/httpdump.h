#pragma once

#include "http/httptypes.h"

#include <QString>

class QNetworkReply;
class QNetworkRequest;

// Texts for the diagnostic dumps of requests and responses.
namespace Wirelet {

// The verb of an operation (1 HEAD, 2 GET, 3 PUT, 4 POST); empty for any other.
QString operationVerb(int operation);
QString bodyTypeName(BodyType type);
QString bodyToString(const RequestBody &body);
QString requestHeadersToString(const QNetworkRequest &request);
QString responseHeadersToString(const QNetworkReply *reply);
// Puts `indent` before every line of `text`.
QString indentText(const QString &text, const QString &indent);

} // namespace Wirelet
