// HomePage: supervision of the package download, from its start to the verified package (or the failure
// view). The decisions live in DownloadSupervisor; this file carries them out on the windows, the engine
// client and the HTTP layer.

#include "ui/homepage.h"

#include "core/eventrecord.h"
#include "core/filedigest.h"
#include "core/installpaths.h"
#include "core/packageprobe.h"
#include "engine/aria2client.h"
#include "engine/enginepartial.h"
#include "http/httpclient.h"
#include "http/httprequest.h"
#include "http/httpresponse.h"
#include "platform/heldfile.h"
#include "ui/currentpage.h"
#include "ui/downloadingpage.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace {
constexpr int kNetworkCheckLimitMs = 30000;
constexpr int kResumeDelay = 1000;

// A reason put in the middle of a sentence of the installer's own: the engine ends its words with a full
// stop ("Download aborted."), which the sentence then carries twice.
QString asClause(QString reason)
{
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    return reason;
}
}

void HomePage::beginDownload()
{
    const bool engine = EventRecord::instance()->engineEnabled();
    if (!ensureDownloadDir()) {
        if (downloadingPage)
            downloadingPage->showPage(1);
        return;
    }
    stopNetworkCheck();
    supervisor.downloadStarted();

    // A plain download this one replaces ends here: it must neither read on nor report into this one
    // (its file is the same).
    if (httpResponse)
        httpResponse->stop();

    if (engine) {
        if (!aria2Client) {
            aria2Client = new Aria2Client(this);
            connect(aria2Client, &Aria2Client::sigDownloadState, this, &HomePage::onAriar2State);
            connect(aria2Client, &Aria2Client::sigRemovalDone, this, &HomePage::onEngineLetGo);
        }
        aria2Client->startDownload(config.downloadUrl, config.downloadDir, config.fileName, config.proxy);
        return;
    }

    // The engine may still write the package file of a download it is letting go of (one stopped past the
    // length, one whose start failed behind it): the plain download neither trims nor writes that file
    // before the engine has let go. However often the download is begun meanwhile, one start waits.
    if (aria2Client && aria2Client->removalUnderWay()) {
        if (!plainWaitsForEngine)
            qDebug().noquote() << "[setup]:the plain download waits for the download engine to let go of"
                               << config.filePath;
        plainWaitsForEngine = true;
        return;
    }
    startPlainDownload();
}

void HomePage::onEngineLetGo()
{
    if (!plainWaitsForEngine)
        return;
    plainWaitsForEngine = false;
    qDebug().noquote() << "[setup]:the download engine has let go of" << config.filePath;
    startPlainDownload();
}

void HomePage::startPlainDownload()
{
    // The plain download continues the file from its end: of a file the engine left, only the part its
    // control file records as whole may stay.
    const qint64 kept = EnginePartial::keepWholePrefix(config.filePath, config.expectedSize);
    if (kept >= 0)
        qDebug().noquote() << "[setup]:the download engine's part kept:" << kept << "bytes";
    if (httpClient)
        httpClient->deleteLater();
    httpClient = new Wirelet::HttpClient(this);
    Wirelet::HttpRequest request = httpClient->get(config.downloadUrl);
    request.download(config.filePath);
    request.downloadSettings.resumeEnabled = true;
    // The package is as long as the size probe said: a body that runs on past it is never written.
    request.downloadSettings.expectedBytes = config.expectedSize;
    request.bindSlot(Wirelet::DownloadFileProgress, this, "1onDownloadProgress(qint64, qint64)");
    request.bindSlot(Wirelet::DownloadFileFinished, this, "1onDownloadSuccess(QString)");
    request.bindSlot(Wirelet::DownloadFileError, this, "1onDownloadFailed(QString)");
    httpResponse = request.exec();
}

void HomePage::onAriar2State(QString msg)
{
    const EngineReport report = EngineReport::parse(msg);
    switch (DownloadSupervisor::engineAction(report.state)) {
    case DownloadSupervisor::EngineAction::Ignore:
        qDebug() << "onAriar2State:stop";
        break;
    case DownloadSupervisor::EngineAction::Fail:
        failDownload(QString(), report.writeRefusal);
        break;
    case DownloadSupervisor::EngineAction::Progress:
        // The file's count moves by whole pieces only: a slow download may move for a long time below one.
        superviseProgress(report.completedLength, report.totalLength, report.state == QLatin1String("complete"),
                          std::max(report.completedLength, report.downloadCompletedLength));
        break;
    }
}

