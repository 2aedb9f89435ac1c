/*
 * Blocks SIGXFSZ around a write, then puts back the signal mask saved in the hold, so each hold
 * needs its release.
 */
#include "platform/posix_size_limit.h"

#include <errno.h>
#include <time.h>

namespace platform {

namespace {

sigset_t size_limit_signal() {
    sigset_t limit;
    sigemptyset(&limit);
    sigaddset(&limit, SIGXFSZ);
    return limit;
}

} // namespace

SizeLimitHold hold_size_limit() {
    SizeLimitHold hold;
    sigset_t limit = size_limit_signal();
    sigprocmask(SIG_BLOCK, &limit, &hold.before);
    return hold;
}

void release_size_limit(const SizeLimitHold& hold, bool refusedForSize) {
    int saved = errno; // the write's, for its caller
    if (refusedForSize) {
        sigset_t limit = size_limit_signal();
        const timespec none = {0, 0};
        // The zero timeout polls without waiting; this must precede the unblocking below, which
        // would deliver a signal still pending.
        sigtimedwait(&limit, nullptr, &none);
    }
    // A caller that already had SIGXFSZ blocked keeps it blocked.
    sigprocmask(SIG_SETMASK, &hold.before, nullptr);
    errno = saved;
}

} // namespace platform
