#pragma once

#include <QJsonObject>
#include <QString>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>

struct DownloadConfig;

// One install event as it is posted: device_code, uuid, product, version, device, event_name,
// error_code, remark and os_version.
using InstallLogEntry = QJsonObject;

// Reports the steps of an install to the event-log service. One process-wide object with a thread of
// its own: the GUI thread records events without waiting, the recorder thread posts them one at a time
// in the order recorded. Nothing is stored or retried; an event that cannot be delivered is lost.
class EventRecord : public QThread
{
    Q_OBJECT

public:
    // Made on the first call, which builds the device fingerprint and can take a while; safe against
    // a concurrent first call. Destroyed (and stopped) when the program ends.
    static EventRecord *instance();

    // Where events go until a download configuration has been handed over, and whenever the one handed
    // over names no event log.
    static QString defaultLogApiUrl();

    // Queues the event and returns at once.
    void addEvent(QString eventName, QString remark = QString());

    // Whether downloads go through the embedded download engine (true) or plain HTTP (false): the run's
    // engine switch, kept with the start-up options.
    bool engineEnabled() const;
    void setEngineEnabled(bool enabled);

    // From now on events carry the configuration's product name and version, and every upload goes to
    // its logApiUrl (the default endpoint while that is empty). The three values are copied: a later
    // change to the configuration reaches the recorder only when it is handed over again.
    void setDownloadConfig(const DownloadConfig &downloadConfig);
    // Back to no configuration: events carry the product table's name and no version, and go to the
    // default endpoint.
    void clearDownloadConfig();

    // Ends the recorder thread: queued events are dropped and later events are ignored. An upload in
    // progress is waited for, but stop() returns within 2 s whatever it does: one that has not ended by then
    // is abandoned (its connection is cut) and logged.
    void stop();
    // True once stop() has begun.
    bool isStopping() const;

    ~EventRecord() override;

private:
    EventRecord();

    void run() override; // the recorder thread's body

    void enqueueEvent(const InstallLogEntry &entry);
    InstallLogEntry takeEvent();
    void uploadEvent(InstallLogEntry entry);

    std::deque<QJsonObject> queue;
    // What a handed-over configuration says; `known` is false until one is handed over.
    struct ConfigValues {
        bool known = false;
        QString product;
        QString version;
        QString logApiUrl;
    };

    mutable std::mutex mutex; // guards queue, stopping, uploading and config
    std::condition_variable cond;
    bool stopping = false;
    QString deviceCode;
    QString uuid;
    QString osVersion;
    ConfigValues config;
    QString uploading; // the event name of the latest upload, for the log of an abandoned one
};
