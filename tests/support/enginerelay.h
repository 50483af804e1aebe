#pragma once

#include "support/loopbacklistener.h"

#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace httplib {
class Server;
}

// A JSON-RPC relay on 127.0.0.1 in front of this process's engine (the one at rpcPort when the relay is made):
// every request goes on to the engine and its answer comes back as the engine gave it, except a removal
// (aria2.forceRemove). That one is answered at once, as the engine answers a removal it takes on, and reaches
// the engine `holdMs` later, or with -1 only once release() is called: in front of the relay a client meets an
// engine whose downloads stop a while after it said they would, or never. The answers to one other method may
// be held as well (holdAnswersTo): such a request reaches the engine at once, and its answer comes back only
// once releaseAnswers() is called, as from an engine that has taken the request on and is slow to say so. A
// client reaches the relay through TestEngine::EndpointPort; the relay itself goes on talking to the engine.
class EngineRelay
{
public:
    explicit EngineRelay(int holdMs);
    ~EngineRelay();
    EngineRelay(const EngineRelay &) = delete;
    EngineRelay &operator=(const EngineRelay &) = delete;

    bool isListening() const { return relayPort > 0; }
    quint16 port() const { return quint16(relayPort); }
    // The removals held so far go on to the engine now, and every later one at once.
    void release();
    // How many removals the relay has answered, and how many of them reached the engine so far.
    int removalsAnswered() const;
    int removalsPassed() const;
    // From now on the engine's answers to requests of `method` are held back until releaseAnswers().
    void holdAnswersTo(const std::string &method);
    // The answers held so far go back now, and every later one at once.
    void releaseAnswers();
    // How many answers the relay has held back so far (released ones included).
    int answersHeld() const;

private:
    using Clock = std::chrono::steady_clock;

    std::string forward(const std::string &body, int *status) const;
    // Returns once the answer to a request of `method` may go back.
    void awaitAnswerRelease(const std::string &method);
    void passHeldOn();

    const int holdMs;
    const int enginePort;
    int relayPort = -1;
    std::unique_ptr<httplib::Server> server;
    LoopbackListener listener;
    std::thread passer;

    mutable std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    bool stopping = false;
    std::deque<std::pair<Clock::time_point, std::string>> held;
    int answered = 0;
    int passed = 0;
    std::string answersHeldTo;
    bool answersReleased = false;
    int heldAnswers = 0;
};
