// The POSIX layer's city file: which names may be opened for patching, the open (waiting out a
// lease holder), the check after the prompt that the name still leads to the open file, and the
// reads and writes at absolute offsets.
#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Only a regular file that someone may write is a city to patch. A file without a write bit is
// refused even for root, who could write it anyway: its owner protected it, as rm and editors
// respect.
bool may_patch(const struct stat& status) {
    return S_ISREG(status.st_mode) && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// How long the kernel gives a lease holder to let go before it breaks the lease itself.
long lease_break_seconds() {
    const long kFallback = 45; // Linux's default
    int fd = open("/proc/sys/fs/lease-break-time", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return kFallback;
    }
    char text[16];
    ssize_t got = read(fd, text, sizeof text);
    close(fd);
    // Seven digits at most, so that a count of 10 ms pauses fits even a 32-bit long.
    long seconds = 0;
    ssize_t digits = 0;
    for (; digits < got && digits < 7 && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
        seconds = seconds * 10 + (text[digits] - '0');
    }
    return digits > 0 ? seconds : kFallback;
}

// O_NONBLOCK keeps a FIFO or a device put in the name's place since the stat from holding the
// open. On a regular file it only says "not now": another process holds a lease (Samba's
// oplocks, an NFS server's delegations), and the kernel has just asked it to let go. The open
// is tried again, while the name still leads to that file, until the holder has let go or the
// kernel has broken the lease itself.
int open_for_patching(const char* name, const struct stat& named) {
    const int flags = O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const timespec pause = {0, 10 * 1000 * 1000};
    // Counted in pauses, which the time the opens take only lengthens.
    long pauses = -1; // until a lease is met
    for (;;) {
        int fd = open(name, flags);
        if (fd >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            return fd;
        }
        if (pauses < 0) {
            pauses = (lease_break_seconds() + 1) * 100;
        }
        if (pauses-- == 0) {
            return -1;
        }
        nanosleep(&pause, nullptr);
        // The holder acts while the program pauses: a FIFO put at the name meanwhile is never
        // opened.
        struct stat now;
        if (stat(name, &now) != 0 || !same_file(named, now) || !may_patch(now)) {
            return -1;
        }
    }
}

} // namespace

namespace platform {

int file_open(const char* name) {
    // What the name is, is found out before it is opened: opening a FIFO releases whoever waits
    // on its other end, and opening a device can act on it (a serial port's DTR line, a
    // watchdog).
    struct stat named;
    if (stat(name, &named) != 0 || !may_patch(named)) {
        return -1;
    }
    int fd = open_for_patching(name, named);
    if (fd < 0) {
        return -1;
    }
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !may_patch(opened) || !same_file(named, opened)) {
        close(fd);
        return -1;
    }
    return fd;
}

int file_reopen(int file, const char* name) {
    struct stat named, opened;
    if (stat(name, &named) == 0 && fstat(file, &opened) == 0 && same_file(named, opened) &&
        may_patch(named)) {
        return file;
    }
    close(file);
    return file_open(name);
}

int32_t file_read_at(int file, uint32_t offset, void* buffer, uint16_t length) {
    for (;;) {
        ssize_t got = pread(file, buffer, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return static_cast<int32_t>(got);
    }
}

bool file_write_at(int file, uint32_t offset, const void* data, uint16_t length) {
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t put = pwrite(file, bytes, length, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        bytes += put;
        offset += static_cast<uint32_t>(put);
        length = static_cast<uint16_t>(length - put);
    }
    return true;
}

bool file_close(int file) {
    return close(file) == 0;
}

} // namespace platform
