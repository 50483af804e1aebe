// HomePage: running the package's installer, watching for its completion marker, and the product launch.

#include "homepage.h"

#include "core/downloadfolder.h"
#include "core/eventrecord.h"
#include "core/installpaths.h"
#include "platform/folders.h"
#include "platform/heldfile.h"
#include "platform/privatefolder.h"
#include "platform/processes.h"
#include "ui/cancelquestion.h"
#include "ui/currentpage.h"
#include "ui/downloadedpage.h"
#include "ui/downloadingpage.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <memory>
#include <mutex>

namespace {

constexpr int kInstallTickMs = 80;
constexpr int kMarkerPollMs = 500;
constexpr int kInstallerWaitMs = 30000;
constexpr int kAutoStartMs = 10000;

// Sleeps in small steps of `stepMs` while the window keeps handling its events.
void pause(int steps, int stepMs)
{
    for (int i = 0; i < steps; ++i) {
        QThread::msleep(stepMs);
        QCoreApplication::processEvents();
    }
}

} // namespace

void HomePage::startSetup()
{
    // The package runs as this user: only a file of the user's own, in a folder nobody else can change.
    const QString refused =
        verifiedPackage ? refusedPackagePath(config.downloadDir, config.filePath) : config.filePath;
    if (!refused.isEmpty()) {
        refuseUnsafePath(refused);
        if (downloadingPage)
            downloadingPage->showPage(1);
        return;
    }
    EventRecord::instance()->addEvent(QStringLiteral("install_start_setup"), QString());
    setupStarted = true;
    // Once per run: a package downloaded again after a failed run installs into the same product folder,
    // not into one named after the product inside it.
    if (!productDirChosen) {
        config.installDir = productInstallDir(config.installDir, config.appName);
        productDirChosen = true;
    }
    ensureDir(config.installDir);
    runPackage();
}

void HomePage::runRefusedPackageAgain()
{
    // The file held when it was refused was opened where the system refused it (a file system gone read-only
    // stays so for that open file): the package on disk is opened and checked anew, and run when it is still
    // the package. It was verified and its installer started once already, so this is that run again.
    verifiedPackage = openCheckedPackage();
    if (verifiedPackage) {
        runPackage();
        return;
    }
    // Something else lies in the package's place now: it is downloaded again, and that download is watched
    // like every other, its installer not started yet.
    setupStarted = false;
    downloadTimedOut = false;
    startDownloadWatchdog();
    onDigestMismatch();
}

void HomePage::runPackage()
{
    installFailed = false;
    const int round = ++installerRound;
    const InstallerJob job{config.appName, verifiedPackage, config.installDir, languageName};
    // The thread touches nothing but its copy of the job and this box for the outcome, which the window
    // reads once the thread has finished. A window gone by then is simply not told.
    const auto outcome = std::make_shared<InstallerOutcome>();
    // Never joined: it ends by itself, and an installer it started may outlive it.
    QThread *thread = QThread::create([job, outcome] {
        Platform::WriteRefusal refusal;
        const Platform::ProgramRun run = runInstaller(job, &refusal);
        std::lock_guard<std::mutex> lock(outcome->mutex);
        outcome->run = run;
        outcome->refusal = refusal;
    });
    connect(thread, &QThread::finished, this, [this, round, outcome] {
        Platform::ProgramRun run;
        Platform::WriteRefusal refusal;
        {
            std::lock_guard<std::mutex> lock(outcome->mutex);
            run = outcome->run;
            refusal = outcome->refusal;
        }
        if (round == installerRound)
            onInstallerEnded(run, refusal);
    });
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();

    installProgress = 0;
    if (downloadingPage)
        downloadingPage->setInstallPercent(0);
    if (!installProgressTimer) {
        installProgressTimer = new QTimer(this);
        connect(installProgressTimer, &QTimer::timeout, this, &HomePage::onInstallProgressTick);
    }
    installProgressTimer->start(kInstallTickMs);
    startMarkerPoll();
}

Platform::ProgramRun HomePage::runInstaller(const InstallerJob &job, Platform::WriteRefusal *refusal)
{
    Platform::killProcessesNamed(job.appName + QStringLiteral(".exe"));
    qDebug() << "Kill command executed successfully.";

    // The verified package is run through the descriptor it was hashed from, never by its path: a file
    // put at that path, or a folder put in place of one above it, is not what runs. A downloaded file
    // carries no execute permission of its own; it is given to the held file itself.
    Platform::ProgramRun refused;
    if (!job.package || !job.package->makeOwnerExecutable()) {
        // The system's refusal of the change (its file system gone read-only, a failing disk) is told to
        // the user as any refusal of the package file is.
        const Platform::WriteRefusal why =
            job.package ? Platform::WriteRefusal::ofError(errno) : Platform::WriteRefusal();
        if (refusal)
            *refusal = why;
        refused.error = QStringLiteral("the verified package cannot be made executable");
        if (why.refused())
            refused.error += QStringLiteral(": ") + why.reason;
        qDebug().noquote() << "[setup]:" << refused.error;
        return refused;
    }
    const Platform::InheritedDescriptor program(*job.package);
    if (!program.isValid()) {
        refused.error = QStringLiteral("the verified package cannot be handed to its installer run");
        qDebug().noquote() << "[setup]:" << refused.error;
        return refused;
    }
    qDebug().noquote() << "[setup]: running" << job.package->path() << "as" << program.path();
    Platform::ProgramRun run = Platform::runProgram(
        program.path(), installerArguments(job.productDir, job.languageName), kInstallerWaitMs, kInstallerWaitMs);
    if (run.state == Platform::ProgramRun::State::NotStarted) {
        // The bare "Permission denied" of a noexec file system, said for what it is.
        if (Platform::isMountedNoexec(QFileInfo(job.package->path()).path()))
            run.error += QStringLiteral(" (programs cannot run from its folder: its file system is mounted noexec)");
        qDebug().noquote() << "Failed to start program!" << run.error;
    }
    return run;
}

