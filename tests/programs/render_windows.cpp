// Renders the home window to PNG files for a person to look at:
//   render_home <output-prefix>
// The interface language is the system's (LANG / LC_ALL), as at a real start. Writes <prefix>-closed.png and
// <prefix>-open.png, the window drawn over a grey desktop so that the card and its shadow show.
#include "core/appconfig.h"
#include "core/downloadconfig.h"
#include "core/eventrecord.h"
#include "core/fontloader.h"
#include "ui/homepage.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>

// Lets the window system map and paint the window.
static void settle()
{
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
}

static void save(QWidget *window, const QString &path)
{
    settle();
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
    const QString prefix = QString::fromLocal8Bit(argv[1]);

    AppConfig::instance()->load();
    // Keep the install events this run records (the settings press) on this machine.
    static DownloadConfig localSink;
    localSink.logApiUrl = QStringLiteral("https://127.0.0.1:9/common/addInstallLogs");
    EventRecord::instance()->setDownloadConfig(&localSink);

    setApplicationFonts();

    HomePage home;
    home.show();
    save(&home, prefix + QStringLiteral("-closed.png"));

    QWidget *row = home.findChild<QWidget *>(QStringLiteral("label_7"));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(row, &release);
    save(&home, prefix + QStringLiteral("-open.png"));
    return 0;
}
