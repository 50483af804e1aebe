#include "core/downloadsupervisor.h"

#include <QtTest>

#include <cerrno>

#include <functional>

Q_DECLARE_METATYPE(DownloadSupervisor::EngineAction)

// The supervision decisions, driven as the home window drives them: one step per report, digest or check.
class tst_DownloadSupervisor : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void engineAction_data();
    void engineAction();
    void percent_data();
    void percent();
    void finishedOnce_data();
    void finishedOnce();
    void overrun_data();
    void overrun();
    void digests_data();
    void digests();
    void refusalUntilNextStart();
    void networkChecks_data();
    void networkChecks();
    void progress_data();
    void progress();
    void plainPath_data();
    void plainPath();
};

void tst_DownloadSupervisor::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("state");
    QTest::addColumn<qint64>("completed");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("downloadCompleted");
    QTest::addColumn<int>("refusal");
    QTest::addColumn<QString>("reason");

    QTest::newRow("engine report")
        << R"({"state":"active","completedLength":"1048576","totalLength":"4194304","speed":"1000","downloadCompletedLength":"1100000"})"
        << "active" << qint64(1048576) << qint64(4194304) << qint64(1100000) << 0 << QString();
    QTest::newRow("beyond 4 GiB") << R"({"state":"complete","completedLength":"5368709120","totalLength":"5368709120"})"
                                  << "complete" << qint64(5368709120LL) << qint64(5368709120LL) << qint64(0) << 0 << QString();
    QTest::newRow("pause answer") << R"({"state":"stop","completedLength":"","totalLength":"","speed":""})"
                                  << "stop" << qint64(0) << qint64(0) << qint64(0) << 0 << QString();
    QTest::newRow("members missing") << R"({"speed":"12"})" << "" << qint64(0) << qint64(0) << qint64(0) << 0 << QString();
    QTest::newRow("lengths not decimal") << R"({"state":"active","completedLength":"12ab","totalLength":"0x10"})"
                                         << "active" << qint64(0) << qint64(0) << qint64(0) << 0 << QString();
    QTest::newRow("lengths as numbers") << R"({"state":"active","completedLength":12,"totalLength":34})"
                                        << "active" << qint64(0) << qint64(0) << qint64(0) << 0 << QString();
    QTest::newRow("not JSON") << "garbage{" << "" << qint64(0) << qint64(0) << qint64(0) << 0 << QString();
    QTest::newRow("array") << R"(["active"])" << "" << qint64(0) << qint64(0) << qint64(0) << 0 << QString();
    // A failed download's report says what the engine said of the package file, as the engine client wrote it.
    QTest::newRow("failing disk")
        << R"({"state":"error","errorCode":"17","writeRefusal":"failed","writeRefusalReason":"Input/output error"})"
        << "error" << qint64(0) << qint64(0) << qint64(0) << int(Platform::WriteRefusal::Failed)
        << "Input/output error";
    QTest::newRow("no room") << R"({"state":"error","writeRefusal":"noRoom","writeRefusalReason":"Disk quota exceeded"})"
                             << "error" << qint64(0) << qint64(0) << qint64(0) << int(Platform::WriteRefusal::NoRoom)
                             << "Disk quota exceeded";
    QTest::newRow("a failure of the network") << R"({"state":"error","errorCode":"6","writeRefusal":""})" << "error"
                                              << qint64(0) << qint64(0) << qint64(0) << 0 << QString();
}

void tst_DownloadSupervisor::parse()
{
    QFETCH(QString, text);
    const EngineReport report = EngineReport::parse(text);
    QTEST(report.state, "state");
    QTEST(report.completedLength, "completed");
    QTEST(report.totalLength, "total");
    QTEST(report.downloadCompletedLength, "downloadCompleted");
    QTEST(int(report.writeRefusal.kind), "refusal");
    QTEST(report.writeRefusal.reason, "reason");
}

