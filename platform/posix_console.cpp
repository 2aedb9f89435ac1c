// The POSIX layer's console: the messages on standard output, and the keys of the prompt at a
// terminal, with the signals that must put the terminal back however the program ends.
#include "platform/platform.h"
#include "platform/posix_size_limit.h"
#include "platform/posix_wait_keys.h"
#include "platform/terminal_keys.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

// The terminal as the prompt found it, and the mode it reads keys in.
bool haveTerminal = false;
termios foundMode;
termios keyMode;
// The keys typed before the first read are still to be thrown away.
bool typeAheadLeft = false;
// The keys that end the input at the prompt: the terminal's end-of-input key, and where no job
// control turns them into signals, its interrupt, quit and suspend keys.
const int kEndKeys[] = {VEOF, VINTR, VQUIT, VSUSP};
cc_t endKeys[sizeof kEndKeys / sizeof kEndKeys[0]];
size_t endKeyCount = 0;

// Signals left alone: those whose default action is to do nothing, and those that cannot be
// caught. Every other signal that the C library lets the program catch either ends it or stops
// it, and would leave the terminal in key mode, so each is caught to put the terminal back first.
// SIGCONT is caught too: after a stop that could not be caught (SIGSTOP), the shell has put its
// own mode back, and the key mode must come back when the program goes on.
const int kLeftAlone[] = {SIGCHLD, SIGURG, SIGWINCH, SIGKILL, SIGSTOP};
// Signals that stop the program at the terminal: Ctrl-Z, a read made in the background, and a
// write or a change of mode made there.
const int kStopping[] = {SIGTSTP, SIGTTIN, SIGTTOU};
struct sigaction savedActions[NSIG];
bool handled[NSIG];

template <size_t N> bool is_one_of(int signo, const int (&list)[N]) {
    for (int listed : list) {
        if (listed == signo) {
            return true;
        }
    }
    return false;
}

// The terminal's mode is set, and its input thrown away, only while no other job owns it: a job
// that was stopped or put in the background leaves the terminal to the shell, whose mode it is
// then, and would stop again on SIGTTOU if it tried. A terminal that is not the program's
// controlling one (started with setsid, or read through a redirection from another session's
// terminal) has no job control here, and nobody to defer to.
bool own_terminal() {
    pid_t owner = tcgetpgrp(STDIN_FILENO);
    return owner == -1 || owner == getpgrp();
}

void set_mode(const termios& mode) {
    if (!own_terminal()) {
        return;
    }
    while (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0 && errno == EINTR) {
    }
}

// Puts the terminal back, then dies of the same signal, so the caller sees the usual status.
void on_ending_signal(int signo) {
    set_mode(foundMode);
    signal(signo, SIG_DFL);
    raise(signo);
}

void catch_signal(int signo, void (*handler)(int), int flags) {
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigaction(signo, &action, nullptr);
}

// Ctrl-Z, or a read, write or change of mode from the background: the shell's mode while
// stopped; on_continue brings the key mode back after fg.
void on_stop_signal(int signo) {
    int saved = errno;
    set_mode(foundMode);
    signal(signo, SIG_DFL);
    raise(signo);
    catch_signal(signo, on_stop_signal, SA_NODEFER | SA_RESTART);
    errno = saved;
}

// Going on after any stop: the key mode again, if the terminal is the program's by then.
void on_continue(int) {
    int saved = errno;
    set_mode(keyMode);
    errno = saved;
}

// Waits until the descriptor is ready, for one left non-blocking by whoever started the
// program: not ready yet is neither the end of input nor a reason to drop a message.
// False when the system cannot wait at all.
bool wait_ready(int fd, short events) {
    pollfd ready = {fd, events, 0};
    return poll(&ready, 1, -1) >= 0 || errno == EINTR;
}

// The end of the short wait of a sequence: one deadline, however often a signal (a storm of
// SIGCONT, say) interrupts the wait, so that a lone Esc stays the Esc key.
timespec after_milliseconds(int milliseconds) {
    timespec at = {};
    clock_gettime(CLOCK_MONOTONIC, &at);
    long long nanoseconds = at.tv_nsec + milliseconds * 1000000LL;
    at.tv_sec += static_cast<time_t>(nanoseconds / 1000000000);
    at.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    return at;
}

int milliseconds_until(const timespec& deadline) {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long left =
        (deadline.tv_sec - now.tv_sec) * 1000LL + (deadline.tv_nsec - now.tv_nsec) / 1000000;
    return left > 0 ? static_cast<int>(left) : 0;
}

// With line editing off, the terminal's end-of-input key arrives as a byte, and so do its
// signal keys where there is no job control.
bool ends_input(unsigned char byte) {
    bool endKey = false;
    for (size_t i = 0; haveTerminal && i < endKeyCount; ++i) {
        endKey = endKey || byte == endKeys[i];
    }
    return endKey;
}

