#pragma once

namespace Platform {

// A write past the user's file-size limit (`ulimit -f`) ends a process by default: the system sends it
// SIGXFSZ. The installer must live on to say that the package cannot be written, so this process catches
// the signal and does nothing with it; the write then fails with EFBIG, which the writers report as they
// report any refusal of the file. A caught signal, unlike an ignored one, returns to its default in every
// program this process starts (the package's installer, the product): they get the signal as they expect.
// Returns whether the handler is in place.
bool surviveFileSizeLimit();

} // namespace Platform
