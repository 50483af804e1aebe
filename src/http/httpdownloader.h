#pragma once

#include "http/httprequest.h"

#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>

namespace Wirelet {

class HttpResponse;

// Sends a header probe (a GET read only to its first data) before a download, learns the body
// length, range support and a file name from it, continues a partial target file with a Range
// request, then sends the real download on the response handed to the caller.
//
// A partial file is continued whenever the server serves ranges, from its whole length: the caller sees
// to it that the file holds a whole leading part of the resource (this layer writes only from a file's end).
// A validator from the probe (its strong ETag, else its Last-Modified) goes with the range as If-Range: a
// server whose resource changed answers with the whole body, which then replaces the file. The probe's
// length only guides this decision; the finished file is judged by the real reply's own length (see
// HttpResponse). A probe length of 0 is unknown: it never makes a partial file "too long". A file name
// with a control character is refused (the URL's name, then its host, stand in). Deleting the downloader
// while its probe still runs aborts the probe. The probe reads into a small buffer: nothing of the body
// gathers while the first data wait to be seen, however long the body runs on.
class HttpDownloader : public QObject
{
    Q_OBJECT
public:
    HttpDownloader(const HttpRequest &request, QObject *parent);
    ~HttpDownloader() override;

    // Sends the probe; the result carries the download and is never null.
    HttpResponse *start();
    // The download is not wanted any more: a probe still running is aborted and let go, and no real
    // download (nor the report of a file found complete) follows. The response's stop() calls it.
    void stop();

private slots:
    void onResponse(QNetworkReply::NetworkError);
    void onHead(QList<QNetworkReply::RawHeaderPair> headerForPair);
    void onHead(QMap<QString, QString> headerForMap);
    void onReadyRead(QNetworkReply *reply);

private:
    void onProbeFinished(QNetworkReply *reply);
    void reportComplete();
    // Aborts the probe while it runs, cut off from this downloader first (its abort is no error to act on).
    void dropProbe();

    HttpRequest request;
    bool rangeSupported = false;
    QString fileName;
    qint64 contentLength = 0;
    QList<QNetworkReply::RawHeaderPair> headerPairs;
    QMap<QString, QString> headerMap;
    HttpResponse *response = nullptr;

    bool lengthKnown = false; // the probe had a Content-Length, so contentLength 0 means an empty body
    bool resumeStepDone = false;
    bool downloadStarted = false;
    bool alreadyComplete = false;
    bool nameDerived = false;
    bool stopped = false;
    QByteArray entityTag;    // the probe's ETag
    QByteArray lastModified; // the probe's Last-Modified
    QPointer<HttpResponse> probeResponse;
    QPointer<QNetworkReply> probeReply;
};

} // namespace Wirelet
