#include "engine/aria2removal.h"

#include "engine/enginepartial.h"

#include <QDebug>
#include <QFile>
#include <QJsonValue>
#include <QTimer>

#include <utility>

namespace {
// The engine stops a download within its next turn: how long to wait before asking again.
constexpr int kRecheckMs = 50;
// Several times what an engine that is merely busy takes to stop a download; the start waiting behind the
// removal is not held longer.
constexpr int kBoundMs = 5000;
}

Aria2Removal::Aria2Removal(Send send, QObject *parent)
    : QObject(parent)
    , send(std::move(send))
    , bound(new QTimer(this))
{
    bound->setSingleShot(true);
    bound->setInterval(kBoundMs);
    connect(bound, &QTimer::timeout, this, &Aria2Removal::holdOn);
}

void Aria2Removal::begin(const QString &gid, const QString &startId, const QString &filePath, bool deleteFiles)
{
    this->gid = gid;
    this->filePath = filePath;
    this->deleteFiles = deleteFiles;
    held = false;
    bound->start();
    if (!gid.isEmpty()) {
        take(Step::ForceRemove);
        return;
    }
    // The engine has not answered the start yet: its answer names the download to remove.
    step = Step::AwaitAccept;
    awaited = startId;
}

void Aria2Removal::again()
{
    if (!held)
        return;
    held = false;
    bound->start();
    // Still without the start's answer, the removal goes on waiting for it.
    if (!gid.isEmpty())
        take(Step::ForceRemove);
}

bool Aria2Removal::isUnderWay() const
{
    return step != Step::None && !held;
}

bool Aria2Removal::isHeld() const
{
    return held;
}

QString Aria2Removal::awaitedId() const
{
    return awaited;
}

void Aria2Removal::take(Step next)
{
    step = next;
    QJsonArray params{gid};
    switch (next) {
    case Step::ForceRemove:
        // Without the goodbyes a removal may make to peers: the transfer stops in the engine's next turn.
        awaited = send(QStringLiteral("aria2.forceRemove"), params);
        return;
    case Step::Status:
        params.append(QJsonArray{QStringLiteral("gid"), QStringLiteral("status")});
        awaited = send(QStringLiteral("aria2.tellStatus"), params);
        return;
    case Step::RemoveResult:
        awaited = send(QStringLiteral("aria2.removeDownloadResult"), params);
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
        else if (held)
            awaited.clear(); // again() removes it
        else
            take(Step::ForceRemove);
        return;
    case Step::ForceRemove:
        // A download that has ended already (complete, failed) is no longer active and is refused here;
        // its status tells either way.
        if (answer.isEmpty())
            finish();
        else
            take(Step::Status);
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
            take(Step::RemoveResult);
            return;
        }
        const QString id = awaited;
        QTimer::singleShot(kRecheckMs, this, [this, id] {
            if (id == awaited)
                take(Step::ForceRemove);
        });
        return;
    }
    case Step::RemoveResult:
        finish();
        return;
    case Step::None:
        return;
    }
}

void Aria2Removal::holdOn()
{
    if (step == Step::None)
        return;
    qDebug().noquote() << "[Aria2Client removal held]: the engine has not let go of" << gid << filePath;
    held = true;
    // Later answers are not waited for, but for the start's: it names the download to remove.
    if (step != Step::AwaitAccept)
        awaited.clear();
    emit stillHeld();
}

void Aria2Removal::finish()
{
    bound->stop();
    if (deleteFiles && !filePath.isEmpty()) {
        QFile::remove(filePath);
        QFile::remove(EnginePartial::controlFilePath(filePath));
    }
    qDebug().noquote() << "[Aria2Client download removed]:" << gid << filePath
                       << (deleteFiles ? "(files deleted)" : "(files kept)");
    step = Step::None;
    held = false;
    gid.clear();
    filePath.clear();
    awaited.clear();
    emit done();
}
