#include "filesizelimit.h"

#include <signal.h>

namespace Platform {

namespace {

// Nothing to do: the write that went past the limit returns EFBIG by itself once the handler has run.
void noteFileSizeSignal(int)
{
}

} // namespace

bool surviveFileSizeLimit()
{
    struct sigaction action = {};
    action.sa_handler = &noteFileSizeSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGXFSZ, &action, nullptr) == 0;
}

} // namespace Platform