void HomePage::onDownloadProgress(qint64 recv, qint64 total)
{
    superviseProgress(recv, total, false, recv);
}

void HomePage::onDownloadSuccess(QString fileName)
{
    // Completion is normally taken from the progress reports, which reach the probe's length. A download
    // that ends without reaching it is over all the same: without a length the finished file is the only
    // sign of its end, and a package shorter than the size probe said (replaced on the server since) is
    // verified, and found wrong, rather than waited for without end.
    if (!supervisor.claimFinished(0, config.expectedSize, true))
        return;
    if (config.expectedSize == 0)
        qDebug().noquote() << "[setup]:download finished without a known size:" << fileName;
    else
        qDebug().noquote() << "[setup]:download finished short of the package's" << config.expectedSize << "bytes:" << fileName;
    verifyPackage();
}

void HomePage::superviseProgress(qint64 received, qint64 total, bool pathComplete, qint64 inHand)
{
    // The watchdog measures a standstill, not the whole download: a large package on a slow line that
    // keeps moving is not late. A download that keeps starting over, or that gets a byte now and then, is
    // standing still.
    if (supervisor.progressed(inHand) && downloadWatchdog && downloadWatchdog->isActive())
        startDownloadWatchdog();
    if (downloadingPage) {
        int percent = 0;
        if (DownloadSupervisor::percent(received, total, &percent))
            downloadingPage->setDownloadPercent(percent);
        if (!downloadTimedOut)
            downloadingPage->showPage(0);
    }
    if (supervisor.claimOverrun(inHand, config.expectedSize))
        discardOverrun();
    else if (supervisor.claimFinished(received, config.expectedSize, pathComplete))
        verifyPackage();
    else if (received < total)
        config.downloadState = 1;
}

void HomePage::verifyPackage()
{
    config.downloadState = 3;
    if (downloadingPage)
        downloadingPage->showPage(0);
    // The package is opened once here and held: the file hashed is the file that runs. On the engine path
    // the hash lets events through: further reports only move the percentage.
    verifiedPackage = openCheckedPackage();
    if (verifiedPackage) {
        supervisor.digestMatched();
        switchPage(1);
        startSetup();
        return;
    }
    onDigestMismatch();
}

std::shared_ptr<Platform::HeldFile> HomePage::openCheckedPackage()
{
    verifiedPackage.reset();
    const std::shared_ptr<Platform::HeldFile> package = Platform::HeldFile::open(config.filePath);
    const QString digest = package ? fileMd5(*package) : QString();
    qDebug().noquote() << "[download file md5:]" << digest;
    return sameDigest(digest, config.md5) ? package : nullptr;
}

void HomePage::discardOverrun()
{
    // More bytes than the package's length are not the package, and a body that runs on would be written
    // to disk without end: the download stops here and its file counts as a wrong one.
    qDebug().noquote() << "[setup]:the download went past the package's" << config.expectedSize << "bytes";
    config.downloadState = 3;
    if (EventRecord::instance()->engineEnabled()) {
        // Ended for good, not paused: a paused download keeps its name in the engine, so the re-download
        // would be written under another name, and its status would go on reporting into the window.
        if (aria2Client)
            aria2Client->removeDownload();
    } else if (httpResponse) {
        httpResponse->stop();
    }
    onDigestMismatch();
}

void HomePage::onDigestMismatch()
{
    switch (supervisor.digestMismatched()) {
    case DownloadSupervisor::MismatchOutcome::Redownload:
        QFile::remove(config.filePath);
        beginDownload();
        break;
    case DownloadSupervisor::MismatchOutcome::ShowFailure:
        if (downloadingPage)
            downloadingPage->showPage(1);
        break;
    }
}

void HomePage::onDownloadFailed(QString fileName)
{
    // Only the plain download reports here; its response knows whether its file was refused.
    const Platform::WriteRefusal refusal = !EventRecord::instance()->engineEnabled() && httpResponse
                                               ? httpResponse->writeRefusal()
                                               : Platform::WriteRefusal();
    failDownload(fileName, refusal);
}

