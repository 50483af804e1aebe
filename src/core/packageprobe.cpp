#include "packageprobe.h"

#include "http/contentrange.h"
#include "http/replywait.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

int statusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

// Storage that signs its URLs often answers HEAD with one of these while it serves GET.
bool refusesHead(int status)
{
    return status == 403 || status == 405;
}

// A length header as a byte count; an absent, unreadable or negative one is no length at all. After a
// followed redirect Qt at times keeps the redirect's headers beside the final answer's, joined by ", " (seen
// as "169, 5000" for nginx's 301 page and the package): the final answer's value is the last one.
qint64 lengthOf(const QByteArray &text)
{
    bool readable = false;
    const qint64 length = text.mid(text.lastIndexOf(',') + 1).trimmed().toLongLong(&readable);
    return readable && length >= 0 ? length : 0;
}

// Waits until the reply has finished or, with `untilSuccessHeaders`, until a successful answer's headers
// are in (a redirect's are not). False when the limit ran out first, or when the application quits meanwhile.
bool await(QNetworkReply *reply, const QTimer &limit, bool untilSuccessHeaders)
{
    if (!untilSuccessHeaders)
        return Wirelet::waitForReply(reply, &limit);
    return Wirelet::waitForReply(reply, &limit, [reply] { return isSuccess(statusOf(reply)); });
}

QNetworkRequest requestFor(const QUrl &url)
{
    QNetworkRequest request(url);
    // As the download follows them, so that the length is the one of what will be downloaded.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return request;
}

// One question to the server: HEAD, then the first byte with GET where HEAD is refused. False when the limit
// ran out (the reply then holds nothing of use); otherwise `*answer` is the reply that decides.
bool askOnce(QNetworkAccessManager &manager, const QUrl &url, const QTimer &limit, QNetworkReply **answer)
{
    QNetworkReply *reply = manager.head(requestFor(url));
    *answer = reply;
    if (!await(reply, limit, false)) {
        reply->abort();
        return false;
    }
    const int status = statusOf(reply);
    if (!refusesHead(status))
        return true;
    qDebug() << "[setup]: package probe: HEAD refused with" << status << "- asking for the first byte";
    QNetworkRequest ranged = requestFor(url);
    ranged.setRawHeader("Range", "bytes=0-0");
    reply = manager.get(ranged);
    *answer = reply;
    const bool answered = await(reply, limit, true);
    if (!reply->isFinished())
        reply->abort(); // a server that ignores the range would send the whole package
    return answered;
}

bool isClientError(int status)
{
    return status >= 400 && status < 500;
}

} // namespace

PackageProbe PackageProbe::ask(const QUrl &url, int timeoutMs, const QUrl &configured)
{
    PackageProbe result;
    QNetworkAccessManager manager; // the replies go with it
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(timeoutMs);

    QNetworkReply *reply = nullptr;
    bool answered = askOnce(manager, url, limit, &reply);
    int status = statusOf(reply);
    if (answered && isClientError(status) && configured.isValid() && configured != url) {
        qDebug() << "[setup]: package probe: refused with" << status << "- asking for the URL as configured";
        answered = askOnce(manager, configured, limit, &reply);
        status = statusOf(reply);
    }
    if (!answered) {
        result.outcome = Outcome::TimedOut;
        return result;
    }

    if (isSuccess(status)) {
        result.outcome = Outcome::Answered;
        // A ranged answer gives the package's whole length after its range ("*": not known).
        const Wirelet::ContentRange range = Wirelet::parseContentRange(reply->rawHeader("Content-Range"));
        result.size = status == 206 ? (range.valid ? range.total : 0) : lengthOf(reply->rawHeader("Content-Length"));
        return result;
    }
    result.outcome = Outcome::Failed;
    // A redirect that is not followed (no Location, a step down from https) ends here without a Qt error.
    result.error = reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                            : QStringLiteral("HTTP status %1").arg(status);
    return result;
}
