// Renders the installer's windows to PNG files for a person to look at:
//   render_windows <output-prefix>
// The interface language is the system's (LANG / LC_ALL), as at a real start. Writes, each window drawn
// over a grey desktop so that the card and its shadow show:
//   <prefix>-home-closed.png, <prefix>-home-open.png           the home window, settings closed and open
//   <prefix>-home-busy.png                                      with the spinner on the "Install" button
//   <prefix>-language-list.png                                  the open language list (its popup window)
//   <prefix>-downloading.png, <prefix>-installing.png          the downloading window's progress line
//   <prefix>-failed.png                                         its failure line
//   <prefix>-completed.png                                      the completed window
// and, for each, <prefix>-screen-<name>.png: the whole screen as the X server shows it, over a plain
// backdrop window, so that what the desktop does with the translucent margins (shadow with a
// compositing manager, nothing without) and where popups open is seen as users see it.
#include "core/appconfig.h"
#include "core/downloadconfig.h"
#include "core/eventrecord.h"
#include "ui/downloadedpage.h"
#include "ui/downloadingpage.h"
#include "ui/fontloader.h"
#include "ui/homepage.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

// Lets the window system map and paint the window.
static void settle()
{
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
}

static QString prefix;

static void save(QWidget *window, const QString &name)
{
    settle();
    QGuiApplication::primaryScreen()->grabWindow(0).save(prefix + QStringLiteral("-screen-") + name);
    const QString path = prefix + QLatin1Char('-') + name;
    const QPixmap shot = window->grab();
    QImage canvas(shot.size() + QSize(40, 40), QImage::Format_RGB32);
    canvas.fill(QColor(120, 120, 120));
    QPainter painter(&canvas);
    painter.drawPixmap(20, 20, shot);
    painter.end();
    canvas.save(path);
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    prefix = QString::fromLocal8Bit(argv[1]);

    AppConfig::instance()->load();
    // Keep the install events this run records (the settings press) on this machine.
    DownloadConfig localSink;
    localSink.logApiUrl = QStringLiteral("https://127.0.0.1:9/common/addInstallLogs");
    EventRecord::instance()->setDownloadConfig(localSink);
    // Nor does the configuration request leave it; the message box about the failed request is closed at
    // once, so that it neither blocks the run nor shows in the pictures.
    AppConfig::instance()->download_config = QStringLiteral("https://127.0.0.1:9/cliconf/kestrowanslim");
    QTimer boxCloser;
    QObject::connect(&boxCloser, &QTimer::timeout, [] {
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
    });
    boxCloser.start(10);

    setApplicationFonts();

    // A plain desktop under the windows (mapped first, so it stays below them without a window manager).
    QWidget desktop;
    desktop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    desktop.setStyleSheet(QStringLiteral("background: rgb(70, 110, 150);"));
    desktop.show();

    // The home window loads the translation that the other two windows then use.
    HomePage home;
    home.show();
    save(&home, QStringLiteral("home-closed.png"));

    // The spinner is the button's only label child; shown as the install start shows it.
    auto *install = home.findChild<QPushButton *>(QStringLiteral("install_btn"));
    const QList<QLabel *> spinner = install->findChildren<QLabel *>();
    for (QLabel *label : spinner)
        label->show();
    save(&home, QStringLiteral("home-busy.png"));
    for (QLabel *label : spinner)
        label->hide();

    QWidget *row = home.findChild<QWidget *>(QStringLiteral("label_7"));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(row, &release);
    save(&home, QStringLiteral("home-open.png"));

    auto *languages = home.findChild<QComboBox *>(QStringLiteral("language_box"));
    languages->showPopup();
    save(languages->view()->window(), QStringLiteral("language-list.png"));
    languages->hidePopup();
    home.hide();

    DownloadingPage downloading;
    downloading.show();
    downloading.setDownloadPercent(45);
    save(&downloading, QStringLiteral("downloading.png"));
    downloading.setInstallPercent(100);
    save(&downloading, QStringLiteral("installing.png"));
    downloading.showPage(1);
    save(&downloading, QStringLiteral("failed.png"));
    downloading.hide();

    DownloadedPage completed;
    completed.show();
    save(&completed, QStringLiteral("completed.png"));
    completed.hide();
    return 0;
}
