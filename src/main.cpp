#include "core/appconfig.h"
#include "core/certificatetrust.h"
#include "core/eventrecord.h"
#include "core/startupoptions.h"
#include "engine/enginestart.h"
#include "platform/filesizelimit.h"
#include "platform/openfilelimit.h"
#include "platformgui/windowlookup.h"
#include "ui/fontloader.h"
#include "ui/homepage.h"
#include "ui/singleapplication.h"

namespace {

int runInstaller(int argc, char *argv[])
{
    singleApplication app(argc, argv);

    AppConfig *config = AppConfig::instance();
    config->load();

    if (app.isRunning()) {
        // Bring the running installer's window forward. On X11 Qt names the window class after the
        // application name, which the application object sets to the executable's file name, whatever
        // link started either instance.
        const QString windowClass = QCoreApplication::applicationName();
        const Platform::WindowId window = Platform::findTopLevelWindow(windowClass, config->app_title_name);
        if (window) {
            if (Platform::isWindowMinimised(window))
                Platform::restoreWindow(window);
            else
                Platform::bringToForeground(window);
        }
        return -1;
    }

    const StartupOptions options = readStartupOptions(QCoreApplication::arguments());
    // The recorder (and with it the device fingerprint) is made here, before any window exists.
    EventRecord *record = EventRecord::instance();
    if (options.engineOff)
        record->setEngineEnabled(false);
    startEngine(options.engineLogPath);

    trustCertificateFileFromEnvironment();
    setApplicationFonts();

    // Declared after the application object, so it is destroyed first: its destructor stops the
    // event recorder while the application still exists.
    HomePage homePage;
    homePage.setDownloadDuration(options.watchdogDuration);
    homePage.show();

    const int result = app.exec();
    return result;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything opens a descriptor: the engine's port takes connections from any local program.
    Platform::raiseOpenFileLimit();
    // Before anything is written: a package that outgrows the user's file-size limit is a refused write,
    // told as one on either download path, not the end of the process.
    Platform::surviveFileSizeLimit();
    // The engine thread keeps running until the process ends, so the end comes only after every
    // object of the run is gone.
    return finishProcess(runInstaller(argc, argv));
}