void tst_DownloadSupervisor::engineAction_data()
{
    using A = DownloadSupervisor::EngineAction;
    QTest::addColumn<QString>("state");
    QTest::addColumn<A>("action");

    QTest::newRow("stop") << "stop" << A::Ignore;
    QTest::newRow("error") << "error" << A::Fail;
    QTest::newRow("active") << "active" << A::Progress;
    QTest::newRow("paused") << "paused" << A::Progress;
    QTest::newRow("waiting") << "waiting" << A::Progress;
    QTest::newRow("complete") << "complete" << A::Progress;
    QTest::newRow("removed") << "removed" << A::Progress;
    QTest::newRow("empty") << "" << A::Progress;
}

void tst_DownloadSupervisor::engineAction()
{
    QFETCH(QString, state);
    QTEST(DownloadSupervisor::engineAction(state), "action");
}

// What the bar shows for reports beyond the total or of lengths that make no sense is checked on the
// real downloading window (tst_homepage); here the arithmetic of the percentages that can be shown.
void tst_DownloadSupervisor::percent_data()
{
    QTest::addColumn<qint64>("received");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<int>("value"); // the caller's value afterwards; it held 7 before

    QTest::newRow("total unknown: value left alone") << qint64(500) << qint64(0) << false << 7;
    QTest::newRow("nothing yet") << qint64(0) << qint64(1000) << true << 0;
    QTest::newRow("a third truncates") << qint64(1) << qint64(3) << true << 33;
    QTest::newRow("just short of all") << qint64(999) << qint64(1000) << true << 99;
    QTest::newRow("all") << qint64(1000) << qint64(1000) << true << 100;
    QTest::newRow("large package") << qint64(3LL << 30) << qint64(4LL << 30) << true << 75;
}

void tst_DownloadSupervisor::percent()
{
    QFETCH(qint64, received);
    QFETCH(qint64, total);
    int value = 7;
    QTEST(DownloadSupervisor::percent(received, total, &value), "shown");
    QTEST(value, "value");
}

namespace {

// Plays `steps` on `supervisor`: "s" a download starts, "m" and "x" a digest that matches or not, and every
// other step a report of its number of received bytes ("c" when the path says it is complete), which
// `report` answers with the letter the row expects for it. The letters, in order.
QString playSteps(DownloadSupervisor &supervisor, const QString &steps,
                  const std::function<QChar(qint64 received, bool pathComplete)> &report)
{
    QString claims;
    for (const QString &step : steps.split(QLatin1Char(' '))) {
        const QChar kind = step.at(0);
        if (kind == QLatin1Char('s')) {
            supervisor.downloadStarted();
        } else if (kind == QLatin1Char('m') || kind == QLatin1Char('x')) {
            if (!supervisor.verifying())
                return QStringLiteral("a digest with nothing being verified at ") + step;
            if (kind == QLatin1Char('m'))
                supervisor.digestMatched();
            else
                supervisor.digestMismatched();
            if (supervisor.verifying())
                return QStringLiteral("still verifying after ") + step;
        } else {
            claims += report(step.mid(1).toLongLong(), kind == QLatin1Char('c'));
        }
    }
    return claims;
}

} // namespace

// Steps: "s" a download starts, "r<n>" a report of n received bytes, "c<n>" the same with the path saying
// it is complete, "m" the digest matches, "x" it does not. "claims" lists, per report, whether it was
// the one to verify (1) or not (0).
void tst_DownloadSupervisor::finishedOnce_data()
{
    QTest::addColumn<qint64>("expectedSize");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("claims");

    QTest::newRow("reports up to the size") << qint64(100) << "s r10 r50 r100" << "001";
    QTest::newRow("repeated full reports") << qint64(100) << "s r100 c100 r100" << "100";
    QTest::newRow("reports while verifying") << qint64(100) << "s r100 r100 c100 m r100" << "1000";
    QTest::newRow("after a match nothing more") << qint64(100) << "s c100 m c100" << "10";
    QTest::newRow("a re-download is verified again") << qint64(100) << "s r100 x s r40 r100 r100" << "1010";
    QTest::newRow("reports before any start") << qint64(100) << "r100 s r100" << "01";
    QTest::newRow("size over, not equal") << qint64(100) << "s r101 c101" << "00";
    QTest::newRow("no size: path completion") << qint64(0) << "s r0 r50 c50 c50" << "0010";
    QTest::newRow("no size: 0 bytes is not finished") << qint64(0) << "s r0 r0" << "00";
    // The engine's download ended short of the size the probe gave: it is over, and verified (as wrong).
    QTest::newRow("size known: path completion short of it") << qint64(100) << "s r40 c60 c60" << "010";
}

