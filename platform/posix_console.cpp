// The POSIX layer's console: the messages on standard output, the keys of the prompt at a
// terminal, and the signals that must put the terminal back however the program ends.
#include "platform/posix_console.h"
#include "platform/platform.h"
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

// The keys that end the input at the prompt: the terminal's end-of-input key, and where no job
// control turns them into signals, its interrupt, quit and suspend keys.
const int kEndKeys[] = {VEOF, VINTR, VQUIT, VSUSP};

// Everything starts as zero: the program sets nothing up before the prompt needs it.
struct Console {
    signed char typed; // standard input is a terminal: 1 or -1, 0 until asked
    bool terminal;     // the prompt's keys are read from the terminal in key mode
    termios shellMode; // the terminal as the prompt found it
    termios keyMode;   // one key at a time, no echo, the bytes as sent
    cc_t endKeys[sizeof kEndKeys / sizeof kEndKeys[0]];
    size_t endKeyCount;
    // The key mode, and with it a flush of the keys typed so far, is still due at the next wait
    // for a key: the warning went to something other than the terminal, or the program does not
    // own the terminal yet (started in the background).
    bool keyModeDue;
    // What is written to standard output may still wait for its reader (a pipe or a socket).
    bool warningUnread;
    bool outputIsSocket;
    // The key being read began while the warning still waited for its reader.
    bool keyTooEarly;
    struct sigaction saved[NSIG];
    bool handled[NSIG];
    sigset_t beforeHold; // the signal mask that endings_hold() found
};

Console console;

// Signals left alone: those whose default action is to do nothing, and those that cannot be
// caught. Every other signal that the C library lets the program catch either ends it or stops
// it, and would leave the terminal in key mode, so each is caught to put the terminal back first.
// SIGCONT is caught too: after a stop that could not be caught (SIGSTOP), the shell has put its
// own mode back, and the key mode must come back when the program goes on.
const int kLeftAlone[] = {SIGCHLD, SIGURG, SIGWINCH, SIGKILL, SIGSTOP};
// Signals that stop the program at the terminal: Ctrl-Z, a read made in the background, and a
// write or a change of mode made there.
const int kStopping[] = {SIGTSTP, SIGTTIN, SIGTTOU};

