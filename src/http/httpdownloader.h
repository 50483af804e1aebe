#pragma once

#include "http/httprequest.h"

#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QString>

namespace Wirelet {

class HttpResponse;

// Sends a header probe (a GET read only to its first data) before a download, learns the body
// length, range support and a file name from it, continues a partial target file with a Range
// request, then sends the real download on the response handed to the caller.
class HttpDownloader : public QObject
{
    Q_OBJECT
public:
    HttpDownloader(const HttpRequest &request, QObject *parent);

    // Sends the probe; the result carries the download and is never null.
    HttpResponse *start();

private slots:
    void onResponse(QNetworkReply::NetworkError);
    void onHead(QList<QNetworkReply::RawHeaderPair> headerForPair);
    void onHead(QMap<QString, QString> headerForMap);
    void onReadyRead(QNetworkReply *reply);

private:
    void onProbeFinished(QNetworkReply *reply);
    void reportComplete();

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
};

} // namespace Wirelet