// Whether what was written to standard output, the warning last, still waits for its reader.
bool output_unread() {
    struct stat output;
    if (fstat(STDOUT_FILENO, &output) != 0) {
        return false;
    }
    // A socket's count of what its peer has not read yet is TIOCOUTQ's (SIOCOUTQ).
    int count = 0;
    int asked = S_ISFIFO(output.st_mode)   ? ioctl(STDOUT_FILENO, FIONREAD, &count)
                : S_ISSOCK(output.st_mode) ? ioctl(STDOUT_FILENO, TIOCOUTQ, &count)
                                           : -1;
    return asked == 0 && count > 0;
}

// Waits until the reader of a pipe (or of a socket, which some shells make their pipes of) has
// taken all that was written to it, the warning last: a write returns once its bytes are in the
// pipe, and a reader that is slow to take them (a pager, `sleep 2; head -3`) has shown the
// player nothing yet, so the keys typed until then came before the warning too, and are thrown
// away. Each key is judged by what the pipe holds as the program reads it, a moment after it
// arrives, so one typed after the reader took the warning is kept. False once the reader is
// gone, or at a key that ends the input. Where the system cannot tell what is still unread (a
// pipe elsewhere than on Linux counts nothing on its writing end), the warning counts as read
// once written. What another program wrote to the same pipe counts too, and is waited for.
bool output_taken() {
    const int kPauseMilliseconds = 10;
    while (output_unread()) {
        pollfd ready[2] = {{STDIN_FILENO, POLLIN, 0}, {STDOUT_FILENO, 0, 0}};
        int got = poll(ready, 2, kPauseMilliseconds);
        if (got > 0 && (ready[1].revents & (POLLERR | POLLHUP)) != 0) {
            return false;
        }
        if (got <= 0 || (ready[0].revents & POLLIN) == 0 || !output_unread()) {
            continue; // a key that came once the warning was taken is the answer's to read
        }
        unsigned char byte = 0;
        ssize_t taken = read(STDIN_FILENO, &byte, 1);
        bool notYet = taken < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
        if ((taken == 1 && ends_input(byte)) || (taken <= 0 && !notYet)) {
            return false; // the end of input, or a terminal gone: nobody is left to answer
        }
    }
    return true;
}

// Only a key pressed after the warning may answer it: the keys typed before it go, and a slow
// reader is waited for, at the first wait for a key made while the terminal is the program's (a
// job started in the background makes it once brought to the foreground). False once the reader
// is gone.
bool type_ahead_gone() {
    if (!typeAheadLeft || !own_terminal()) {
        return true;
    }
    typeAheadLeft = false;
    // Brought to the foreground without a stop, the program had no SIGCONT to set key mode.
    set_mode(keyMode);
    tcflush(STDIN_FILENO, TCIFLUSH);
    return output_taken();
}

// Waits without limit for a key. False once the reader of the output is gone (head -3 leaves
// with its lines, the warning unread): nothing the program says reaches anybody any more, and
// no key can answer a warning that was seen. False too when the system cannot wait at all.
bool key_comes() {
    pollfd ready[2] = {{STDIN_FILENO, POLLIN, 0}, {STDOUT_FILENO, 0, 0}};
    nfds_t watched = 2;
    for (;;) {
        if (!type_ahead_gone()) {
            return false;
        }
        if (typeAheadLeft) {
            // Started in the background (&): a read would stop the program, and a key read then
            // could not be told from type-ahead. It waits until it is brought to the foreground,
            // watching only for the reader of its output to leave.
            const int kPauseMilliseconds = 50;
            pollfd output = {STDOUT_FILENO, 0, 0};
            if (poll(&output, 1, kPauseMilliseconds) > 0 &&
                (output.revents & (POLLERR | POLLHUP)) != 0) {
                return false;
            }
            continue;
        }
        int got = poll(ready, watched, -1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got > 0 && (ready[1].revents & POLLNVAL) != 0) {
            watched = 1; // no output to watch
            ready[1].revents = 0;
            continue;
        }
        return got > 0 && (ready[1].revents & (POLLERR | POLLHUP)) == 0;
    }
}

// One byte of standard input, waited for however it was opened; with soon set, only as long as
// the rest of an escape sequence takes, and a byte that another reader took between the poll
// and the read is silence too.
int next_byte(bool soon) {
    timespec deadline = soon ? after_milliseconds(platform::kSequenceMilliseconds) : timespec{};
    for (;;) {
        if (soon) {
            pollfd ready = {STDIN_FILENO, POLLIN, 0};
            int got = poll(&ready, 1, milliseconds_until(deadline));
            if (got == 0) {
                return platform::kNothingSoon;
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got < 0) {
                return platform::kNothingSoon; // no wait at all: the read would have no bound
            }
        } else if (!key_comes()) {
            return -1;
        }
        unsigned char byte = 0;
        ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got == 1) {
            return ends_input(byte) ? -1 : byte;
        }
        bool notYet = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (notYet && soon) {
            return platform::kNothingSoon;
        }
        if (notYet || (got < 0 && errno == EINTR)) {
            continue;
        }
        return -1;
    }
}

} // namespace