void tst_DownloadSupervisor::finishedOnce()
{
    QFETCH(qint64, expectedSize);
    QFETCH(QString, steps);
    DownloadSupervisor supervisor;
    bool verifyingWhenClaimed = true;
    const QString claims = playSteps(supervisor, steps, [&](qint64 received, bool pathComplete) {
        const bool claimed = supervisor.claimFinished(received, expectedSize, pathComplete);
        verifyingWhenClaimed = verifyingWhenClaimed && (!claimed || supervisor.verifying());
        return claimed ? QLatin1Char('1') : QLatin1Char('0');
    });
    QVERIFY(verifyingWhenClaimed);
    QTEST(claims, "claims");
}

// Each report is asked as the window asks it: first whether it went past the size, then whether it finishes
// the download. Per report: "o" past the size (stop, a wrong package), "f" finished (verify), "-" neither.
void tst_DownloadSupervisor::overrun_data()
{
    QTest::addColumn<qint64>("expectedSize");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("claims");

    QTest::newRow("jumps past the size") << qint64(100) << "s r10 r150 r300" << "-o-";
    QTest::newRow("one byte over") << qint64(100) << "s r99 r101" << "-o";
    QTest::newRow("exactly the size finishes") << qint64(100) << "s r100 r150" << "f-";
    QTest::newRow("after a match nothing more") << qint64(100) << "s r100 m r150" << "f-";
    QTest::newRow("a re-download is watched again") << qint64(100) << "s r150 x s r20 r150" << "o-o";
    QTest::newRow("reports before any start") << qint64(100) << "r150 s r150" << "-o";
    QTest::newRow("no size: nothing is too much") << qint64(0) << "s r500 c500" << "-f";
}

void tst_DownloadSupervisor::overrun()
{
    QFETCH(qint64, expectedSize);
    QFETCH(QString, steps);
    DownloadSupervisor supervisor;
    bool verifyingWhenStopped = true;
    const QString claims = playSteps(supervisor, steps, [&](qint64 received, bool pathComplete) {
        if (supervisor.claimOverrun(received, expectedSize)) {
            verifyingWhenStopped = verifyingWhenStopped && supervisor.verifying();
            return QLatin1Char('o');
        }
        return supervisor.claimFinished(received, expectedSize, pathComplete) ? QLatin1Char('f') : QLatin1Char('-');
    });
    QVERIFY(verifyingWhenStopped);
    QTEST(claims, "claims");
}

// A package that never matches: "x" a mismatch, "m" a match, "R" the retry link. Outcomes: S start the
// installer, D download again, F failure view.
void tst_DownloadSupervisor::digests_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("outcomes");
    QTest::addColumn<int>("retriesLeft");

    QTest::newRow("first match") << "m" << "S" << 3;
    QTest::newRow("never matches") << "xxxx" << "DDDF" << 0;
    QTest::newRow("matches on the last chance") << "xxxm" << "DDDS" << 0;
    QTest::newRow("retry grants three more") << "xxxxRxxxx" << "DDDFDDDF" << 0;
    QTest::newRow("retry after one mismatch refills") << "xRxm" << "DDS" << 2;
}

