#include "eventrecord.h"

#include "appconfig.h"
#include "buildsettings.h"
#include "devicefingerprint.h"
#include "downloadconfig.h"
#include "jsonposter.h"
#include "jsontext.h"
#include "platform/nulcut.h"
#include "startupoptions.h"

#include <QDebug>
#include <QUuid>

EventRecord *EventRecord::instance()
{
    // Never destroyed: a recorder thread still held by the network when the program ends (stop() does not
    // wait for it without end) must not meet the destruction of its object.
    static EventRecord *record = new EventRecord;
    return record;
}

QString EventRecord::defaultLogApiUrl()
{
    return QStringLiteral("https://%1:8086/common/addInstallLogs").arg(QLatin1String(BuildSettings::eventLogHost));
}

EventRecord::EventRecord()
{
    deviceCode = diskSerialNumber();
    if (deviceCode.isEmpty())
        deviceCode = cpuId();
    osVersion = QString::fromUtf8(osVersionName());
    uuid = QUuid::createUuid().toString().remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    start();
}

EventRecord::~EventRecord()
{
    stop();
}

void EventRecord::addEvent(QString eventName, QString remark)
{
    ConfigValues known;
    {
        std::lock_guard<std::mutex> lock(mutex);
        known = config;
    }
    InstallLogEntry entry;
    entry.insert(QStringLiteral("device_code"), deviceCode);
    entry.insert(QStringLiteral("uuid"), uuid);
    entry.insert(QStringLiteral("product"), known.known ? known.product : AppConfig::instance()->app_name);
    entry.insert(QStringLiteral("version"), known.version);
    entry.insert(QStringLiteral("device"), QStringLiteral("win"));
    entry.insert(QStringLiteral("event_name"), eventName);
    entry.insert(QStringLiteral("error_code"), 200);
    entry.insert(QStringLiteral("remark"), remark);
    entry.insert(QStringLiteral("os_version"), osVersion);
    enqueueEvent(entry);
}

bool EventRecord::engineEnabled() const
{
    return engineSwitch();
}

void EventRecord::setEngineEnabled(bool enabled)
{
    setEngineSwitch(enabled);
}

void EventRecord::setDownloadConfig(const DownloadConfig &downloadConfig)
{
    std::lock_guard<std::mutex> lock(mutex);
    config.known = true;
    config.product = downloadConfig.appName;
    config.version = downloadConfig.version;
    config.logApiUrl = downloadConfig.logApiUrl;
}

void EventRecord::clearDownloadConfig()
{
    std::lock_guard<std::mutex> lock(mutex);
    config = ConfigValues();
}

bool EventRecord::isStopping() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return stopping;
}

void EventRecord::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        queue.clear(); // never to be uploaded
    }
    cond.notify_all();
    // The upload in progress gets most of the time to end by itself; a peer that stays silent must not
    // hold up the end of the program, so after that the upload is abandoned.
    if (wait(1500))
        return;
    QString abandonedEvent;
    {
        std::lock_guard<std::mutex> lock(mutex);
        abandonedEvent = uploading;
    }
    qDebug().noquote() << QStringLiteral("[EventRecord]: upload of %1 abandoned at stop").arg(abandonedEvent);
    JsonPoster::instance()->abandon();
    wait(500);
}

void EventRecord::enqueueEvent(const InstallLogEntry &entry)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping)
            return;
        queue.push_back(entry);
    }
    cond.notify_one();
}

InstallLogEntry EventRecord::takeEvent()
{
    std::unique_lock<std::mutex> lock(mutex);
    cond.wait(lock, [this] { return stopping || !queue.empty(); });
    if (stopping)
        return InstallLogEntry();
    InstallLogEntry entry = queue.front();
    queue.pop_front();
    uploading = entry.value(QStringLiteral("event_name")).toString();
    return entry;
}

void EventRecord::run()
{
    // An entry is never empty: an empty one means the recorder is stopping.
    for (;;) {
        const InstallLogEntry entry = takeEvent();
        if (entry.isEmpty())
            return;
        uploadEvent(entry);
    }
}

void EventRecord::uploadEvent(InstallLogEntry entry)
{
    QString url;
    {
        // The configuration is handed over on the GUI thread while this thread may be reading it.
        std::lock_guard<std::mutex> lock(mutex);
        url = config.logApiUrl;
    }
    // A configuration that names no event log must not lose the run's events.
    if (url.isEmpty())
        url = defaultLogApiUrl();
    const QByteArray body = Platform::cutAtNul(jsonToString(entry).toUtf8());
    JsonPoster::instance()->postJson(url, QString::fromUtf8(body));
}
