/*
 * Replaces the Qt message handler with one that appends each message's type and text to a list
 * shared by every instance, guarded by a mutex. The destructor puts the earlier handler back, and
 * texts() filters a copy taken under the lock.
 */
#include "support/messagecapture.h"

#include <QMutex>
#include <QStringList>

namespace {
QMutex capturedLock;
QList<MessageCapture::Message> captured;

void collect(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    QMutexLocker locker(&capturedLock);
    captured.append({type, text});
}
} // namespace

MessageCapture::MessageCapture()
{
    QMutexLocker locker(&capturedLock);
    // Cleared here because the list outlives each capture.
    captured.clear();
    m_previous = qInstallMessageHandler(collect);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(m_previous);
}

QList<MessageCapture::Message> MessageCapture::messages() const
{
    QMutexLocker locker(&capturedLock);
    return captured;
}

QStringList MessageCapture::texts(QtMsgType type) const
{
    QStringList result;
    for (const Message &message : messages())
        if (message.type == type)
            result << message.text;
    return result;
}
