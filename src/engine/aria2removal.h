#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

// How a download of Aria2Client leaves the engine before the client's next download is sent. The engine is
// told to stop it, then asked until it says the download has stopped (its file closed and its control file
// written: only then may they be deleted, and only then is the name free), then told to forget it; its file
// and control file are deleted last when the download is ended for good. The removal never gives up: an
// engine that holds on to the download may still write its file, so it is told again and again (less often
// the longer it holds on) until it lets go, and only then is the removal done.
class Aria2Removal : public QObject
{
    Q_OBJECT

public:
    // Sends the engine one request of `method` over `params` and returns the request's id.
    using Send = std::function<QString(const QString &method, const QJsonArray &params)>;

    Aria2Removal(Send sendRequest, QObject *parent);

    // Removes the engine's download `gid` (empty: the one the engine's answer to the start request `startId`
    // will name), which writes `filePath`; its file and control file go afterwards when `deleteFiles`.
    void begin(const QString &gid, const QString &startId, const QString &filePath, bool deleteFiles);
    // Whether the engine may still hold (and write) the download being removed.
    bool isUnderWay() const;
    // The request whose answer the removal waits for (empty when none): the client hands that answer to answered().
    QString awaitedId() const;
    // The engine's answer to the awaited request; an empty object when none came. An engine that cannot be
    // reached downloads nothing either: what was asked of it is taken as done.
    void answered(const QJsonObject &answer);

signals:
    // The engine has let go of the download, and its files are deleted when that was asked.
    void done();

private:
    enum class Step { None, AwaitAccept, ForceRemove, Status, RemoveResult };

    void sendStep(Step step);
    // The engine still holds the download: it is told to stop it again after a pause.
    void removeAgainLater();
    void finish();

    Send sendRequest;
    Step step = Step::None;
    int recheckMs = 0;
    QString gid;
    QString filePath;
    bool deleteFiles = false;
    QString awaited;
};
