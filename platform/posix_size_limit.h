// The POSIX layer's own: a write that the file-size limit (ulimit -f) refuses raises SIGXFSZ,
// which would end the program unheard: between the city's date and money, or before its outcome
// is said. Held off around a write, the limit is a refused write like any other.
#pragma once

#include <signal.h>

namespace platform {

struct SizeLimitHold {
    sigset_t before;
};

SizeLimitHold hold_size_limit();

// Lets SIGXFSZ through again. After a write refused for the limit (EFBIG), the signal that it
// left pending is taken first, so that only the caller's own SIGXFSZ comes through afterwards.
// errno stays the write's.
void release_size_limit(const SizeLimitHold& hold, bool refusedForSize);

} // namespace platform