void HomePage::onInstallerEnded(const Platform::ProgramRun &run, const Platform::WriteRefusal &refusal)
{
    using State = Platform::ProgramRun::State;
    if (config.installFinished)
        return;
    if (run.state == State::NotStarted) {
        // A package that never ran writes no marker: one that appears now is another run's, not this one's.
        if (markerTimer)
            markerTimer->stop();
        showInstallFailure(run.error);
        packageRefused = refusal.refused();
        if (packageRefused)
            showRunRefusal(refusal);
        return;
    }
    // Still running, or ended well: the marker, not the process, tells that the installation is done (a
    // package may hand the work to a process of its own that writes the marker later).
    if (run.state == State::Running || (!run.crashed && run.exitCode == 0))
        return;
    const QString remark = run.crashed ? QStringLiteral("crashed") : QString::number(run.exitCode);
    qDebug().noquote() << "[setup]:installer ended with" << remark;
    const int round = installerRound;
    QTimer::singleShot(markerGraceMs, this, [this, round, remark] {
        if (round == installerRound && !config.installFinished)
            showInstallFailure(remark);
    });
}

void HomePage::showInstallFailure(const QString &remark)
{
    qDebug().noquote() << "[setup]:install failed:" << remark;
    installFailed = true;
    if (installProgressTimer)
        installProgressTimer->stop();
    EventRecord::instance()->addEvent(QStringLiteral("install_fail"), remark);
    if (downloadingPage)
        downloadingPage->showPage(1);
}

void HomePage::onInstallProgressTick()
{
    if (downloadingPage)
        downloadingPage->setInstallPercent(installProgress);
    if (installProgress >= 99)
        installProgressTimer->stop();
    else
        ++installProgress;
}

void HomePage::startMarkerPoll()
{
    if (markerTimer)
        markerTimer->deleteLater();
    markerTimer = new QTimer(this);
    connect(markerTimer, &QTimer::timeout, this, &HomePage::onMarkerPollTick);
    markerTimer->start(kMarkerPollMs);
}

void HomePage::onMarkerPollTick()
{
    if (!QFile::exists(config.markerPath))
        return;
    markerTimer->stop();
    QFile::remove(config.markerPath);
    if (config.installFinished)
        return;
    config.installFinished = true;
    installFailed = false;
    if (installProgressTimer)
        installProgressTimer->stop();

    pause(11, completionSleepMs);
    if (downloadingPage)
        downloadingPage->setInstallPercent(100);
    QCoreApplication::processEvents();
    pause(31, completionSleepMs);
    switchPage(2);
}

void HomePage::switchPage(int page)
{
    hide();
    if (downloadingPage)
        downloadingPage->hide();
    if (downloadedPage)
        downloadedPage->hide();

    if (page == 1) {
        if (!downloadingPage) {
            downloadingPage = new DownloadingPage();
            connect(downloadingPage, &DownloadingPage::sHide, this, &HomePage::onHide);
            connect(downloadingPage, &DownloadingPage::sDownloadCompletePkg, this, &HomePage::onDownloadCompletePkg);
            connect(downloadingPage, &DownloadingPage::sRetry, this, &HomePage::onRetry);
            connect(downloadingPage, &DownloadingPage::sRetryDownload, this, &HomePage::onRetryDownload);
        }
        downloadingPage->show();
        currentPage = downloadingPage;
    } else if (page == 2) {
        const quint32 elapsed = quint32(QDateTime::currentSecsSinceEpoch()) - startTime;
        EventRecord::instance()->addEvent(QStringLiteral("install_finish"), QString::number(elapsed));
        // A question still open (the close confirmation) ends as if Cancel had been pressed.
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *window : windows) {
            if (window->isModal() && window->isVisible())
                window->close();
        }
        if (!downloadedPage) {
            downloadedPage = new DownloadedPage();
            connect(downloadedPage, &DownloadedPage::sigStartExe, this, &HomePage::onStartExe);
        }
        downloadedPage->show();
        currentPage = downloadedPage;
        // A product that is not there is said at once rather than after the wait for the automatic start.
        if (!QFileInfo(productExecutable(config.installDir, config.appName)).isExecutable())
            onStartExe();
        else
            QTimer::singleShot(kAutoStartMs, this, &HomePage::autoStartExe);
    }
}

void HomePage::autoStartExe()
{
    onStartExe();
}

void HomePage::onStartExe()
{
    if (exeStarted)
        return;
    exeStarted = true;

    // The program itself, with no arguments and no shell, so nothing in the path is read as a command.
    const QString program = productExecutable(config.installDir, config.appName);
    if (Platform::startDetachedProgram(program, QStringList()) < 0) {
        // No thanks, no launch recorded and no quiet exit: the user is told and closes the window.
        qDebug().noquote() << "failed to start program!" << program;
        if (downloadedPage) {
            downloadedPage->showStartFailure(program);
            downloadedPage->show();
        }
        return;
    }
    openInBrowser(config.thanksPage);
    EventRecord::instance()->addEvent(QStringLiteral("install_launch"), QString());
    if (downloadedPage)
        downloadedPage->hide();
    QTimer::singleShot(quitDelayMs, qApp, &QCoreApplication::quit);
}

void HomePage::closeEvent(QCloseEvent *event)
{
    if (confirmCancelInstallation(this, "HomePage"))
        event->accept();
    else
        event->ignore();
}
