// The POSIX layer's city file: which names may be opened for patching, the open (waiting out a
// lease holder), the check after the prompt that the name still leads to the open file, and the
// reads and writes at absolute offsets.
#include "platform/platform.h"
#include "platform/posix_console.h"
#include "platform/terminal_keys.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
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

// Writes value in decimal so that it ends just before end; returns where it begins.
char* decimal_before(char* end, long value) {
    do {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    return end;
}

template <size_t N> void say(const char (&text)[N]) {
    platform::console_write(text, N - 1);
}

// Only this layer knows of leases, so the line is its own. It says what is left of the bound,
// the kernel's break time, once a second of it has passed.
void say_held(long seconds) {
    char digits[8];
    char* first = decimal_before(digits + sizeof digits, seconds);
    say("Another program holds the city; waiting for it to let go (up to ");
    platform::console_write(first, static_cast<size_t>(digits + sizeof digits - first));
    say(" s; Ctrl-C stops).\n");
}

// A wait for a lease holder, bounded by the kernel's break time and a second more. Key mode
// holds the terminal from its start, so that the keys typed meanwhile are neither echoed nor kept
// (the prompt throws its type-ahead away), and Ctrl-C stops the wait even where no job control
// turns it into a signal. Silent for its first second, which most holders need at most; from then
// on the player has been told.
struct LeaseWait {
    bool begun = false;
    timespec start = {};
    long boundSeconds = 0;
    bool told = false;
};

long milliseconds_since(const timespec& start) {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000L + (now.tv_nsec - start.tv_nsec) / 1000000L;
}

// One pause of the wait; false once it is over: past the bound, at a key that ends the input,
// or once the name no longer leads to the file checked (the holder may act while the program
// pauses).
bool pause_for_holder(LeaseWait& wait, const char* name, const struct stat& checked) {
    const int kPauseMilliseconds = 10;
    if (!wait.begun) {
        wait.begun = true;
        wait.boundSeconds = lease_break_seconds();
        clock_gettime(CLOCK_MONOTONIC, &wait.start);
        platform::keys_begin();
    }
    long waited = milliseconds_since(wait.start);
    if (waited > (wait.boundSeconds + 1) * 1000) {
        return false;
    }
    if (!wait.told && waited >= 1000) {
        say_held(wait.boundSeconds);
        wait.told = true;
    }
    // At a terminal the pause takes the keys typed meanwhile, and one that ends the input ends
    // the wait; from a file or a pipe nothing is read before the prompt.
    if (platform::input_is_typed()) {
        if (platform::read_byte(kPauseMilliseconds) == -1) {
            return false;
        }
    } else {
        const timespec pause = {0, kPauseMilliseconds * 1000000L};
        nanosleep(&pause, nullptr);
    }
    struct stat now;
    return stat(name, &now) == 0 && same_file(checked, now) && may_patch(now);
}

// O_NONBLOCK keeps a FIFO or a device from holding the open, should one ever be reached. On a
// regular file it only says "not now": another process holds a lease (Samba's oplocks, an NFS
// server's delegations), and the kernel has just asked it to let go. The open is tried again,
// while the name still leads to the file checked, until the holder has let go or the kernel has
// broken the lease itself. held, where there is one, is a path to the very file checked; without
// /proc (a bare chroot) it leads nowhere, and only the name is left, with the moment between the
// check and the open.
int open_for_patching(const char* held, const char* name, const struct stat& checked) {
    const int flags = O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const char* target = held != nullptr ? held : name;
    LeaseWait wait;
    int fd = -1;
    while ((fd = open(target, flags)) < 0) {
        if (errno == ENOENT && target == held) {
            target = name;
            continue;
        }
        bool busy = errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (!busy || !pause_for_holder(wait, name, checked)) {
            break;
        }
    }
    if (wait.begun) {
        platform::keys_end();
    }
    return fd;
}

// The open file, once it is known to be the very file checked and still one to patch.
int checked_open(int fd, const struct stat& checked) {
    struct stat opened;
    if (fd >= 0 && (fstat(fd, &opened) != 0 || !may_patch(opened) || !same_file(checked, opened))) {
        close(fd);
        return -1;
    }
    return fd;
}

#if defined(__linux__) && defined(O_PATH)

// A handle's own entry in /proc, which leads to the file the handle holds, whatever its name
// leads to by now. Written into path, which it returns.
char* handle_path(int handle, char (&path)[32]) {
    const char prefix[] = "/proc/self/fd/";
    char* begin = decimal_before(path + sizeof path - 1, handle) - (sizeof prefix - 1);
    memcpy(begin, prefix, sizeof prefix - 1);
    return begin;
}

// What the name is, is found out before anything is opened for reading and writing: opening a
// FIFO releases whoever waits on its other end, and opening a device can act on it (a serial
// port's DTR line, a watchdog). O_PATH takes hold of what the name leads to without opening it,
// and the open for writing goes through that hold, so whatever is put at the name between the
// check and the open is never opened.
int open_named(const char* name) {
    int handle = open(name, O_PATH | O_CLOEXEC);
    struct stat checked;
    if (handle < 0 || fstat(handle, &checked) != 0 || !may_patch(checked)) {
        if (handle >= 0) {
            close(handle);
        }
        return -1;
    }
    char path[32] = {};
    int fd = open_for_patching(handle_path(handle, path), name, checked);
    close(handle);
    return checked_open(fd, checked);
}

#else

// What the name is, is found out before it is opened: opening a FIFO releases whoever waits on
// its other end, and opening a device can act on it. Without O_PATH the check and the open are
// two steps, and the check after the open only limits what a swap in that moment can do.
int open_named(const char* name) {
    struct stat checked;
    if (stat(name, &checked) != 0 || !may_patch(checked)) {
        return -1;
    }
    return checked_open(open_for_patching(nullptr, name, checked), checked);
}

#endif

bool write_all(int file, uint32_t offset, const char* bytes, uint16_t length) {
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

} // namespace

namespace platform {

int file_open(const char* name) {
    return open_named(name);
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
    return write_all(file, offset, static_cast<const char*>(data), length);
}

bool file_close(int file) {
    return close(file) == 0;
}

bool output_is_file(const char* name) {
    // Only a regular file can be a city; the null device or a terminal named as one is not.
    struct stat output, named;
    return fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(output.st_mode) &&
           stat(name, &named) == 0 && same_file(output, named);
}

} // namespace platform
