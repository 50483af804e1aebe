#pragma once

#include "platform/filewrite.h"

#include <QString>
#include <QtGlobal>

// One state report of the download engine, read from its JSON text. Missing members, text that is not a
// JSON object and lengths that are not decimal numbers all read as empty text and 0.
struct EngineReport
{
    QString state;
    qint64 completedLength = 0; // the package file's, whole pieces only
    qint64 totalLength = 0;
    // The download's own count: bytes of the package in hand, pieces still being written included.
    qint64 downloadCompletedLength = 0;
    // What the engine said of the package file when the download failed: this machine would not let it be
    // created or written (None when the failure is of another kind).
    Platform::WriteRefusal writeRefusal;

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
    // to be verified once, and its first report tells whether it continues where the last attempt got or
    // starts over below that point.
    void downloadStarted();

    // The watchdog starts a period of `periodMs`: the period needs the floor's worth of headway. Until a
    // first period, any new byte is headway.
    void periodStarted(int periodMs);

    // Whether this report completes the current period's headway, the sign of life that puts the watchdog
    // off; a new period then begins here. `received` is the bytes of the package in hand (on the engine
    // path, pieces still being written included). Headway is what the current attempt brings beyond its
    // own furthest point. An attempt that continues where the last one got counts from there. One that
    // starts over re-covers ground: that counts once after the download got further than ever (the first
    // start-over after real progress, and the resumes that follow it), never for a start-over that comes
    // again without the download having got further since; such an attempt counts only beyond the
    // furthest point the package has reached, so a download that keeps starting over stands still.
    bool progressed(qint64 received);

    // Whether this report finishes the current download and nobody has taken its verification yet; true
    // at most once per started download, however many completion reports arrive (also while the first one
    // is being verified). A download is finished when the received count equals a positive expected size,
    // or when its own path says so (`pathComplete`: the engine's "complete" status, the plain download's
    // finished file) with no more than that size.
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
    // downloaded afresh, so its ground starts over from nothing.
    MismatchOutcome digestMismatched();

    // Whether the last verification ended in the failure view with no re-download left.
    bool digestFailed() const { return phase == Phase::DigestFailed; }

    // The current download failed; `refusal`: this machine would not let it create, write or finish its file
    // (None when it failed otherwise). Such a download is not tried again by itself (every attempt would meet
    // the same refusal at once): only the user, having mended what stood in the way, starts it again.
    void downloadFailed(const Platform::WriteRefusal &why) { refusal = why; }
    // Why the download stands stopped since its last start, when its file was refused; None otherwise.
    const Platform::WriteRefusal &writeRefusal() const { return refusal; }

    // One network check's result. The third failure in a row, and only that one, is to be reported.
    CheckOutcome networkCheckResult(bool reachable);

    // "Retry": the failure counts start over, three re-downloads are granted again, and the ground covered
    // starts over from nothing (the user has asked for another try: every byte from now on counts again).
    void resetRetries();

    int md5Retries = kMd5Retries;
    int networkCheckFailures = 0;

private:
    enum class Phase { Idle, Running, Verifying, Verified, DigestFailed };
    // The ground a download of the package has covered since it was last started afresh.
    struct Ground {
        qint64 furthest = 0;     // the most bytes any report has shown
        qint64 reach = 0;        // the most bytes the latest attempt that reported has shown
        qint64 countsFrom = 0;   // the current attempt's bytes beyond this point are headway
        qint64 floor = 0;        // 0, or the furthest point when an uncredited start-over began
        qint64 creditedAt = 0;   // the furthest point when the last credited start-over began
        bool attemptReported = true; // false from an attempt's start to its first report
    };
    void startAfresh() { ground = Ground(); }

    Phase phase = Phase::Idle;
    Ground ground;
    qint64 headway = 0;     // every byte counted as headway so far
    qint64 periodFrom = 0;  // the headway when the current watchdog period began
    Platform::WriteRefusal refusal;
    qint64 periodNeeds = 1; // the headway the current period needs
};