void HomePage::failDownload(const QString &why, const Platform::WriteRefusal &refusal)
{
    const bool engine = EventRecord::instance()->engineEnabled();
    config.downloadState = 2;
    // The failure is handled here once: the stopped download's own last words are not a second failure.
    if (!engine && httpResponse)
        httpResponse->stop();
    EventRecord::instance()->setEngineEnabled(false);
    supervisor.downloadFailed(refusal);
    if (refusal.refused()) {
        // No server can cure a file this machine will not let be created or written: every new attempt would
        // meet the same refusal at once, over and over. The download stays stopped, and what it wrote stays
        // for the resume, until the user has mended what stood in the way and asks again.
        qDebug().noquote() << "download failed: " + why;
        qDebug().noquote() << "[setup]:the download stopped: its file cannot be written in" << config.downloadDir
                           << "(" + Platform::WriteRefusal::kindName(refusal.kind) + ":" << refusal.reason + ")";
        stopNetworkCheck();
        showDownloadFailure();
        // After the report that brought the failure has been handled: the box waits for the user.
        QTimer::singleShot(0, this, [this, refusal] { showWriteRefusal(refusal); });
        return;
    }
    qDebug() << "[setup]:onDownloadFailed goto qt download";
    qDebug().noquote() << "download failed: " + why;
    if (!DownloadSupervisor::plainPathCanFetch(config.downloadUrl)) {
        // No server will ever answer the check for such an address: waiting would only hold the window
        // on its percentage until the watchdog.
        qDebug().noquote() << "[setup]:no download path takes" << config.downloadUrl;
        stopNetworkCheck();
        showDownloadFailure();
        return;
    }
    startNetworkCheck();
}

void HomePage::showWriteRefusal(const Platform::WriteRefusal &refusal)
{
    const QString folder = QDir::toNativeSeparators(config.downloadDir);
    switch (refusal.kind) {
    case Platform::WriteRefusal::None:
        return;
    case Platform::WriteRefusal::NoRoom:
        showNotEnoughSpace();
        return;
    case Platform::WriteRefusal::NotWritable:
        qDebug().noquote() << "[setup]:the download folder cannot be written:" << config.downloadDir;
        showInformation(tr("The download cannot be saved: the folder %1 cannot be written to. Make it writable, "
                           "then click Retry.")
                            .arg(folder));
        return;
    case Platform::WriteRefusal::Failed:
        qDebug().noquote() << "[setup]:the download cannot be saved in" << config.downloadDir << ":" << refusal.reason;
        showInformation(tr("The download cannot be saved in the folder %1: %2. Once that is mended, click Retry.")
                            .arg(folder, asClause(refusal.reason)));
        return;
    }
}

void HomePage::showRunRefusal(const Platform::WriteRefusal &refusal)
{
    // The package was saved and verified; it is making it runnable that the system refused.
    const QString folder = QDir::toNativeSeparators(config.downloadDir);
    qDebug().noquote() << "[setup]:the package cannot be made runnable in" << config.downloadDir << ":" << refusal.reason;
    if (refusal.kind == Platform::WriteRefusal::NotWritable)
        showInformation(tr("The downloaded package in the folder %1 cannot be made runnable: the folder cannot be "
                           "written to. Make it writable, then click Retry.")
                            .arg(folder));
    else
        showInformation(tr("The downloaded package in the folder %1 cannot be made runnable: %2. Once that is "
                           "mended, click Retry.")
                            .arg(folder, asClause(refusal.reason)));
}

void HomePage::showDownloadFailure()
{
    EventRecord::instance()->addEvent(QStringLiteral("install_fail"));
    if (downloadingPage)
        downloadingPage->showPage(1);
}

void HomePage::startNetworkCheck()
{
    stopNetworkCheck();
    networkCheckTimer = new QTimer(this);
    connect(networkCheckTimer, &QTimer::timeout, this, &HomePage::onNetworkCheckTick);
    networkCheckTimer->start(networkCheckIntervalMs);
}

void HomePage::stopNetworkCheck()
{
    if (!networkCheckTimer)
        return;
    networkCheckTimer->stop();
    networkCheckTimer->deleteLater();
    networkCheckTimer = nullptr;
}

void HomePage::onNetworkCheckTick()
{
    // The check waits in a nested loop; the timer rests meanwhile so that checks never overlap.
    QPointer<QTimer> timer = networkCheckTimer;
    if (!timer)
        return;
    timer->stop();
    const bool reachable = checkIsNetwork();
    if (!timer || timer != networkCheckTimer)
        return; // a download was started by other means during the wait: this check is over
    switch (supervisor.networkCheckResult(reachable)) {
    case DownloadSupervisor::CheckOutcome::Restart:
        stopNetworkCheck();
        beginDownload();
        return;
    case DownloadSupervisor::CheckOutcome::ReportFailure:
        showDownloadFailure();
        break;
    case DownloadSupervisor::CheckOutcome::KeepChecking:
        break;
    }
    timer->start(networkCheckIntervalMs);
}

