#pragma once

#include "core/downloadconfig.h"
#include "core/downloadsupervisor.h"
#include "platform/processes.h"
#include "ui/basewidget.h"
#include "ui_home_page.h"

#include <QMap>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>
#include <mutex>

class QLabel;
class QPushButton;
class QTimer;
class QTranslator;
class Aria2Client;
class DownloadedPage;
class DownloadingPage;

namespace Platform {
class FileLock;
class HeldFile;
}

namespace Wirelet {
class HttpClient;
class HttpResponse;
}

// The installer's first window and the owner of the whole install flow: the product logo and name, the
// "Install" button, the privacy and licence links, and the collapsible installation settings (language and
// install folder). It also keeps the notification-area icon and the interface language of every window.
class HomePage : public BaseWidget
{
    Q_OBJECT

public:
    explicit HomePage(QWidget *parent = nullptr);
    ~HomePage() override;

    // The download watchdog's delay in milliseconds, taken as given (0 and negative values included).
    void setDownloadDuration(int milliseconds);

public slots:
    void onChangePathBtnClick();
    void onChangeLanguage(int index);
    void onQuit();
    void onTrayActivated(QSystemTrayIcon::ActivationReason reason);
    void onPrivacyClicked();
    void onEulaClicked();
    void onStartExe();
    void onHide();
    void onInstallClicked();
    void onDownloadHead(QMap<QString, QString> map);
    void onDownloadProgress(qint64 recv, qint64 total);
    void onDownloadSuccess(QString fileName);
    void onDownloadFailed(QString fileName);
    void onAriar2State(QString msg);
    void onDownloadCompletePkg();
    void onRetry();
    void onRetryDownload();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void initUi();
    void showSettings(bool open);

    // Shows `path` in the install-folder box, cut at the right with an ellipsis to at most `width` pixels.
    void setInstallPathText(const QString &path, int width);

    // The spinner on the "Install" button. It turns 10 degrees every 50 ms and, shown again, goes on
    // from where it stopped.
    void showLoading();
    void hideLoading();
    void rotateLoading(int angle);
    void placeLoading();

    void initLanguage();
    void loadLanguage(const QString &code);
    void initTrayIcon();
    void showCurrentPage();
    // Opens a web page (http or https) in the default browser; any other address, empty or malformed
    // ones included, is logged and not opened.
    void openInBrowser(const QString &address);

    // Download configuration (homepage_config.cpp). `startUp` is the first work once the event loop runs.
    void startUp();
    void getDownloadConfig();
    QString decryptConfigData(const QString &replyText);
    // False when the folder neither existed nor could be made ("[mkpath failed]:" is logged then).
    bool ensureDir(const QString &path);
    // Makes and checks the download folder; a folder that cannot be made or is not this user's alone is
    // refused with a message.
    bool ensureDownloadDir();
    // Tells the user that the download folder's file system cannot run programs (and no other folder's can).
    void refuseNoexecFolder(const QString &path);
    // Tells the user that a folder or file is not theirs alone and has not been used.
    void refuseUnsafePath(const QString &path);
    // Tells the user that a folder could not be made, naming it.
    void showFolderNotMade(const QString &path);

    // What is already on the machine: the running product and the install folder (homepage_product.cpp).
    void checkRunningProduct();
    bool isProcessRunning(const QString &executableName);
    void absoluteFile();
    QString queryAppPath(const QString &executableName);
    QString localAppDataPath();
    void showInformation(const QString &message);

    // The install start (homepage_install.cpp).
    qint64 availableSpace(const QString &folder);
    // Tells the user that the disk has not enough room for the package.
    void showNotEnoughSpace();
    // Takes the product's install lock for the rest of this window's life, or says that another window
    // installs the product now. False when the install must not go on.
    bool holdInstallLock();
    // Whether another window (the installer saved under a second name) holds the install lock now, that is
    // installs the product at this moment.
    bool installUnderWayElsewhere() const;
    // Whether the package is complete; when it is, it is held open as the verified package.
    bool isDownloadComplete(const QString &filePath, qint64 expectedSize);
    QString fileMd5(const Platform::HeldFile &package);

    // The installer run and completion (homepage_setup.cpp).
    // Runs the verified package (see verifiedPackage), nothing else.
    void startSetup();
    // Runs the verified package's installer (again, after a failed run) and watches for its marker.
    void runPackage();
    // Retry after the system refused to make the package runnable: the package on disk, checked anew, runs
    // again; a wrong file in its place is downloaded again.
    void runRefusedPackageAgain();
    // What the installer-run thread needs, copied before it starts: it reads nothing of the window.
    struct InstallerJob {
        QString appName;
        std::shared_ptr<Platform::HeldFile> package;
        QString productDir;
        QString languageName;
    };
    // `refusal`, when given, tells why the package file could not be made ready to run, when the system
    // refused that (a file system gone read-only, a failing disk).
    static Platform::ProgramRun runInstaller(const InstallerJob &job, Platform::WriteRefusal *refusal = nullptr);
    // How the run ended, handed from the installer-run thread to the window.
    struct InstallerOutcome {
        std::mutex mutex;
        Platform::ProgramRun run;
        Platform::WriteRefusal refusal;
    };
    // Back on the GUI thread: how the installer's run ended.
    void onInstallerEnded(const Platform::ProgramRun &run, const Platform::WriteRefusal &refusal);
    void showInstallFailure(const QString &remark);
    void onInstallProgressTick();
    void startMarkerPoll();
    void onMarkerPollTick();
    void switchPage(int page);
    void autoStartExe();

