#include "singleapplication.h"

#include "platform/folders.h"

#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTextStream>

singleApplication::singleApplication(int &argc, char **argv)
    : QApplication(argc, argv)
    , serverName(QFileInfo(QCoreApplication::applicationFilePath()).fileName())
{
    // The window class on X11 is the application name, which Qt takes from argv[0]: a start through a
    // link would name its windows after the link, and a later start by another name would not find them.
    // Every start of this file names them after the file, as it names the channel.
    QCoreApplication::setApplicationName(serverName);

    // The channel lives in the user's runtime folder, which nobody else may enter: a bare name would put
    // it in the shared temporary folder, where another user listening first would silence every start and
    // receive its last argument. Without such a folder this instance runs alone, unreachable.
    const QString channel = singleInstanceChannel(serverName);
    if (channel.isEmpty())
        return;

    QLocalSocket socket;
    socket.connectToServer(channel, QIODevice::ReadWrite);
    if (socket.waitForConnected(500)) {
        running = true;
        QTextStream stream(&socket);
        const QStringList arguments = QCoreApplication::arguments();
        stream << (arguments.size() < 2 ? QString() : arguments.last());
        stream.flush();
        socket.waitForBytesWritten(30000);
        return;
    }

    localServer = new QLocalServer(this);
    localServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(localServer, &QLocalServer::newConnection, this, &singleApplication::newLocalConnection);
    if (!localServer->listen(channel)
        && localServer->serverError() == QAbstractSocket::AddressInUseError) {
        // A server of a crashed instance left its name behind.
        QLocalServer::removeServer(channel);
        localServer->listen(channel);
    }
}

QString singleApplication::singleInstanceChannel(const QString &name)
{
    const QString folder = Platform::runtimeFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + name;
}

singleApplication::~singleApplication() = default;

void singleApplication::newLocalConnection()
{
    QLocalSocket *socket = localServer->nextPendingConnection();
    if (!socket)
        return;
    // The channel only tells that another start happened; what it says is not used.
    socket->waitForReadyRead(1000);
    delete socket;
}
