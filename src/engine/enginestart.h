#pragma once

#include <QString>

#include <string>
#include <vector>

// Starting the download engine (libaria2) inside this process. It runs on a thread of its own that is
// never joined, and it is reached only over JSON-RPC on 127.0.0.1:`rpcPort` with `engineSecret()`
// (see Aria2Client).

// The engine's JSON-RPC port: 6800 until startEngine replaces it with the port it found free.
// Written once on the GUI thread before anything reads it.
extern int rpcPort;

// Starts the engine unless the run's engine switch is off (then nothing happens: no port search,
// no thread). `logPath` is the "-log=" value; an empty one means no engine log file. The log is opened
// here as a file of this user's alone (Platform::openPrivateFile) and the engine writes to that open file;
// a path that cannot be opened so means no log, with a debug message, and the engine runs all the same.
void startEngine(QString logPath);

// The first port from `rpcPort` to `rpcPort` + 100 that could be bound on 127.0.0.1 at this moment, or -1.
int findFreePort();

// The engine's argument list for the current `rpcPort`, in this order: the executable's path,
// "--enable-rpc=true", "--rpc-listen-all=false", "--disable-ipv6=true", "--continue=true",
// "--min-split-size=1M", "--split=10", "--file-allocation=none", "--follow-torrent=false",
// "--follow-metalink=false", "--enable-dht=false", "--enable-dht6=false", "--bt-enable-lpd=false",
// "--enable-peer-exchange=false", ["--log-level=debug", "--log=<logPath as UTF-8>" when logPath is
// not empty: the name the engine opens its log by], "--no-proxy=true", "--rpc-secret=<engineSecret()>", "--rpc-listen-port=<port>".
// The secret sits second to last so that the port stays the last element. The engine listens on
// 127.0.0.1 only and does not run at all when it cannot listen there.
std::vector<std::string> engineArguments(const QString &logPath);

// This run's JSON-RPC secret: random, made on first use, the same for the whole process. Never log it.
QString engineSecret();

// Whether start_aria2 has started the engine thread in this process.
bool engineStarted();

// Ends the process with `result` as its exit code. With the engine thread running, the process ends
// without running static destructors, which the engine thread might still be using; output streams
// are flushed first. Without an engine it just returns `result`. Call it last, once every object of
// `main` has been destroyed.
int finishProcess(int result);

// The executable's only export: starts the engine over `arguments` (the program path first, then
// "--name=value" or "--name" options) on a new thread and returns 1 at once.
extern "C" int start_aria2(std::vector<std::string> arguments);
