#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariant>

namespace Wirelet {

// Body kinds; the names double as the texts of the request dump.
enum BodyType {
    None = 0,
    Raw = 1,
    RawJson = 2,
    x_www_form_urlencoded = 3,
    FileMap = 4,
    MultiPart = 5,
    FormData = 6,
};

// Result types under which callbacks are bound; each stands for a group of response signals. Any int may
// be bound (one outside these is refused when the callbacks are connected), so the type holds every int.
enum HandleType : int {
    Finished = 0,
    Error = 1,
    DownloadProgress = 2,
    UploadProgress = 3,
    Timeout = 4,
    ReadyRead = 5,
    DownloadFileFinished = 6,
    DownloadFileError = 7,
    Encrypted = 8,
    MetaDataChanged = 9,
    PreSharedKeyAuthenticationRequired = 10,
    RedirectAllowed = 11,
    Redirected = 12,
    SslErrors = 13,
    Retried = 14,
    Repeated = 15,
    AuthenticationRequired = 16,
    AuthenticationRequireFailed = 17,
    Head = 18,
    DownloadFileProgress = 19,
    DownloadFileNameChanged = 20,
};

struct RequestBody
{
    BodyType type = None;
    QVariant data = QVariant(QByteArray());
};

struct DownloadSettings
{
    bool enabled = false;
    QString filePath = QString(QLatin1String(""));
    QString directory;
    bool resumeEnabled = true;
    bool rangeSupported = false;
    qint64 receivedBytes = 0;
    // The whole resource's length as the transfer's own reply gives it (Content-Length of a 200, the
    // total of a 206's Content-Range); 0 while unknown. The probe's figure only stands in until then.
    qint64 totalBytes = 0;
    // The length the caller knows the resource has (0: none known). The file never grows past it: once it
    // holds this many bytes it is closed, the transfer is stopped, and the download has finished, whatever
    // the server goes on to send. Where the transfer gives no length of its own, this is its total.
    qint64 expectedBytes = 0;
    // A transfer that receives nothing for this long fails ("no data received for 30 s" at the
    // default), however long the whole transfer may take.
    int stallTimeout = 30000;
};

// Slot form: key "1slot(args)" (or "2signal(args)") with the receiver as QObject*.
// Function form: key is the normalised meta-type name of a callback type, value holds the callback.
using HandlerEntry = QPair<QString, QVariant>;
using HandlerMap = QMap<HandleType, QList<HandlerEntry>>;

} // namespace Wirelet
