#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

class Aria2Removal;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The installer's JSON-RPC client of the download engine started by startEngine (enginestart.h).
//
// Use, on the GUI thread, after startEngine:
//     auto *client = new Aria2Client;                 // lives as long as the downloads it drives
//     connect(client, &Aria2Client::sigDownloadState, receiver, &Receiver::onState);
//     client->startDownload(url, folder, fileName, useSystemProxy);
//     client->stopDownload(true);  ... client->stopDownload(false);   // pause, resume
//     client->removeDownload();                       // ends it for good, its file with it
// Every 500 ms after the engine accepted the download, sigDownloadState carries a DownloadState text:
// a JSON object with the strings "state" (the engine's status, e.g. "active", "paused", "complete",
// "error", or "stop" for the answer to a pause/resume), "completedLength" (the file's whole pieces),
// "totalLength", "speed" and "downloadCompletedLength" (the download's own count, pieces still being
// written included) (decimal texts, empty when unknown); an "error" report also carries "errorCode", the
// engine's reason as its decimal text ("9": not enough disk space, "16": the file could not be created),
// empty when unknown, and what that says of the package file (enginefileerror.h): "writeRefusal", the kind
// of refusal as Platform::WriteRefusal::kindName writes it (empty when none), and "writeRefusalReason", the
// system's words for it. Reports stop after "complete" or "error". Only the current download reports: an
// answer about any other download of the engine (one this client replaced or removed) is dropped. The
// engine answers a request it refuses with an error status and, in the body, the request's id and the
// reason: that is an answer like any other. A download the
// engine refuses to start, or whose address is not a web address, is reported as one "error"; a status
// request it refuses is reported with every member empty (polling goes on). A start the engine never answers
// brings no report at all: the caller's watchdog sees the standstill. Other requests that fail are only
// logged ("Error: ..."); nothing is retried. Every request carries the run's secret.
//
// One download at a time holds its file: a start waits until the engine has let go of the download
// before it (see startDownload), so the engine never writes two downloads into one name, and it is told
// never to rename a package file. An engine that has not let go of that download within a few seconds
// fails the start waiting behind it (one "error" report, as a refused start), and a later start waits as
// long again; the engine is told to stop the download until it lets go. Until then removalUnderWay() is
// true: whatever else would write that file must wait for sigRemovalDone.
class Aria2Client : public QObject
{
    Q_OBJECT

public:
    explicit Aria2Client(QObject *parent = nullptr);
    ~Aria2Client() override;

    // Downloads `url` into the folder `dir` as the file `out`. With `isProxy`, every start but the
    // client's first hands the engine the system's https proxy first. A download of this client that the
    // engine still holds is first removed from it (its files stay: a partial file with its control file
    // is continued); the new one is sent once the engine has confirmed that, or at once when there is none,
    // and fails as a refused start when the engine has not confirmed it within a few seconds.
    void startDownload(QString url, QString dir, QString out, bool isProxy);
    // Pauses (true) or resumes (false) the current download.
    void stopDownload(bool pause);
    // Ends the current download for good, whatever its state: the engine stops it and forgets it (its
    // result too), and once it has confirmed that, the download's file and control file are deleted (never
    // before: the engine may still be writing them). The download reports nothing more. A start made
    // meanwhile is sent after the deletion.
    void removeDownload();
    // Sends the engine the system's https proxy (systemproxy.cpp).
    void setProxy();
    // Whether the engine may still hold, and write, a download this client has replaced or removed.
    bool removalUnderWay() const;

signals:
    void sigDownloadState(QString data);
    // The engine has let go of the download being removed (its files are gone when that was asked).
    void sigRemovalDone();

public slots:
    // One status request for the current download; the poll timer's action.
    void tellStatus();
    void onRequestFinished(QNetworkReply *reply);

private:
    void postRequest(const QJsonObject &request);
    QString newRequestId() const;
    // Routes the engine's answer to the request it names; false when the text names none (no answer).
    bool handleReply(const QString &text);
    void emitState(const QString &state, const QJsonObject &result);
    // The engine would not take the download: reported as the engine reports a failed one.
    void startRefused(const QString &why);
    // The current download stops reporting and becomes the one being removed.
    void retireCurrent(bool deleteFiles);

    QNetworkAccessManager *manager = nullptr;
    QString addUriId;
    QString pauseId;
    QString proxyId;
    QString statusId;
    QString gid;
    QTimer *pollTimer = nullptr;
    bool firstStart = true;

    // The current download's file ("<dir>/<out>"), from its start on.
    QString filePath;
    // Whether the current download's start is with the engine, unanswered.
    bool startUnanswered = false;
    // How the download before the current one leaves the engine.
    Aria2Removal *removal = nullptr;
    // The start waiting for the removal to end (empty when none).
    QJsonObject pendingStart;
    // How long that start may wait before it fails.
    QTimer *pendingStartLimit = nullptr;
};

// A JSON-RPC 2.0 request object: id, "2.0", method and params, without the secret.
QJsonObject rpcRequest(const QString &id, const QString &method, const QJsonArray &params);
// The same request as the engine receives it: "token:<secret>" put first into its params.
QJsonObject withSecret(QJsonObject request);