bool HomePage::checkIsNetwork()
{
    // Asked as the size probe asks: the package's own address (https included), redirects followed, and a
    // ranged GET where HEAD is refused (signed-URL storage), so that a server the download can use counts
    // as reachable. It asks for the URL exactly as configured, with no cache-buster: the one a signature over
    // the whole query accepts. Bounded like a stalled transfer, so that one silent server cannot hold the checks.
    const PackageProbe probe = PackageProbe::ask(packageUrl(config.downloadUrl), kNetworkCheckLimitMs);
    const bool reachable = probe.outcome == PackageProbe::Outcome::Answered;
    if (!reachable)
        qDebug() << "[setup]:checkIsNetwork is false";
    return reachable;
}

void HomePage::startDownloadWatchdog()
{
    // One timer, restarted: progress reports come many times a second.
    if (!downloadWatchdog) {
        downloadWatchdog = new QTimer(this);
        downloadWatchdog->setSingleShot(true);
        connect(downloadWatchdog, &QTimer::timeout, this, &HomePage::onDownloadWatchdog);
    }
    downloadWatchdog->start(downloadDuration);
    supervisor.periodStarted(downloadDuration);
}

void HomePage::onDownloadWatchdog()
{
    // A download that has finished and is being verified is not late; nor is one whose installer runs.
    if (setupStarted || supervisor.verifying())
        return;
    if (downloadingPage && currentPage == downloadingPage && downloadingPage->currentPageIndex() != 1) {
        downloadingPage->showPage(1);
        downloadTimedOut = true;
    }
}

void HomePage::onRetry()
{
    // "Retry" is a link of the failure view: a second click that comes once the first has left that view
    // (while the package is checked again, its installer is started, or the download is begun) is the
    // same Retry, not another.
    if (downloadingPage && downloadingPage->currentPageIndex() != 1)
        return;
    const bool digestFailed = supervisor.digestFailed();
    supervisor.resetRetries();
    if (downloadingPage)
        downloadingPage->showPage(0);
    if (installFailed && packageRefused) {
        // What stood in the way is mended, says the user: the installer's run is tried again.
        packageRefused = false;
        installFailed = false;
        EventRecord::instance()->addEvent(QStringLiteral("install_retry"));
        runRefusedPackageAgain();
        return;
    }
    if (installFailed) {
        // The package is on disk and verified; it is its installer that failed: run it again.
        runPackage();
        EventRecord::instance()->addEvent(QStringLiteral("install_retry"));
        return;
    }
    // The progress view is back: a download that again makes no headway (a server that stalls for good, a
    // full disk) must bring the failure view back in time, not leave the user before a bar that never moves.
    startDownloadWatchdog();
    if (supervisor.writeRefusal().refused()) {
        // The user says the file can be written now (room made, the folder writable): the download starts
        // again (on the plain path, as after any failure), from what is on disk.
        downloadTimedOut = false;
        beginDownload();
    } else if (digestFailed) {
        // The file on disk is known to be wrong, whether or not the watchdog fired on the way: a resume
        // would only "finish" it again at once, so the retry downloads it afresh, on either path.
        downloadTimedOut = false;
        QFile::remove(config.filePath);
        beginDownload();
    } else if (downloadTimedOut) {
        downloadTimedOut = false;
        if (config.proxy && aria2Client)
            aria2Client->setProxy();
        onRetryDownload();
    } else if (!EventRecord::instance()->engineEnabled()) {
        beginDownload();
    }
    EventRecord::instance()->addEvent(QStringLiteral("install_retry"));
}

void HomePage::onRetryDownload()
{
    if (!EventRecord::instance()->engineEnabled() || !aria2Client)
        return;
    aria2Client->stopDownload(true);
    QPointer<Aria2Client> client = aria2Client;
    QTimer::singleShot(kResumeDelay, this, [client] {
        if (client)
            client->stopDownload(false);
    });
}

void HomePage::onDownloadCompletePkg()
{
    openInBrowser(config.completeUrl);
    EventRecord::instance()->addEvent(QStringLiteral("install_full_package"));
}

void HomePage::onDownloadHead(QMap<QString, QString> map)
{
    qDebug() << "[download head]:" << map;
}
