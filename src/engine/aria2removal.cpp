// How a download of Aria2Client leaves the engine: stopped, forgotten, and (when it is ended for good) its
// files deleted, before the next download of the client is sent.
#include "aria2client.h"

#include <QDebug>
#include <QFile>
#include <QTimer>

namespace {
// The engine stops a download within its next turn: how long to wait before asking again.
constexpr int kRemovalRecheckMs = 50;
}

void Aria2Client::removeDownload()
{
    qDebug().noquote() << "[Aria2Client removeDownload]:" << filePath;
    retireCurrent(true);
}

void Aria2Client::retireCurrent(bool deleteFiles)
{
    // From here on nothing of the current download is reported: its status polls and a pause's answer
    // still under way are no longer awaited.
    if (pollTimer)
        pollTimer->stop();
    statusId.clear();
    pauseId.clear();
    const QString retiredGid = gid;
    const QString retiredStart = addUriId;
    const QString retiredPath = filePath;
    gid.clear();
    addUriId.clear();
    filePath.clear();

    if (!pendingStart.isEmpty()) {
        // Never sent: the engine holds nothing of it, and the removal under way goes on as it was.
        pendingStart = QJsonObject();
        return;
    }
    if (removal != RemovalStep::None || (retiredGid.isEmpty() && !startUnanswered))
        return;
    removalPath = retiredPath;
    removalDeletesFiles = deleteFiles;
    if (retiredGid.isEmpty()) {
        // The engine has not answered the start yet: its answer names the download to remove.
        removal = RemovalStep::AwaitAccept;
        removalId = retiredStart;
        startUnanswered = false;
        return;
    }
    removalGid = retiredGid;
    removalStep(RemovalStep::ForceRemove);
}

void Aria2Client::removalStep(RemovalStep step)
{
    removal = step;
    removalId = newRequestId();
    QString method;
    QJsonArray params{removalGid};
    switch (step) {
    case RemovalStep::ForceRemove:
        // Without the goodbyes a removal may make to peers: the transfer stops in the engine's next turn.
        method = QStringLiteral("aria2.forceRemove");
        break;
    case RemovalStep::Status:
        method = QStringLiteral("aria2.tellStatus");
        params.append(QJsonArray{QStringLiteral("gid"), QStringLiteral("status")});
        break;
    case RemovalStep::RemoveResult:
        method = QStringLiteral("aria2.removeDownloadResult");
        break;
    case RemovalStep::None:
    case RemovalStep::AwaitAccept:
        return;
    }
    postRequest(rpcRequest(removalId, method, params));
}

void Aria2Client::removalAnswered(const QJsonObject &answer)
{
    // An empty answer: the engine did not answer at all. An engine that cannot be reached downloads nothing
    // either; what was asked of it is taken as done.
    const QJsonValue result = answer.value(QStringLiteral("result"));
    switch (removal) {
    case RemovalStep::AwaitAccept:
        removalGid = result.toString();
        if (removalGid.isEmpty())
            removalDone(); // the engine refused the start: it holds nothing of it
        else
            removalStep(RemovalStep::ForceRemove);
        return;
    case RemovalStep::ForceRemove:
        // A download that has ended already (complete, failed) is no longer active and is refused here;
        // its status tells either way.
        if (answer.isEmpty())
            removalDone();
        else
            removalStep(RemovalStep::Status);
        return;
    case RemovalStep::Status: {
        // A download the engine does not know (a paused one is forgotten at once) is gone.
        if (!result.isObject()) {
            removalDone();
            return;
        }
        const QString status = result.toObject().value(QStringLiteral("status")).toString();
        if (status == QLatin1String("removed") || status == QLatin1String("complete")
            || status == QLatin1String("error")) {
            // Stopped, its file closed and its control file written: only its result remains.
            removalStep(RemovalStep::RemoveResult);
            return;
        }
        const QString id = removalId;
        QTimer::singleShot(kRemovalRecheckMs, this, [this, id] {
            if (id == removalId)
                removalStep(RemovalStep::ForceRemove);
        });
        return;
    }
    case RemovalStep::RemoveResult:
        removalDone();
        return;
    case RemovalStep::None:
        return;
    }
}

void Aria2Client::removalDone()
{
    if (removalDeletesFiles && !removalPath.isEmpty()) {
        QFile::remove(removalPath);
        QFile::remove(removalPath + QStringLiteral(".aria2"));
    }
    qDebug().noquote() << "[Aria2Client download removed]:" << removalGid << removalPath
                       << (removalDeletesFiles ? "(files deleted)" : "(files kept)");
    removal = RemovalStep::None;
    removalGid.clear();
    removalPath.clear();
    removalId.clear();
    if (pendingStart.isEmpty())
        return;
    const QJsonObject request = pendingStart;
    pendingStart = QJsonObject();
    startUnanswered = true;
    postRequest(request);
}