void tst_DownloadSupervisor::digests()
{
    using O = DownloadSupervisor::MismatchOutcome;
    QFETCH(QString, steps);
    DownloadSupervisor supervisor;
    QString outcomes;
    for (const QChar step : steps) {
        if (step == QLatin1Char('R')) {
            supervisor.resetRetries();
            continue;
        }
        supervisor.downloadStarted();
        QVERIFY(supervisor.claimFinished(10, 10, false));
        if (step == QLatin1Char('m')) {
            supervisor.digestMatched();
            outcomes += QLatin1Char('S');
            QVERIFY(!supervisor.digestFailed());
            continue;
        }
        const O outcome = supervisor.digestMismatched();
        outcomes += outcome == O::Redownload ? QLatin1Char('D') : QLatin1Char('F');
        QCOMPARE(supervisor.digestFailed(), outcome == O::ShowFailure);
    }
    QTEST(outcomes, "outcomes");
    QTEST(supervisor.md5Retries, "retriesLeft");
}

void tst_DownloadSupervisor::refusalUntilNextStart()
{
    // A refused file holds the download still until it is started again; once it is, the refusal is gone and
    // cannot outrank what that download meets later (a wrong package, which the retry downloads afresh).
    DownloadSupervisor supervisor;
    supervisor.downloadStarted();
    supervisor.downloadFailed(Platform::WriteRefusal::ofError(EIO));
    QCOMPARE(supervisor.writeRefusal().kind, Platform::WriteRefusal::Failed);
    supervisor.downloadStarted();
    QVERIFY(!supervisor.writeRefusal().refused());
    QVERIFY(supervisor.claimFinished(10, 10, false));
    QCOMPARE(supervisor.digestMismatched(), DownloadSupervisor::MismatchOutcome::Redownload);
    QVERIFY(!supervisor.writeRefusal().refused());
}

// "-" a failed check, "+" a check that reached the server, "R" the retry link. Outcomes: K keep checking,
// F report install_fail and show the failure view, B begin the download again.
void tst_DownloadSupervisor::networkChecks_data()
{
    QTest::addColumn<QString>("checks");
    QTest::addColumn<QString>("outcomes");

    QTest::newRow("first check succeeds") << "+" << "B";
    QTest::newRow("two failures") << "--+" << "KKB";
    QTest::newRow("third failure reported once") << "------" << "KKFKKK";
    QTest::newRow("fourth check succeeds") << "---+" << "KKFB";
    QTest::newRow("success resets the count") << "--+---" << "KKBKKF";
    QTest::newRow("retry resets the count") << "--R---" << "KKKKF";
}

void tst_DownloadSupervisor::networkChecks()
{
    using O = DownloadSupervisor::CheckOutcome;
    QFETCH(QString, checks);
    DownloadSupervisor supervisor;
    QString outcomes;
    for (const QChar check : checks) {
        if (check == QLatin1Char('R')) {
            supervisor.resetRetries();
            continue;
        }
        const O outcome = supervisor.networkCheckResult(check == QLatin1Char('+'));
        outcomes += outcome == O::Restart ? QLatin1Char('B') : outcome == O::ReportFailure ? QLatin1Char('F') : QLatin1Char('K');
    }
    QTEST(outcomes, "outcomes");
}

