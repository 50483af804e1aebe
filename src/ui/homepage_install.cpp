// HomePage: the install start, from the click on "Install" to the download or the installer run.

#include "homepage.h"

#include "core/appconfig.h"
#include "core/diskspace.h"
#include "core/downloadfolder.h"
#include "core/eventrecord.h"
#include "core/filedigest.h"
#include "core/installpaths.h"
#include "core/packageprobe.h"
#include "platform/filelock.h"
#include "ui/downloadingpage.h"

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int kProbeTimeoutMs = 5000;
constexpr int kKickDelayMs = 3000;

quint32 secondsNow()
{
    return quint32(QDateTime::currentSecsSinceEpoch());
}

} // namespace

void HomePage::onInstallClicked()
{
    qDebug() << "[setup]: clicked onInstallClicked";
    EventRecord::instance()->addEvent(QStringLiteral("install_click_install"), QString());
    if (!isInstallable(config)) {
        showInformation(tr("To obtain installation information, please check whether your network is normal."));
        return;
    }
    ui.install_btn->setEnabled(false);
    showLoading();

    // Storage that signs the whole query refuses the cache-buster; the download asks for the URL as configured.
    const PackageProbe probe =
        PackageProbe::ask(probeUrl(config.downloadUrl), kProbeTimeoutMs, packageUrl(config.downloadUrl));
    switch (probe.outcome) {
    case PackageProbe::Outcome::TimedOut:
        qDebug() << "[setup]: onInstallClicked timeout";
        break;
    case PackageProbe::Outcome::Answered:
        config.expectedSize = probe.size;
        qDebug() << "[setup]: onInstallClicked size:" << config.expectedSize;
        break;
    case PackageProbe::Outcome::Failed:
        qDebug().noquote() << "[setup]: onInstallClicked qnetwork_reply error:" << probe.error;
        break;
    }
    const bool probed = probe.outcome == PackageProbe::Outcome::Answered;

    if (!probed) {
        showInformation(tr("Please check whether the network is available first, then click the install button again."));
        hideLoading();
        qDebug() << "[setup]:head fail goto return";
        ui.install_btn->setEnabled(true);
        return;
    }

    const auto refuseForSpace = [this] {
        showNotEnoughSpace();
        ui.install_btn->setEnabled(true);
        hideLoading();
    };

    startTime = secondsNow();
    if (!ensureDir(config.installDir)) {
        showFolderNotMade(config.installDir);
        ui.install_btn->setEnabled(true);
        hideLoading();
        return;
    }
    if (!hasRoomForPackage(availableSpace(config.installDir), config.expectedSize)) {
        refuseForSpace();
        return;
    }

    // Whatever is in the download folder is run as this user: it must be the user's alone before a package
    // in it is trusted or a download is written there.
    if (!ensureDownloadDir() || !holdInstallLock()) {
        ui.install_btn->setEnabled(true);
        hideLoading();
        return;
    }

    if (isDownloadComplete(config.filePath, config.expectedSize)) {
        qDebug() << "[setup]:file complete. goto setup package";
        switchPage(1);
        startSetup();
        return;
    }

    // The package is written to the download folder first, which may lie on a smaller volume than the
    // install folder (a small temporary file system): a download that cannot fit there would only fail
    // and start again, over and over. What a partial file already holds needs no more room.
    const qint64 stillToWrite = qMax<qint64>(0, config.expectedSize - QFileInfo(config.filePath).size());
    if (!hasRoomForPackage(availableSpace(config.downloadDir), stillToWrite)) {
        refuseForSpace();
        return;
    }

    switchPage(1);
    hideLoading();
    EventRecord::instance()->addEvent(QStringLiteral("install_start_download"), QString());
    startTime = secondsNow();
    startDownloadWatchdog();
    beginDownload();
    const QPointer<DownloadingPage> page = downloadingPage;
    QTimer::singleShot(kKickDelayMs, this, [page] {
        if (page && page->progressValue() == 0)
            page->setDownloadPercent(1);
    });
}

bool HomePage::holdInstallLock()
{
    if (installLock)
        return true;
    auto lock = std::make_unique<Platform::FileLock>(installLockPath(config.downloadDir));
    switch (lock->outcome()) {
    case Platform::FileLock::Outcome::Taken:
        installLock = std::move(lock);
        return true;
    case Platform::FileLock::Outcome::HeldElsewhere:
        qDebug().noquote() << "[setup]: an installation of" << config.appName
                           << "is already under way in another window; nothing is downloaded";
        showInformation(tr("An installation of %1 is already under way. Let it finish, then click the install "
                           "button again.")
                            .arg(AppConfig::instance()->app_name));
        return false;
    case Platform::FileLock::Outcome::Failed:
        break;
    }
    // The lock only keeps two windows apart; without it the install goes on as it would alone.
    qDebug().noquote() << "[setup]: no install lock:" << lock->error();
    return true;
}

bool HomePage::installUnderWayElsewhere() const
{
    const QString path = installLockPath(config.downloadDir);
    // Without the file nobody holds the lock, and asking must not make one.
    if (installLock || path.isEmpty() || !QFileInfo::exists(path))
        return false;
    return Platform::FileLock(path).outcome() == Platform::FileLock::Outcome::HeldElsewhere;
}

qint64 HomePage::availableSpace(const QString &folder)
{
    return ::availableSpace(folder);
}

void HomePage::showNotEnoughSpace()
{
    qDebug() << "[setup]:Not enough disk space. Continuing may cause the installation to fail or crash.";
    showInformation(tr("Not enough disk space. Continuing may cause the installation to fail or crash."));
}

bool HomePage::isDownloadComplete(const QString &filePath, qint64 expectedSize)
{
    verifiedPackage.reset();
    const std::shared_ptr<Platform::HeldFile> package =
        completePackage(filePath, expectedSize, config.md5, EventRecord::instance()->engineEnabled());
    verifiedPackage = package;
    return package != nullptr;
}

QString HomePage::fileMd5(const Platform::HeldFile &package)
{
    return ::fileMd5(package, EventRecord::instance()->engineEnabled());
}