    // Download supervision (homepage_download.cpp).
    void beginDownload();
    // The plain path's download, from what is on disk.
    void startPlainDownload();
    // The engine has let go of a download it was removing: a plain download waiting for that starts.
    void onEngineLetGo();
    // Turns one progress report into the percentage and, for the report that finishes the download, the
    // package check; `pathComplete` is the download path's own word that it has finished, `inHand` the bytes
    // it holds (the engine counts `received` by whole pieces only).
    void superviseProgress(qint64 received, qint64 total, bool pathComplete, qint64 inHand);
    void verifyPackage();
    // The package file, opened and held, when its digest is the configured one; null otherwise. A package
    // held before is let go of first.
    std::shared_ptr<Platform::HeldFile> openCheckedPackage();
    // Stops a download that has gone past the package's length and takes it as a wrong package.
    void discardOverrun();
    // A wrong package: downloaded afresh while re-downloads are left, else the failure view.
    void onDigestMismatch();
    // The one road of a failed download, on either path; `refusal`: this machine would not let it create,
    // write or finish its file (None when it failed otherwise).
    void failDownload(const QString &why, const Platform::WriteRefusal &refusal);
    // Tells the user why the package file could not be written: no room, or the folder (named) that cannot be
    // written or where the system refused the file, with the system's own reason.
    void showWriteRefusal(const Platform::WriteRefusal &refusal);
    // Tells the user that the verified package could not be made runnable in its folder, and why.
    void showRunRefusal(const Platform::WriteRefusal &refusal);
    // The download has failed for the user to see: install_fail and the failure view.
    void showDownloadFailure();
    void startDownloadWatchdog();
    void onDownloadWatchdog();
    void startNetworkCheck();
    void stopNetworkCheck();
    void onNetworkCheckTick();
    bool checkIsNetwork();

    Ui::home_pageClass ui;
    QPushButton *minButton = nullptr;
    QPushButton *closeButton = nullptr;
    QMap<int, QString> languageCodes;
    QMap<int, QString> localeLanguageCodes;
    QTranslator *translator = nullptr;
    QTranslator *qtTranslator = nullptr;
    QSystemTrayIcon *trayIcon = nullptr;
    DownloadConfig config;
    Wirelet::HttpClient *httpClient = nullptr;
    QPointer<Wirelet::HttpResponse> httpResponse;
    QLabel *loadingLabel = nullptr;
    QTimer *loadingTimer = nullptr;
    int loadingAngle = 0;
    QPixmap loadingPixmap;
    QTimer *networkCheckTimer = nullptr;
    QTimer *markerTimer = nullptr;
    QTimer *installProgressTimer = nullptr;
    DownloadingPage *downloadingPage = nullptr;
    DownloadedPage *downloadedPage = nullptr;
    Aria2Client *aria2Client = nullptr;
    // A plain download waits for the engine to let go of the package file (see beginDownload).
    bool plainWaitsForEngine = false;
    quint32 startTime = 0;
    QString languageName = QStringLiteral("English");
    QString localAppDataDir;
    bool downloadTimedOut = false;
    // Fires when the download has made too little headway for downloadDuration; enough of it restarts it.
    QTimer *downloadWatchdog = nullptr;
    bool setupStarted = false;
    // The install folder has been given the product's own folder (once per run, however often it runs).
    bool productDirChosen = false;
    bool exeStarted = false;
    int downloadDuration = 180000;
    DownloadSupervisor supervisor; // md5Retries, networkCheckFailures and the at-most-once verification
    bool settingsExpanded = false;
    // Whether no configuration attempt has failed yet: the failure message shows once per window.
    bool firstConfigError = true;
    // The simulated install percentage.
    int installProgress = 0;
    // How long a package that ended with an error has to write its marker before the run counts as failed.
    int markerGraceMs = 30000;
    // The configuration exchange's limit, from the request to the reply's last byte.
    int configTimeoutMs = 30000;
    // How long after a failed configuration request (after its message box closed) the next one is made.
    int configRetryMs = 2000;
    // The interval of the network checks after a failed download.
    int networkCheckIntervalMs = 1000;
    // Each of the 42 sleeps of the pause between the marker and the completed window (2.1 s in all).
    int completionSleepMs = 50;
    // How long after the product's start the application quits.
    int quitDelayMs = 2000;
    // The failure view shows a failed installer run: its Retry runs the package again.
    bool installFailed = false;
    // The failed install's package file was refused by the system (it could not be made executable): the
    // file held may stay refused, so Retry takes the package afresh from its path and checks it again.
    bool packageRefused = false;
    // Which run of the package a late outcome or grace timer belongs to.
    int installerRound = 0;
    // The package whose digest matched, held open since it was hashed: the installer run starts this very
    // file, whatever is put at its path or in the folders above it meanwhile. Null until a package passes.
    std::shared_ptr<Platform::HeldFile> verifiedPackage;
    // One install of a product per user at a time: held from Install on, so that a second window started
    // under another file name neither downloads over this one's package nor takes its marker.
    std::unique_ptr<Platform::FileLock> installLock;

    friend class tst_HomePage;
    friend class tst_Languages;
    friend class tst_Tray;
    friend class tst_DownloadConfig;
    friend class tst_ConfigRetry;
    friend class tst_RunningProduct;
    friend class tst_InstallFolder;
    friend class tst_InstallStart;
    friend class tst_InstallRun;
    friend class tst_EmptyDiskInstall;
};