template <size_t N> bool is_one_of(int value, const int (&list)[N]) {
    for (int listed : list) {
        if (listed == value) {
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

// TCSAFLUSH also throws away the keys typed so far.
void set_mode(const termios& mode, int when) {
    if (!own_terminal()) {
        return;
    }
    while (tcsetattr(STDIN_FILENO, when, &mode) != 0 && errno == EINTR) {
    }
}

void key_mode_again() {
    set_mode(console.keyMode, TCSAFLUSH);
}

void catch_signal(int signo, void (*handler)(int), int flags) {
    struct sigaction action = {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    // No other handler may run inside one: a SIGCONT would set the key mode again behind the
    // restore of an ending signal.
    sigfillset(&action.sa_mask);
    sigaction(signo, &action, nullptr);
}

// Takes the signal's own default action now, with every other signal still held.
void act_as_default(int signo) {
    signal(signo, SIG_DFL);
    raise(signo);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signo);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
}

// Puts the terminal back, then dies of the same signal, so the caller sees the usual status.
void on_end(int signo) {
    set_mode(console.shellMode, TCSANOW);
    act_as_default(signo);
}

// Ctrl-Z, or a read, write or change of mode from the background: the shell's mode while
// stopped, and the key mode again once the program goes on.
void on_stop(int signo) {
    int saved = errno;
    set_mode(console.shellMode, TCSANOW);
    act_as_default(signo);
    catch_signal(signo, on_stop, SA_RESTART);
    key_mode_again();
    errno = saved;
}

// Going on after any stop, or brought to the foreground: the key mode again, if the terminal is
// the program's by then, and the keys typed while it was not go, as they were typed at the
// shell's prompt. A job started in the background has the terminal from then on, and takes no
// second flush of keys typed after it.
void on_cont(int) {
    int saved = errno;
    if (own_terminal()) {
        console.keyModeDue = false;
        key_mode_again();
    }
    errno = saved;
}

// The end of a short wait: one deadline, however often a signal (a storm of SIGCONT, say)
// interrupts the wait, so that a lone Esc stays the Esc key.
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
    for (size_t i = 0; console.terminal && i < console.endKeyCount; ++i) {
        endKey = endKey || byte == console.endKeys[i];
    }
    return endKey;
}

// Whether what was written to standard output, the warning last, still waits for its reader.
// Where the system cannot tell (a pipe elsewhere than on Linux counts nothing on its writing
// end), the warning counts as read once written. What another program wrote to the same pipe
// counts too, and is waited for.
bool output_unread() {
    // A socket's count of what its peer has not read yet is TIOCOUTQ's (SIOCOUTQ).
    int count = 0;
    int asked = console.outputIsSocket ? ioctl(STDOUT_FILENO, TIOCOUTQ, &count)
                                       : ioctl(STDOUT_FILENO, FIONREAD, &count);
    return asked == 0 && count > 0;
}

// The first byte of a key. A reader of a pipe (or of a socket, which some shells make their
// pipes of) that is slow to take the warning (a pager, `sleep 2; head -3`) has shown the player
// nothing yet: a key that begins while the warning still waits for it came before the warning,
// and goes whole, through the key filter, so that no byte of a sequence or a paste is ever taken
// on its own. Each key is judged by what the pipe holds once its first byte is read, so one typed
// after the reader took the warning is kept.
int key_byte(bool soon) {
    const int kPauseMilliseconds = 10; // a pipe says nothing when it is drained
    for (;;) {
        if (!soon) {
            console.warningUnread = console.warningUnread && output_unread();
        }
        int byte = platform::read_byte(soon                    ? platform::kSequenceMilliseconds
                                       : console.warningUnread ? kPauseMilliseconds
                                                               : -1);
        if (soon) {
            return byte;
        }
        if (byte != platform::kNothingSoon) {
            console.keyTooEarly = console.warningUnread && output_unread();
            return byte;
        }
    }
}

} // namespace

namespace platform {

int read_byte(int milliseconds) {
    // In the background a read would stop the program, and a key read then could not be told
    // from type-ahead: there the wait watches only for the reader of the output to leave, a
    // pause at a time, until the program has the terminal.
    const int kBackgroundPause = 50;
    timespec deadline = milliseconds >= 0 ? after_milliseconds(milliseconds) : timespec{};
    for (;;) {
        if (console.keyModeDue && own_terminal()) {
            console.keyModeDue = false;
            key_mode_again();
        }
        bool background = console.keyModeDue;
        int left = milliseconds < 0 ? -1 : milliseconds_until(deadline);
        int wait = background && (left < 0 || left > kBackgroundPause) ? kBackgroundPause : left;
        pollfd ready[2] = {{background ? -1 : STDIN_FILENO, POLLIN, 0}, {STDOUT_FILENO, 0, 0}};
        int got = poll(ready, 2, wait);
        if (got > 0 && ready[1].revents != 0) {
            return -1; // the reader of the output is gone: nobody can answer a warning seen
        }
        if (got > 0 && ready[0].revents != 0) {
            unsigned char byte = 0;
            got = static_cast<int>(read(STDIN_FILENO, &byte, 1));
            if (got == 1) {
                return ends_input(byte) ? -1 : byte;
            }
            if (got == 0) {
                return -1; // the end of input, or a terminal gone
            }
        }
        // A signal: the wait goes on, to the same deadline. Not ready after all (a descriptor
        // left non-blocking, another reader of the terminal that took the byte): a short wait
        // ends in silence, a long one goes on. Any other failure ends the input.
        if (got < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            return -1;
        }
        bool over = got == 0 ? milliseconds_until(deadline) == 0 : !(got < 0 && errno == EINTR);
        if (milliseconds >= 0 && over) {
            return kNothingSoon;
        }
    }
}

bool console_write(const char* text, size_t length) {
    while (length > 0) {
        ssize_t put = write(STDOUT_FILENO, text, length);
        if (put > 0) {
            text += put;
            length -= static_cast<size_t>(put);
            continue;
        }
        // Not ready yet, for an output left non-blocking by whoever started the program, is no
        // reason to drop a message.
        pollfd room = {STDOUT_FILENO, POLLOUT, 0};
        bool goesOn = put < 0 && (errno == EINTR || ((errno == EAGAIN || errno == EWOULDBLOCK) &&
                                                     (poll(&room, 1, -1) >= 0 || errno == EINTR)));
        if (!goesOn) {
            return false; // nowhere left to say anything
        }
    }
    return true;
}

bool console_is_terminal() {
    return isatty(STDOUT_FILENO) == 1;
}

bool console_has_8bit_controls() {
    return true;
}

bool input_is_typed() {
    if (console.typed == 0) {
        console.typed = isatty(STDIN_FILENO) == 1 ? 1 : -1;
    }
    return console.typed > 0;
}

void keys_begin() {
    console.terminal = input_is_typed() && tcgetattr(STDIN_FILENO, &console.shellMode) == 0;
    if (!console.terminal) {
        return; // a file or a pipe is read as it comes
    }
    termios& keyMode = console.keyMode;
    keyMode = console.shellMode;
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
    console.endKeyCount = 0;
    for (int which : kEndKeys) {
        cc_t key = console.shellMode.c_cc[which];
        if (key != _POSIX_VDISABLE && (!jobControl || which == VEOF)) {
            console.endKeys[console.endKeyCount++] = key;
        }
    }
    for (int signo = 1; signo < NSIG; ++signo) {
        // A signal the caller chose to ignore (nohup, a background job) stays ignored, and one
        // the C library keeps for itself cannot be asked about.
        console.handled[signo] = !is_one_of(signo, kLeftAlone) &&
                                 sigaction(signo, nullptr, &console.saved[signo]) == 0 &&
                                 console.saved[signo].sa_handler != SIG_IGN;
        if (console.handled[signo]) {
            catch_signal(signo,
                         signo == SIGCONT              ? on_cont
                         : is_one_of(signo, kStopping) ? on_stop
                                                       : on_end,
                         signo == SIGCONT || is_one_of(signo, kStopping) ? SA_RESTART : 0);
        }
    }
    // Only a key pressed after the warning may answer it. A warning written to the terminal is
    // there as soon as the write returns, so the type-ahead goes now, before it is written: a key
    // pressed after it is kept however late the program gets to read it. A warning written
    // anywhere else may still wait for its reader, and the type-ahead goes at the first wait for
    // a key; from then on a slow reader of a pipe is waited for (key_byte).
    struct stat output;
    bool pipe = fstat(STDOUT_FILENO, &output) == 0 &&
                (S_ISFIFO(output.st_mode) || S_ISSOCK(output.st_mode));
    console.outputIsSocket = pipe && S_ISSOCK(output.st_mode);
    console.warningUnread = pipe;
    console.keyModeDue = !(isatty(STDOUT_FILENO) == 1 && own_terminal());
    set_mode(keyMode, TCSAFLUSH);
}

int key_read() {
    // From a file or a pipe the bytes come as they are: the prompt makes its line of them.
    if (!console.terminal) {
        return read_byte(-1);
    }
    for (;;) {
        int key = terminal_key(key_byte);
        if (key < 0 || !console.keyTooEarly) {
            return key;
        }
    }
}

void keys_end() {
    if (!console.terminal) {
        return;
    }
    // No handler may set key mode again between the two steps: a signal that comes meanwhile
    // waits, and then acts as the caller had it, on the shell's mode.
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before);
    set_mode(console.shellMode, TCSANOW);
    for (int signo = 1; signo < NSIG; ++signo) {
        if (console.handled[signo]) {
            sigaction(signo, &console.saved[signo], nullptr);
        }
    }
    console.terminal = false;
    console.keyModeDue = false;
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void endings_hold() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &console.beforeHold);
}

void endings_release() {
    sigprocmask(SIG_SETMASK, &console.beforeHold, nullptr);
}

} // namespace platform
