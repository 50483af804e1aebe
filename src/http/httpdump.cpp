/*
 * Builds the text shown in request and response dumps. It turns operation numbers into verbs, body
 * types and contents into labelled text, and header lists into "name: value" lines. It also
 * prefixes every line of a text with an indent.
 */
#include "http/httpdump.h"

#include <QDebug>
#include <QHttpMultiPart>
#include <QMap>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>

#include <mutex>

namespace Wirelet {

namespace {

// Headers may carry any byte; the dumps show them only up to a zero byte.
QString latin1UpToZero(const QByteArray &bytes)
{
    // fromLatin1 on a bare char pointer reads up to the first zero byte, and that is what cuts
    // each header off there.
    return QString::fromLatin1(bytes.constData());
}

QString headersToString(const QList<QByteArray> &names, const std::function<QByteArray(const QByteArray &)> &value)
{
    // A request or reply with no headers at all is shown as "null" rather than as an empty string.
    if (names.isEmpty())
        return QStringLiteral("null");
    QString text;
    for (const QByteArray &name : names)
        text += QStringLiteral("%1: %2\n").arg(latin1UpToZero(name), latin1UpToZero(value(name)));
    // This drops the newline after the last header, so "A: 1\nB: 2\n" becomes "A: 1\nB: 2".
    text.chop(1);
    return text;
}

} // namespace

QString operationVerb(int operation)
{
    // The numbers follow QNetworkAccessManager's operation values: 1 is head, 2 get, 3 put and 4
    // post. call_once fills the map a single time, even when several threads ask at once.
    static QMap<int, QByteArray> verbs;
    static std::once_flag filled;
    std::call_once(filled, [] {
        verbs.insert(1, "HEAD");
        verbs.insert(2, "GET");
        verbs.insert(3, "PUT");
        verbs.insert(4, "POST");
    });
    // An operation missing from the map gives an empty byte array, and so an empty verb.
    return QString::fromUtf8(verbs.value(operation).constData());
}

QString bodyTypeName(BodyType type)
{
    switch (type) {
    case Raw: return QStringLiteral("Raw");
    case RawJson: return QStringLiteral("RawJson");
    case x_www_form_urlencoded: return QStringLiteral("x_www_form_urlencoded");
    case FileMap: return QStringLiteral("FileMap");
    case MultiPart: return QStringLiteral("MultiPart");
    case FormData: return QStringLiteral("FormData");
    default: return QStringLiteral("None");
    }
}

QString bodyToString(const RequestBody &body)
{
    QString text = QStringLiteral("Type: ") + bodyTypeName(body.type) + QLatin1Char('\n') + QStringLiteral("Data: \n");
    QString data;
    switch (body.type) {
    case MultiPart: {
        // A multipart body is not expanded: QDebug writes the variant's own debug description into
        // data.
        QDebug(&data) << body.data;
        break;
    }
    case FileMap: {
        const QMap<QString, QString> files = body.data.value<QMap<QString, QString>>();
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            data += it.key() + QStringLiteral(": ") + it.value() + QLatin1Char('\n');
        break;
    }
    case FormData: {
        const QVariantMap fields = body.data.toMap();
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            data += it.key() + QStringLiteral(": ") + it.value().toString() + QLatin1Char('\n');
        break;
    }
    case Raw:
    case RawJson:
    case x_www_form_urlencoded:
        data = QString::fromUtf8(body.data.toByteArray());
        break;
    default:
        break;
    }
    // A body that produced no text, including the None type and empty data, is shown as "null".
    if (data.isEmpty())
        data = QStringLiteral("null");
    text += indentText(data, QStringLiteral("=>    "));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

QString requestHeadersToString(const QNetworkRequest &request)
{
    return headersToString(request.rawHeaderList(),
                           [&request](const QByteArray &name) { return request.rawHeader(name); });
}

QString responseHeadersToString(const QNetworkReply *reply)
{
    return headersToString(reply->rawHeaderList(),
                           [reply](const QByteArray &name) { return reply->rawHeader(name); });
}

QString indentText(const QString &text, const QString &indent)
{
    static const QRegularExpression lineStart(QStringLiteral("^(.*)"), QRegularExpression::MultilineOption);
    QString escaped = indent;
    // In the replacement, a backslash starts a capture reference, so backslashes in the indent are
    // doubled to come out literally. "\\1" then puts the line back after the indent. For example,
    // "a\nb" with "=>    " gives "=>    a\n=>    b".
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QString(text).replace(lineStart, escaped + QStringLiteral("\\1"));
}

} // namespace Wirelet
