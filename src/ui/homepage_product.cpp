// HomePage: what is already on the machine, the running product and the install folder.

#include "homepage.h"

#include "buildsettings.h"
#include "core/appconfig.h"
#include "core/eventrecord.h"
#include "core/installpaths.h"
#include "platform/folders.h"
#include "platform/processes.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// Width handed to setInstallPathText when the install folder comes from the product's registered
// path; the next constant is for the default or a chosen folder.
constexpr int kRegisteredPathWidth = 200;
constexpr int kOtherPathWidth = 240;

} // namespace

// Does nothing when no product name is set or its executable is not in the process listing;
// otherwise the user either closes the product or quits the installer.
void HomePage::checkRunningProduct()
{
    if (config.appName.isEmpty())
        return;
    const QString executable = config.appName + QStringLiteral(".exe");
    if (!isProcessRunning(executable))
        return;

    QMessageBox box(QMessageBox::Information, tr("Information"),
                    tr("%1 is currently running.\nClose it now to proceed with the installation?")
                        .arg(AppConfig::instance()->app_name),
                    QMessageBox::Ok | QMessageBox::Cancel);
    // Any answer but Ok ends the whole application, not just this prompt.
    if (box.exec() != QMessageBox::Ok) {
        QCoreApplication::quit();
        return;
    }
    // Exactly the product's image name, never a pattern; the kill is immediate, so it always finishes.
    Platform::killProcessesNamed(executable);
    ui.install_btn->setEnabled(true);
    qDebug() << "Kill command executed successfully.";
}

// The name is matched against the listing with case ignored, since image names on Windows are
// case-insensitive.
bool HomePage::isProcessRunning(const QString &executableName)
{
    return Platform::processListing().contains(executableName, Qt::CaseInsensitive);
}

// Prefers the folder of the product's registered executable, trimmed by trimRegisteredSuffix; an
// empty registration or empty folder falls back to the Program Files folder.
void HomePage::absoluteFile()
{
    const QString registered = queryAppPath(AppConfig::instance()->app_name + QStringLiteral(".exe"));
    qDebug().noquote() << "[absoluteFile]:" << registered;
    if (!registered.isEmpty()) {
        const QString folder = QDir::fromNativeSeparators(QFileInfo(registered).absolutePath());
        if (!folder.isEmpty()) {
            config.installDir = trimRegisteredSuffix(folder, QString::fromLatin1(BuildSettings::productKey));
            setInstallPathText(config.installDir, kRegisteredPathWidth);
            return;
        }
    }
    config.installDir = Platform::programFilesFolder();
    setInstallPathText(config.installDir, kOtherPathWidth);
}

QString HomePage::queryAppPath(const QString &executableName)
{
    return Platform::registeredAppPath(executableName);
}

void HomePage::onChangePathBtnClick()
{
    EventRecord::instance()->addEvent(QStringLiteral("install_settings_location"), QString());
    const QString folder = QFileDialog::getExistingDirectory(
        nullptr, QStringLiteral("setup dir"), config.installDir,
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // A cancelled dialog returns an empty string, which leaves the current install folder as it
    // was.
    if (folder.isEmpty())
        return;
    config.installDir = folder;
    setInstallPathText(config.installDir, kOtherPathWidth);
}

QString HomePage::localAppDataPath()
{
    return Platform::localAppDataFolder();
}

void HomePage::showInformation(const QString &message)
{
    // Modal and parented to this page: exec blocks until the user clicks Ok.
    QMessageBox box(QMessageBox::Information, tr("Information"), message, QMessageBox::Ok, this);
    box.exec();
}