// "s" a download attempt starts, "r<n>" a report of n bytes in hand, "p<ms>" the watchdog starts a period of
// that many milliseconds, "d" a digest mismatch that downloads the package again, "R" Retry. "moved" lists,
// per report, whether it showed progress (1) or not (0).
void tst_DownloadSupervisor::progress_data()
{
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("moved");

    QTest::newRow("growing") << "s r10 r20 r30" << "111";
    QTest::newRow("nothing received yet") << "s r0 r0 r1" << "001";
    QTest::newRow("standing still") << "s r10 r10 r10" << "100";
    QTest::newRow("going back is no progress") << "s r50 r20 r40 r60" << "1001";
    // A body that always ends short, fetched again from byte 0 each time: the first start-over after headway
    // re-covers its ground, the next one gets no further than the first and is no progress, on either path.
    QTest::newRow("starting over again without getting further") << "s r50 s r10 r50 s r10 r50 r60" << "111001";
    QTest::newRow("engine: bytes in hand while starting over") << "s r50 s r0 r20 r50 s r0 r30 r50 r60" << "10110001";
    // The plain path after the engine gave up on a server without ranges: from byte 0, slower, for longer than
    // a period before it passes what the engine had.
    QTest::newRow("the first start-over after headway counts")
        << "s p1000 r4000000 s p1000 r600 r1200 r1600 r4000000 r4000600" << "111011";
    // Each start-over that follows one that got further than ever re-covers its ground again.
    QTest::newRow("starting over after getting further") << "s r100 s r50 r150 s r60 r100" << "11111";
    // The engine's count takes in pieces scattered over its connections; the plain path keeps only its whole
    // leading part and resumes from there, attempt after attempt: each resume brings its own new bytes.
    QTest::newRow("resumes after the other path count their own bytes") << "s r900 s r300 r600 s r650 r700 s r700"
                                                                         << "111110";
    // Started over, resumed, started over again below where the download got: no further than before.
    QTest::newRow("a resume after a start-over that was not credited")
        << "s r300 s r100 s r200 s r100 s r200 r300 r301" << "1110001";
    // A resume that gets no further than the last attempt brings nothing: its first report is where that one
    // stood, and a download that keeps coming back to that point stands still.
    QTest::newRow("a resume that brings nothing") << "s r100 s r100 s r100" << "100";
    QTest::newRow("a digest mismatch downloads afresh") << "s r50 d s r10 r20" << "111";
    QTest::newRow("Retry counts from nothing again") << "s r50 s r10 r50 s r10 R r20 r30" << "111011";
    // A period of one second needs 512 new bytes, one of 300 s 153600: a byte now and then is a standstill.
    QTest::newRow("a trickle is no headway") << "s p1000 r1 r2 r3 r100 r511" << "00000";
    QTest::newRow("the floor's worth over the period") << "s p1000 r1 r300 r512" << "001";
    QTest::newRow("headway begins a new period") << "s p1000 r600 r700 r1100 r1200" << "1001";
    QTest::newRow("a longer period needs more") << "s p300000 r100000 r153599 r153600" << "001";
    QTest::newRow("a re-covering start-over needs the floor too") << "s p1000 r1000 s p1000 r100 r400 r700" << "1001";
    QTest::newRow("only beyond the furthest point when starting over again")
        << "s p1000 r1000 s p1000 r0 r1000 s p1000 r0 r1000 r1400 r1600" << "1010001";
    QTest::newRow("Retry counts the period from nothing") << "s p1000 r1000 R p1000 r100 r600" << "101";
}

void tst_DownloadSupervisor::progress()
{
    QFETCH(QString, steps);
    DownloadSupervisor supervisor;
    QString moved;
    for (const QString &step : steps.split(QLatin1Char(' '))) {
        if (step == QLatin1String("s"))
            supervisor.downloadStarted();
        else if (step == QLatin1String("d"))
            supervisor.digestMismatched();
        else if (step == QLatin1String("R"))
            supervisor.resetRetries();
        else if (step.startsWith(QLatin1Char('p')))
            supervisor.periodStarted(step.mid(1).toInt());
        else
            moved += supervisor.progressed(step.mid(1).toLongLong()) ? QLatin1Char('1') : QLatin1Char('0');
    }
    QTEST(moved, "moved");
}

void tst_DownloadSupervisor::plainPath_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("fetchable");

    QTest::newRow("http") << "http://example.test/p.exe" << true;
    QTest::newRow("https") << "https://example.test/p.exe?Expires=1&Signature=abc" << true;
    QTest::newRow("scheme in capitals") << "HTTPS://example.test/p.exe" << true;
    QTest::newRow("ftp") << "ftp://example.test/p.exe" << false;
    QTest::newRow("unknown scheme") << "ftp2://127.0.0.1:21/p.exe" << false;
    QTest::newRow("no host") << "http://" << false;
    QTest::newRow("local file") << "file:///tmp/p.exe" << false;
    QTest::newRow("magnet") << "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567" << false;
    QTest::newRow("no scheme") << "example.test/p.exe" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_DownloadSupervisor::plainPath()
{
    QFETCH(QString, url);
    QTEST(DownloadSupervisor::plainPathCanFetch(url), "fetchable");
}

QTEST_APPLESS_MAIN(tst_DownloadSupervisor)
#include "tst_downloadsupervisor.moc"
