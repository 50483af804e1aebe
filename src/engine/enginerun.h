#pragma once

#include <aria2/aria2.h>

#include <string>
#include <vector>

// The engine thread's body: runs the engine over the argument list until the engine stops (which it
// does not while the process lives). An engine failure goes to standard error as two lines,
// "Exception caught" and the reason, and ends the thread.
void runEngine(std::vector<std::string> &arguments);

// Runs the engine the way its command-line program runs over the same arguments; returns its exit
// status.
int engineMain(std::vector<std::string> arguments);

// The engine options of an argument list: "--name=value" gives (name, value), "--name" alone gives
// (name, "true"). The program path and anything that is not an option are left out.
aria2::KeyVals engineOptions(const std::vector<std::string> &arguments);
