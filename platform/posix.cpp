// The POSIX layer: Linux, the BSDs, macOS.
#include "platform/count_of.h"
#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stddef.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The terminal as the prompt found it, and the mode it reads keys in.
bool haveTerminal = false;
termios foundMode;
termios keyMode;

// The signals whose default action ends or stops the program while the terminal is in key mode.
const int kTerminalSignals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGTSTP};
struct sigaction savedActions[count_of(kTerminalSignals)];
bool handled[count_of(kTerminalSignals)];

// TCSAFLUSH also throws away what was typed before the switch.
void set_mode(const termios& mode, int when = TCSANOW) {
    while (tcsetattr(STDIN_FILENO, when, &mode) != 0 && errno == EINTR) {
    }
}

// Puts the terminal back, then dies of the same signal, so the shell sees the usual status.
void on_ending_signal(int signo) {
    set_mode(foundMode);
    signal(signo, SIG_DFL);
    raise(signo);
}

// Ctrl-Z: a sane terminal while stopped, the key mode again after fg.
void on_stop_signal(int) {
    int saved = errno;
    set_mode(foundMode);
    signal(SIGTSTP, SIG_DFL);
    raise(SIGTSTP);
    struct sigaction again = {};
    again.sa_handler = on_stop_signal;
    again.sa_flags = SA_NODEFER | SA_RESTART;
    sigaction(SIGTSTP, &again, nullptr);
    set_mode(keyMode);
    errno = saved;
}

} // namespace

namespace platform {

void console_write(const char* text, size_t length) {
    while (length > 0) {
        ssize_t put = write(STDOUT_FILENO, text, length);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return; // nowhere left to say anything
        }
        text += put;
        length -= static_cast<size_t>(put);
    }
}

void keys_begin() {
    haveTerminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &foundMode) == 0;
    if (!haveTerminal) {
        return;
    }
    keyMode = foundMode;
    keyMode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL));
    keyMode.c_lflag |= ISIG;
    keyMode.c_cc[VMIN] = 1;
    keyMode.c_cc[VTIME] = 0;

    for (size_t i = 0; i < count_of(kTerminalSignals); ++i) {
        // A signal the caller chose to ignore (nohup, a background job) stays ignored.
        handled[i] = sigaction(kTerminalSignals[i], nullptr, &savedActions[i]) == 0 &&
                     savedActions[i].sa_handler != SIG_IGN;
        if (!handled[i]) {
            continue;
        }
        struct sigaction action = {};
        bool stop = kTerminalSignals[i] == SIGTSTP;
        action.sa_handler = stop ? on_stop_signal : on_ending_signal;
        action.sa_flags = stop ? SA_NODEFER | SA_RESTART : SA_NODEFER;
        sigaction(kTerminalSignals[i], &action, nullptr);
    }
    // Only a key pressed after the warning may answer it, so earlier type-ahead is discarded.
    set_mode(keyMode, TCSAFLUSH);
}

int key_read() {
    unsigned char byte = 0;
    for (;;) {
        ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got == 1) {
            // With line editing off, the terminal's end-of-input key arrives as a byte.
            bool endKey = haveTerminal && foundMode.c_cc[VEOF] != _POSIX_VDISABLE &&
                          byte == foundMode.c_cc[VEOF];
            return endKey ? -1 : byte;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return -1;
    }
}

void keys_end() {
    if (!haveTerminal) {
        return;
    }
    set_mode(foundMode);
    for (size_t i = 0; i < count_of(kTerminalSignals); ++i) {
        if (handled[i]) {
            sigaction(kTerminalSignals[i], &savedActions[i], nullptr);
        }
    }
    haveTerminal = false;
}

int file_open(const char* name) {
    // O_NONBLOCK keeps a FIFO or a device from holding the open; it changes nothing for the
    // regular files that are let through.
    int fd = open(name, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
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

void* memory_block(size_t size) {
    // Each block stays linked from here, so it is still reachable when the program ends.
    struct Block {
        Block* next;
        alignas(max_align_t) unsigned char data[1];
    };
    static Block* blocks = nullptr;
    Block* block = static_cast<Block*>(malloc(offsetof(Block, data) + size));
    if (block == nullptr) {
        return nullptr;
    }
    block->next = blocks;
    blocks = block;
    return block->data;
}

} // namespace platform
