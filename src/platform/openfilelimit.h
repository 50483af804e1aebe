#pragma once

namespace Platform {

// Raises this process's soft limit of open files to its hard limit. The installer accepts connections
// (the engine's JSON-RPC port) that any local program may open and hold: with the default soft limit a
// flood of them leaves no descriptor for the installer's own pipes and files. Returns whether the soft
// limit now equals the hard one.
bool raiseOpenFileLimit();

} // namespace Platform
