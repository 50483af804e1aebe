#pragma once

#include "http/httprequest.h"
#include "platform/filewrite.h"

#include <QAuthenticator>
#include <QFile>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QSslPreSharedKeyAuthenticator>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

namespace Wirelet {

class HttpDownloader;

// Reports one exchange: turns the reply's signals into the callbacks bound by result type, and
// writes a download's body into its file.
//
// A download ends with exactly one outcome: downloadFileFinished (the file on disk is the whole resource,
// judged by the transfer's own Content-Length or Content-Range total) or downloadFileError (once), never
// both and never twice. The first file that cannot be opened or written aborts the reply, and nothing is
// written after it. A transfer that receives no data for DownloadSettings::stallTimeout fails with
// "no data received for 30 s" (the figure is the limit's). A 206 is appended only when its Content-Range
// starts where the file on disk ends; any other 206 empties the file and fails, so that the next attempt
// writes it from nothing. With an expected length (DownloadSettings::expectedBytes) the file never grows past
// it: at that length the file is closed, the transfer stopped (its stop is no failure) and the download has
// finished; nothing the server sends after it is written.
class HttpResponse : public QObject
{
    Q_OBJECT
public:
    HttpResponse(const HttpRequest &request, QObject *parent);
    ~HttpResponse() override;

    // Takes over a sent request: time limit, reply wiring, bound callbacks, blocking wait.
    void bindRequest(const HttpRequest &request);
    QString toString() const;
    // Why the download stopped when this machine would not let its file be opened, written or closed (no room,
    // a quota, a folder or file system that cannot be written, a failing disk, ...): no attempt can get further
    // until the user acts. None when it did not stop so.
    Platform::WriteRefusal writeRefusal() const { return refusal; }
    // Ends the exchange for good: its reply, the downloader's header probe while it runs and a retry under
    // way are aborted and let go, no retry or repeat follows, the file is closed, and nothing more is
    // reported to anyone. For a caller that stops or replaces a download.
    void stop();

    HttpRequest request;

signals:
    void replyChanged(QNetworkReply *reply);
    void finished(QNetworkReply *reply);
    void finished();
    void finished(QByteArray result);
    void finished(QString result);
    void finished(QVariantMap resultMap);
    void finished(QJsonObject resultJsonObject);
    void downloadProgress(qint64, qint64);
    void uploadProgress(qint64, qint64);
    void error(QByteArray error);
    void error(QString error);
    void error();
    void error(QNetworkReply::NetworkError error);
    void error(QNetworkReply *reply);
    void timeout();
    void timeout(QNetworkReply *reply);
    void readyRead(QNetworkReply *reply);
    void downloadFileNameChanged(QString fileName);
    void downloadFileFinished();
    void downloadFileFinished(QString file);
    void downloadFileError();
    void downloadFileError(QString errorString);
    void encrypted();
    void metaDataChanged();
    void preSharedKeyAuthenticationRequired(QSslPreSharedKeyAuthenticator *authenticator);
    void redirectAllowed();
    void redirected(QUrl url);
    void sslErrors(QList<QSslError> errors);
    void retried();
    void repeated();
    void authenticationRequired(QAuthenticator *authentication);
    void authenticationRequireFailed();
    void authenticationRequireFailed(QNetworkReply *);
    void head(QList<QNetworkReply::RawHeaderPair>);
    void head(QMap<QString, QString>);
    void downloadFileProgress(qint64 bytesReceived, qint64 bytesTotal);

private slots:
    void onFinished();
    void onError(QNetworkReply::NetworkError error);
    void onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void onUploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void onTimeout();
    void onReadyRead();
    void onReadOnceReplyHeader();
    void onEncrypted();
    void onMetaDataChanged();
    void onPreSharedKeyAuthenticationRequired(QSslPreSharedKeyAuthenticator *authenticator);
    void onRedirectAllowed();
    void onRedirected(QUrl url);
    void onSslErrors(QList<QSslError> errors);
    void onAuthenticationRequired(QNetworkReply *reply, QAuthenticator *authenticator);
    void onHandleHead();

private:
    friend class HttpDownloader;

    // Connects one bound entry (slot form or function form) to one signal; true when connected.
    template <typename... Args>
    bool connectHandler(void (HttpResponse::*signal)(Args...), const QString &key, const QVariant &value);
    void connectHandlers(const HttpRequest &request);
    bool connectEntry(int type, const HandlerEntry &entry, int debugLevel);
    template <typename... Args>
    bool hasReceivers(void (HttpResponse::*signal)(Args...)) const;
    void openDownloadFile();
    void writeChunk(QNetworkReply *reply);
    // Reports the finished download (and the finished exchange), then repeats it when asked to.
    void reportFinished(QNetworkReply *reply);
    // Cuts this response off from `reply` and aborts the reply while it still runs.
    void releaseReply(QNetworkReply *reply);
    // Reports a file that cannot be opened or written, once, and ends the transfer.
    void failFile(const QString &text);
    // Reports a write the system refused (or a close that says the written bytes did not reach the disk).
    void failWrite(const Platform::WriteRefusal &why);
    // Closes the file; false when the close said that the written bytes did not reach the disk, and the
    // download has stopped with that refusal.
    bool closeFile();
    void watchForStall(QNetworkReply *reply);
    // Retries the exchange while retries are left, otherwise reports the failure; `text` may be empty.
    void fail(QNetworkReply::NetworkError code, const QString &text);
    void repeatStep();

    QFile file;
    int retriesLeft;
    int authenticationCount = 0;
    bool headHandled = false;
    bool concluded = false;     // the download's one outcome has been reported
    Platform::WriteRefusal refusal; // why the file could not be opened, written or closed
    bool stopped = false;       // stop() ended the exchange: nothing follows
    qint64 replyTotal = 0;      // the whole resource's length as the transfer itself gives it (0: none)
    QPointer<HttpDownloader> downloader; // the downloader whose probe precedes this download
    QPointer<HttpResponse> retryResponse; // the retry this exchange handed its failure to
    QString stallText;          // set when the stall limit ended the transfer
    QTimer *stallTimer = nullptr;
};

} // namespace Wirelet
