#include "engine/aria2removal.h"

#include "engine/enginepartial.h"

#include <QDebug>
#include <QFile>
#include <QJsonValue>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {
// The engine stops a download within its next turn: how long to wait before asking again at first.
constexpr int kFirstRecheckMs = 50;
// An engine that holds on for long is asked this often at the most: the removal goes on for as long as it
// holds on, and must not keep the engine busy answering it.
constexpr int kLastRecheckMs = 1000;
}

Aria2Removal::Aria2Removal(Send sendRequest, QObject *parent)
    : QObject(parent)
    , sendRequest(std::move(sendRequest))
{
}

void Aria2Removal::begin(const QString &gid, const QString &startId, const QString &filePath, bool deleteFiles)
{
    this->gid = gid;
    this->filePath = filePath;
    this->deleteFiles = deleteFiles;
    recheckMs = kFirstRecheckMs;
    if (!gid.isEmpty()) {
        sendStep(Step::ForceRemove);
        return;
    }
    // The engine has not answered the start yet: its answer names the download to remove.
    step = Step::AwaitAccept;
    awaited = startId;
}

bool Aria2Removal::isUnderWay() const
{
    return step != Step::None;
}

QString Aria2Removal::awaitedId() const
{
    return awaited;
}

void Aria2Removal::sendStep(Step next)
{
    step = next;
    QJsonArray params{gid};
    switch (next) {
    case Step::ForceRemove:
        // Without the goodbyes a removal may make to peers: the transfer stops in the engine's next turn.
        awaited = sendRequest(QStringLiteral("aria2.forceRemove"), params);
        return;
    case Step::Status:
        params.append(QJsonArray{QStringLiteral("gid"), QStringLiteral("status")});
        awaited = sendRequest(QStringLiteral("aria2.tellStatus"), params);
        return;
    case Step::RemoveResult:
        awaited = sendRequest(QStringLiteral("aria2.removeDownloadResult"), params);
        return;
    case Step::None:
    case Step::AwaitAccept:
        return;
    }
}

void Aria2Removal::answered(const QJsonObject &answer)
{
    const QJsonValue result = answer.value(QStringLiteral("result"));
    switch (step) {
    case Step::AwaitAccept:
        gid = result.toString();
        if (gid.isEmpty())
            finish(); // the engine refused the start: it holds nothing of it
        else
            sendStep(Step::ForceRemove);
        return;
    case Step::ForceRemove:
        // A download that has ended already (complete, failed) is no longer active and is refused here;
        // its status tells either way.
        if (answer.isEmpty())
            finish();
        else
            sendStep(Step::Status);
        return;
    case Step::Status: {
        // A download the engine does not know (a paused one is forgotten at once) is gone.
        if (!result.isObject()) {
            finish();
            return;
        }
        const QString status = result.toObject().value(QStringLiteral("status")).toString();
        if (status == QLatin1String("removed") || status == QLatin1String("complete")
            || status == QLatin1String("error")) {
            // Stopped, its file closed and its control file written: only its result remains.
            sendStep(Step::RemoveResult);
            return;
        }
        removeAgainLater();
        return;
    }
    case Step::RemoveResult:
        finish();
        return;
    case Step::None:
        return;
    }
}

void Aria2Removal::removeAgainLater()
{
    const QString id = awaited;
    QTimer::singleShot(recheckMs, this, [this, id] {
        if (id == awaited)
            sendStep(Step::ForceRemove);
    });
    if (recheckMs < kLastRecheckMs && recheckMs * 2 >= kLastRecheckMs)
        qDebug().noquote() << "[Aria2Removal held]: the engine has not let go of" << gid << filePath
                           << "yet; it is asked again every" << kLastRecheckMs << "ms";
    recheckMs = std::min(recheckMs * 2, kLastRecheckMs);
}

void Aria2Removal::finish()
{
    if (deleteFiles && !filePath.isEmpty()) {
        QFile::remove(filePath);
        QFile::remove(EnginePartial::controlFilePath(filePath));
    }
    qDebug().noquote() << "[Aria2Removal done]:" << gid << filePath
                       << (deleteFiles ? "(files deleted)" : "(files kept)");
    step = Step::None;
    gid.clear();
    filePath.clear();
    awaited.clear();
    emit done();
}
