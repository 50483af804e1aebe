#pragma once

#include <QtGlobal>

// A port on 127.0.0.1 that nothing answers on while the object lives: it is held bound and never listened
// on, so a connection there is refused at once, and no other program (another test's engine or server
// included, whose bind the held port refuses) can take it meanwhile. A port that was merely free a moment
// ago may be taken by anyone.
class ClosedPort
{
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort &) = delete;
    ClosedPort &operator=(const ClosedPort &) = delete;

    // 0 when no port could be held.
    quint16 port() const { return number; }

private:
    int fd = -1;
    quint16 number = 0;
};
