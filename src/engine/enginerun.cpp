#include "enginerun.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <exception>

namespace {

void reportFailure(const char *reason)
{
    std::fprintf(stderr, "%s\n%s\n", "Exception caught", reason);
    std::fflush(stderr);
}

// The installer owns its signals: the engine thread takes none of the asynchronous ones, and a write
// to a peer that went away gives the engine an error (EPIPE) instead of ending the process.
void blockSignalsOnThisThread()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2})
        sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

} // namespace

aria2::KeyVals engineOptions(const std::vector<std::string> &arguments)
{
    aria2::KeyVals options;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string &argument = arguments[i];
        if (argument.size() <= 2 || argument.compare(0, 2, "--") != 0)
            continue;
        const std::size_t equals = argument.find('=');
        if (equals == std::string::npos)
            options.emplace_back(argument.substr(2), "true");
        else
            options.emplace_back(argument.substr(2, equals - 2), argument.substr(equals + 1));
    }
    return options;
}

int engineMain(std::vector<std::string> arguments)
{
    aria2::SessionConfig config;
    config.keepRunning = true;      // serve JSON-RPC with nothing to download
    config.useSignalHandler = false;
    aria2::Session *session = aria2::sessionNew(engineOptions(arguments), config);
    if (!session) {
        reportFailure("The download engine could not start over its options.");
        return 1;
    }
    int status = aria2::run(session, aria2::RUN_DEFAULT);
    const int finalStatus = aria2::sessionFinal(session);
    return status < 0 ? 1 : finalStatus;
}

void runEngine(std::vector<std::string> &arguments)
{
    pthread_setname_np(pthread_self(), "aria2-engine");
    blockSignalsOnThisThread();
    aria2::libraryInit();
    try {
        engineMain(arguments);
    } catch (const std::exception &error) {
        reportFailure(error.what());
    }
    aria2::libraryDeinit();
}
