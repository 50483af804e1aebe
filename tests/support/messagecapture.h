#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// Collects the Qt messages written while it exists (one capture at a time), instead of printing them.
class MessageCapture
{
public:
    struct Message {
        QtMsgType type;
        QString text;
    };

    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QList<Message> messages() const;
    // The texts of the messages of one type, in the order written.
    QStringList texts(QtMsgType type) const;

private:
    QtMessageHandler m_previous;
};