namespace platform {

bool console_write(const char* text, size_t length) {
    while (length > 0) {
        // Output to a file may meet the size limit too: a message then is lost, like any other
        // that cannot be written, and the run's own status stands.
        SizeLimitHold hold = hold_size_limit();
        ssize_t put = write(STDOUT_FILENO, text, length);
        release_size_limit(hold, put < 0 && errno == EFBIG);
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            wait_ready(STDOUT_FILENO, POLLOUT)) {
            continue;
        }
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false; // nowhere left to say anything
        }
        text += put;
        length -= static_cast<size_t>(put);
    }
    return true;
}

bool console_is_terminal() {
    return isatty(STDOUT_FILENO) == 1;
}

bool console_has_8bit_controls() {
    return true;
}

void keys_begin() {
    haveTerminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &foundMode) == 0;
    if (!haveTerminal) {
        return;
    }
    keyMode = foundMode;
    keyMode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ECHONL));
    // The bytes as the keyboard sent them: with the eighth bit stripped, the Arabic letter D9h
    // 85h would arrive as Y, and Î (CEh) as N.
    tcflag_t rewriting = ISTRIP | INLCR | IGNCR | ICRNL | PARMRK;
#ifdef IUCLC
    rewriting |= IUCLC;
#endif
    keyMode.c_iflag &= ~rewriting;
    // Ctrl-C and Ctrl-Z end or stop the wait even where the terminal's signal keys were off.
    keyMode.c_lflag |= ISIG;
    keyMode.c_cc[VMIN] = 1;
    keyMode.c_cc[VTIME] = 0;
    // Without job control the terminal would send the signal of Ctrl-C or Ctrl-Z to the group
    // that owns it (the shell's job, when read through a redirection), or to nobody, and go on
    // handing the program keys meant for others: those keys end the input instead.
    bool jobControl = tcgetpgrp(STDIN_FILENO) != -1;
    if (!jobControl) {
        keyMode.c_lflag &= static_cast<tcflag_t>(~ISIG);
    }
    endKeyCount = 0;
    for (int which : kEndKeys) {
        cc_t key = foundMode.c_cc[which];
        if (key != _POSIX_VDISABLE && (!jobControl || which == VEOF)) {
            endKeys[endKeyCount++] = key;
        }
    }

    for (int signo = 1; signo < NSIG; ++signo) {
        // A signal the caller chose to ignore (nohup, a background job) stays ignored, and one
        // the C library keeps for itself cannot be asked about.
        handled[signo] = !is_one_of(signo, kLeftAlone) &&
                         sigaction(signo, nullptr, &savedActions[signo]) == 0 &&
                         savedActions[signo].sa_handler != SIG_IGN;
        if (!handled[signo]) {
            continue;
        }
        if (signo == SIGCONT) {
            catch_signal(signo, on_continue, SA_RESTART);
        } else if (is_one_of(signo, kStopping)) {
            catch_signal(signo, on_stop_signal, SA_NODEFER | SA_RESTART);
        } else {
            catch_signal(signo, on_ending_signal, SA_NODEFER);
        }
    }
    set_mode(keyMode);
    // Only a key pressed after the warning may answer it. A warning written to a terminal is
    // there as soon as the write returns, so the type-ahead goes now, before the warning: a key
    // pressed after it is kept however late the program gets to read it. A warning written to
    // a pipe may wait for its reader, and the keys typed meanwhile go at the first wait for a
    // key (type_ahead_gone).
    typeAheadLeft = !(isatty(STDOUT_FILENO) == 1 && own_terminal());
    if (!typeAheadLeft) {
        tcflush(STDIN_FILENO, TCIFLUSH);
    }
}

int key_read() {
    // From a file or a pipe every byte is a key of its own.
    return haveTerminal ? terminal_key(next_byte) : next_byte(false);
}

bool end_key_within(int milliseconds) {
    timespec deadline = after_milliseconds(milliseconds);
    for (int left = milliseconds; left > 0; left = milliseconds_until(deadline)) {
        // In the background a read would stop the program, and once brought back wait for a
        // key without bound: the wait only pauses there.
        if (!haveTerminal || !own_terminal()) {
            const timespec pause = {left / 1000, (left % 1000) * 1000000L};
            nanosleep(&pause, nullptr);
            continue;
        }
        pollfd ready = {STDIN_FILENO, POLLIN, 0};
        if (poll(&ready, 1, left) <= 0) {
            continue;
        }
        unsigned char byte = 0;
        ssize_t got = read(STDIN_FILENO, &byte, 1);
        if (got == 0 || (got == 1 && ends_input(byte))) {
            return true;
        }
    }
    return false;
}

void keys_end() {
    if (!haveTerminal) {
        return;
    }
    // No handler may set key mode again between the two steps: a signal that comes meanwhile
    // waits, and then acts as the caller had it, on the shell's mode.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    set_mode(foundMode);
    for (int signo = 1; signo < NSIG; ++signo) {
        if (handled[signo]) {
            sigaction(signo, &savedActions[signo], nullptr);
        }
    }
    haveTerminal = false;
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

} // namespace platform
