#pragma once

#include <QApplication>
#include <QString>

class QLocalServer;

// The application object, which also makes sure only one installer of a given file name runs.
// While constructed it tries the local channel named after the executable's file name: when an
// earlier instance answers, it hands over its last argument and `isRunning` is true; otherwise it
// becomes the server for that name.
class singleApplication : public QApplication
{
    Q_OBJECT
public:
    singleApplication(int &argc, char **argv);
    ~singleApplication() override;

    bool isRunning() const { return running; }

    // The channel's full path for an executable file name: `name` in the user's runtime folder. Empty when
    // the user has no private runtime folder.
    static QString singleInstanceChannel(const QString &name);

private slots:
    void newLocalConnection();

private:
    bool running = false;
    QLocalServer *localServer = nullptr;
    QString serverName;
};
