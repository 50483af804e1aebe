#include "core/downloadsupervisor.h"

#include "core/jsontext.h"
#include "core/webaddress.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>

#include <algorithm>
#include <climits>

EngineReport EngineReport::parse(const QString &text)
{
    const QJsonObject object = stringToJson(text);
    EngineReport report;
    report.state = object.value(QStringLiteral("state")).toString();
    // Empty or non-numeric text gives 0 (toLongLong's failure value).
    report.completedLength = object.value(QStringLiteral("completedLength")).toString().toLongLong();
    report.totalLength = object.value(QStringLiteral("totalLength")).toString().toLongLong();
    report.downloadCompletedLength = object.value(QStringLiteral("downloadCompletedLength")).toString().toLongLong();
    report.writeRefusal.kind =
        Platform::WriteRefusal::kindNamed(object.value(QStringLiteral("writeRefusal")).toString());
    if (report.writeRefusal.refused())
        report.writeRefusal.reason = object.value(QStringLiteral("writeRefusalReason")).toString();
    return report;
}

DownloadSupervisor::EngineAction DownloadSupervisor::engineAction(const QString &state)
{
    if (state == QLatin1String("stop"))
        return EngineAction::Ignore;
    if (state == QLatin1String("error"))
        return EngineAction::Fail;
    return EngineAction::Progress;
}

bool DownloadSupervisor::percent(qint64 received, qint64 total, int *value)
{
    if (total == 0)
        return false;
    const double exact = double(received) * 100.0 / double(total);
    // Converting a double outside int's range is undefined; a server's lengths must not decide that.
    if (exact >= double(INT_MAX))
        *value = INT_MAX;
    else if (exact <= double(INT_MIN))
        *value = INT_MIN;
    else
        *value = int(exact); // truncates toward zero
    return true;
}

bool DownloadSupervisor::plainPathCanFetch(const QString &url)
{
    return isWebAddress(QUrl(url, QUrl::TolerantMode));
}

void DownloadSupervisor::downloadStarted()
{
    phase = Phase::Running;
    ground.attemptReported = false;
    refusal = Platform::WriteRefusal();
}

void DownloadSupervisor::periodStarted(int periodMs)
{
    periodFrom = headway;
    periodNeeds = std::max<qint64>(1, kHeadwayFloorBytesPerSecond * periodMs / 1000);
}

bool DownloadSupervisor::progressed(qint64 received)
{
    Ground &g = ground;
    if (!g.attemptReported) {
        g.attemptReported = true;
        if (received < g.reach) {
            // Started over (a server without ranges, a part that could not be kept, the other path, which
            // counts only what it keeps of the engine's scattered pieces). Sound once the download has got
            // further since the last such start; a cycle of them that never gets further is a standstill.
            const bool credited = g.furthest > g.creditedAt;
            if (credited)
                g.creditedAt = g.furthest;
            g.floor = credited ? 0 : g.furthest;
            g.countsFrom = g.floor;
        } else {
            // Continues where the last attempt got (a resume): its own new bytes count.
            g.countsFrom = std::max(g.reach, g.floor);
        }
        g.reach = received;
    } else {
        g.reach = std::max(g.reach, received);
    }
    g.furthest = std::max(g.furthest, received);
    if (received > g.countsFrom) {
        headway += received - g.countsFrom;
        g.countsFrom = received;
    }
    if (headway - periodFrom < periodNeeds)
        return false;
    periodFrom = headway;
    return true;
}

bool DownloadSupervisor::claimFinished(qint64 received, qint64 expectedSize, bool pathComplete)
{
    if (phase != Phase::Running)
        return false;
    // The engine may still call a download "active" once its count has reached the length; by then it has
    // written every byte and let go of the file, so the count alone is enough. The plain path closes the
    // file before it reports the last byte. A path that says it is done is done short of the size too: a
    // download that ended there (a package replaced after the size probe) is verified, and found wrong,
    // rather than waited for without end. Past the size it is an overrun (claimOverrun), never finished.
    const bool finished = expectedSize > 0 ? received == expectedSize || (pathComplete && received < expectedSize)
                                           : pathComplete;
    if (!finished)
        return false;
    phase = Phase::Verifying;
    return true;
}

bool DownloadSupervisor::claimOverrun(qint64 received, qint64 expectedSize)
{
    if (phase != Phase::Running || expectedSize <= 0 || received <= expectedSize)
        return false;
    phase = Phase::Verifying;
    return true;
}

void DownloadSupervisor::digestMatched()
{
    phase = Phase::Verified;
}

DownloadSupervisor::MismatchOutcome DownloadSupervisor::digestMismatched()
{
    if (md5Retries > 0) {
        --md5Retries;
        phase = Phase::Verified; // the re-download's start makes the next one claimable
        startAfresh();
        return MismatchOutcome::Redownload;
    }
    phase = Phase::DigestFailed;
    return MismatchOutcome::ShowFailure;
}

DownloadSupervisor::CheckOutcome DownloadSupervisor::networkCheckResult(bool reachable)
{
    if (reachable) {
        networkCheckFailures = 0;
        return CheckOutcome::Restart;
    }
    ++networkCheckFailures;
    return networkCheckFailures == kChecksBeforeFailure ? CheckOutcome::ReportFailure : CheckOutcome::KeepChecking;
}

void DownloadSupervisor::resetRetries()
{
    networkCheckFailures = 0;
    md5Retries = kMd5Retries;
    startAfresh();
}
