#pragma once

#include <QString>
#include <QtGlobal>

// One state report of the download engine, read from its JSON text. Missing members, text that is not a
// JSON object and lengths that are not decimal numbers all read as empty text and 0.
struct EngineReport
{
    QString state;
    qint64 completedLength = 0; // the package file's, whole pieces only
    qint64 totalLength = 0;
    qint64 speed = 0; // bytes per second arriving now
    qint64 receivedLength = 0; // bytes of the package in hand, pieces still being written included

    static EngineReport parse(const QString &text);
};

// The decisions of download supervision that need no window: what an engine report means, the percentage
// shown, whether a progress report finishes the download (and whether that finished download still has to
// be verified), what a digest result leads to, and when failed network checks become an install failure.
// The home window asks and acts; this class only counts and remembers.
class DownloadSupervisor
{
public:
    enum class EngineAction { Ignore, Fail, Progress };
    enum class MismatchOutcome { Redownload, ShowFailure };
    enum class CheckOutcome { Restart, KeepChecking, ReportFailure };

    static constexpr int kMd5Retries = 3;
    static constexpr int kChecksBeforeFailure = 3;

    // "stop" is the engine client's answer to a pause or resume and means nothing here; "error" is a failed
    // download; every other word (compared exactly) is progress.
    static EngineAction engineAction(const QString &state);

    // received × 100 / total, truncated toward zero and kept within int. False when the total is 0: such a
    // report carries no percentage.
    static bool percent(qint64 received, qint64 total, int *value);

    // Whether the download path of this system without the engine (plain HTTP) can fetch `url` at all:
    // http and https with a host. Any other address that the engine refused has nowhere else to go.
    static bool plainPathCanFetch(const QString &url);

    // The least new data a watchdog period must bring to count as headway, as an average over the period:
    // below what any working link carries. A server that sends a byte now and then is not downloading.
    static constexpr qint64 kHeadwayFloorBytesPerSecond = 512;

    // A download attempt begins (the first, one after a failure, one on the other path): its completion is
    // to be verified once. The furthest point the package has reached stays: an attempt that starts over
    // from byte 0 makes no headway until it passes where an earlier one got.
    void downloadStarted();

    // The watchdog starts a period of `periodMs`: headway is counted from the furthest point reached now,
    // and the period needs the floor's worth of it. Until a first period, any new byte is headway.
    void periodStarted(int periodMs);

    // Whether this report completes the current period's headway, the sign of life that puts the watchdog
    // off; a new period then begins here. `received` is the bytes of the package in hand (on the engine
    // path, pieces still being written included). Only bytes beyond the furthest point this package has
    // reached, across attempts and paths, are headway: bytes arriving while the count lies behind that
    // point (a download starting over) are ground already covered.
    bool progressed(qint64 received);

    // Whether this report finishes the current download and nobody has taken its verification yet; true
    // at most once per started download, however many completion reports arrive (also while the first one
    // is being verified). A download is finished when the received count equals a positive expected size;
    // when the probe gave no length (0) it is finished when its own path says so (`pathComplete`: the
    // engine's "complete" status, the plain download's finished file).
    bool claimFinished(qint64 received, qint64 expectedSize, bool pathComplete);

    // Whether this report shows more of the current download than a positive expected size, while nobody
    // has taken it yet: what arrives is then not the package (a body that runs on past the length the
    // probe gave, which would otherwise be written without end and never verified). True at most once per
    // started download; the download is to be stopped and its result taken as a digest mismatch.
    bool claimOverrun(qint64 received, qint64 expectedSize);

    // Whether a finished download is being verified right now (between the claim and the digest result).
    bool verifying() const { return phase == Phase::Verifying; }

    // The verified digest matched: the package is the one to run.
    void digestMatched();
    // The verified digest did not match. With re-downloads left it uses one of them; the package is then
    // downloaded afresh, so the furthest point starts over from nothing.
    MismatchOutcome digestMismatched();

    // Whether the last verification ended in the failure view with no re-download left.
    bool digestFailed() const { return phase == Phase::DigestFailed; }

    // One network check's result. The third failure in a row, and only that one, is to be reported.
    CheckOutcome networkCheckResult(bool reachable);

    // "Retry": the failure counts start over, three re-downloads are granted again, and the furthest point
    // starts over from nothing (the user has asked for another try: headway from wherever the download now
    // stands counts again).
    void resetRetries();

    int md5Retries = kMd5Retries;
    int networkCheckFailures = 0;

private:
    enum class Phase { Idle, Running, Verifying, Verified, DigestFailed };
    Phase phase = Phase::Idle;
    qint64 furthest = 0; // the most bytes of this package any report has shown since it was last started afresh
    qint64 periodFrom = 0; // the furthest point when the current watchdog period began
    qint64 periodNeeds = 1; // the headway the current period needs
};
