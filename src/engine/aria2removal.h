#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

// How a download of Aria2Client leaves the engine before the client's next download is sent. The engine is
// told to stop it, then asked until it says the download has stopped (its file closed and its control file
// written: only then may they be deleted, and only then is the name free), then told to forget it; its file
// and control file are deleted last when the download is ended for good. An engine that has not let go of the
// download within a few seconds holds the removal: the client learns it (stillHeld), nothing is deleted (the
// engine may still be writing), no more is asked of the engine, and again() takes the removal up anew.
class Aria2Removal : public QObject
{
    Q_OBJECT

public:
    // Sends the engine one request of `method` over `params` and returns the request's id.
    using Send = std::function<QString(const QString &method, const QJsonArray &params)>;

    Aria2Removal(Send send, QObject *parent);

    // Removes the engine's download `gid` (empty: the one the engine's answer to the start request `startId`
    // will name), which writes `filePath`; its file and control file go afterwards when `deleteFiles`.
    void begin(const QString &gid, const QString &startId, const QString &filePath, bool deleteFiles);
    // Takes up a removal the engine held on to, with its time anew.
    void again();
    bool isUnderWay() const;
    bool isHeld() const;
    // The request whose answer the removal waits for (empty when none): the client hands that answer to answered().
    QString awaitedId() const;
    // The engine's answer to the awaited request; an empty object when none came. An engine that cannot be
    // reached downloads nothing either: what was asked of it is taken as done.
    void answered(const QJsonObject &answer);

signals:
    // The engine has let go of the download, and its files are deleted when that was asked.
    void done();
    // The engine has not let go of the download in time.
    void stillHeld();

private:
    enum class Step { None, AwaitAccept, ForceRemove, Status, RemoveResult };

    void take(Step step);
    void finish();
    void holdOn();

    Send send;
    QTimer *bound;
    Step step = Step::None;
    bool held = false;
    QString gid;
    QString filePath;
    bool deleteFiles = false;
    QString awaited;
};
