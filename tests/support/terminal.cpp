#include "support/terminal.h"
#include "support/spawn.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts the command as a job of its own in the foreground, as a shell does: the shell gives
// the terminal to the job and takes it back from the background.
pid_t start_foreground_job(const std::vector<std::string>& command) {
    // Without this, tcsetpgrp called from a background group would stop the caller, and the shell
    // is in the background once the job has the terminal.
    signal(SIGTTOU, SIG_IGN);
    pid_t job = spawn(command, "", [] {
        signal(SIGTTOU, SIG_IGN);
        setpgid(0, 0);
        tcsetpgrp(STDIN_FILENO, getpgrp());
        // An ignored signal stays ignored across exec, so the program must get the default back.
        signal(SIGTTOU, SIG_DFL);
    });
    // Parent and child both set the group and the foreground, so it does not matter which of them
    // runs first.
    setpgid(job, job);
    tcsetpgrp(STDIN_FILENO, job);
    return job;
}

// The stand-in shell of Start::jobEndingSignal; it never returns.
[[noreturn]] void run_as_job(const std::vector<std::string>& command, int endingSignal) {
    pid_t job = start_foreground_job(command);
    int status = 0;
    // WUNTRACED reports a stop as well as an end; 101 tells that the job ended without stopping.
    if (waitpid(job, &status, WUNTRACED) != job || !WIFSTOPPED(status)) {
        _exit(101);
    }
    tcsetpgrp(STDIN_FILENO, getpgrp());
    // Sent while the job is stopped, a signal that it catches stays pending until SIGCONT, so the
    // job meets it as soon as it resumes.
    kill(job, endingSignal);
    kill(job, SIGCONT);
    if (waitpid(job, &status, WUNTRACED) != job || WIFSTOPPED(status)) {
        kill(job, SIGKILL);
        _exit(100);
    }
    // A job ended by SIGTERM (15) gives 143.
    _exit(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status));
}

// The stand-in shell of Start::resumable; it never returns.
[[noreturn]] void run_resumable(const std::vector<std::string>& command) {
    termios own{};
    tcgetattr(STDIN_FILENO, &own);
    pid_t job = start_foreground_job(command);
    int status = 0;
    while (waitpid(job, &status, WUNTRACED) == job && WIFSTOPPED(status)) {
        tcsetpgrp(STDIN_FILENO, getpgrp());
        termios left{};
        // The job's mode is read before the shell's own is put back, or the comparison below would
        // find no difference.
        tcgetattr(STDIN_FILENO, &left);
        tcsetattr(STDIN_FILENO, TCSANOW, &own);
        std::string said = left.c_lflag == own.c_lflag ? "" : "\r\nMode put back";
        said += "\r\nStopped\r\n";
        if (write(STDOUT_FILENO, said.data(), said.size()) < 0) {
            _exit(102);
        }
        std::string line;
        char byte = 0;
        // Stops at the g, leaving the newline unread; the end of input also leaves the loop, and
        // the job is continued then too.
        while (line.find("fg") == std::string::npos && read(STDIN_FILENO, &byte, 1) == 1) {
            line += byte;
        }
        // The job needs the terminal before it resumes, or its next read would be a background
        // read and stop it again.
        tcsetpgrp(STDIN_FILENO, job);
        kill(job, SIGCONT);
    }
    _exit(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status));
}

} // namespace

Terminal::Terminal(const std::vector<std::string>& command, const std::string& folder,
                   const Start& start) {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    std::string name = ptsname(master);
    // Held open here too, so that keys typed before the program starts are kept.
    int side = open(name.c_str(), O_RDWR | O_NOCTTY);
    // The child blocks on this pipe until the parent writes one byte.
    int go[2];
    if (side < 0 || pipe(go) != 0) {
        throw std::runtime_error("cannot open " + name);
    }
    termios modes{};
    tcgetattr(side, &modes);
    modes.c_lflag &= ~start.modesOff;
    modes.c_iflag |= start.inputModesOn;
    tcsetattr(side, TCSANOW, &modes);
    child = spawn(command, folder, [&] {
        // With its own copy of the write end open, the child would never see the pipe close if the
        // parent gave up.
        close(go[1]);
        // A new session has no controlling terminal yet, and its leader's pid is also the group
        // that the destructor kills.
        setsid();
        int tty = open(name.c_str(), O_RDWR | (start.noControllingTerminal ? O_NOCTTY : 0));
        if (!start.noControllingTerminal) {
            ioctl(tty, TIOCSCTTY, 0);
        }
        if (start.nonBlocking) {
            fcntl(tty, F_SETFL, fcntl(tty, F_GETFL) | O_NONBLOCK);
        }
        dup2(tty, 0), dup2(tty, 1), dup2(tty, 2);
        if (start.output >= 0) {
            dup2(start.output, 1);
            close(start.output);
        }
        if (start.input >= 0) {
            dup2(start.input, 0);
            close(start.input);
        }
        for (int fd : {tty, side, master}) {
            close(fd);
        }
        // Set here because spawn has already reset every signal to its default.
        for (int signo : start.ignored) {
            signal(signo, SIG_IGN);
        }
        char ready = 0;
        if (read(go[0], &ready, 1) != 1) {
            _exit(127);
        }
        if (start.jobEndingSignal != 0) {
            run_as_job(command, start.jobEndingSignal);
        }
        if (start.resumable) {
            run_resumable(command);
        }
    });
    close(go[0]);
    // Once the program's side is closed everywhere, reads from master fail, which is how wait_for
    // notices the end without waiting out its patience.
    close(side);
    if (!start.typeAhead.empty()) {
        // The terminal still echoes: once the keys show, they wait in its input queue.
        type(start.typeAhead);
        wait_for(start.typeAhead);
    }
    if (write(go[1], "", 1) != 1) {
        throw std::runtime_error("cannot start the program");
    }
    close(go[1]);
}

Terminal::~Terminal() {
    if (child > 0) {
        // The whole session's group: wine's processes (the program, its console) leave the
        // child's tree but stay in its group.
        kill(-child, SIGKILL);
        // Reaches a child that has not yet called setsid, when no group bears its pid.
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    close(master);
}

bool Terminal::wait_for(const std::string& text) {
    // Searches all of seen, so text shown earlier matches at once; clear seen first to wait for a
    // new occurrence.
    while (seen.find(text) == std::string::npos) {
        pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, patience) <= 0) {
            return false;
        }
        char buffer[256];
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

void Terminal::read_for(int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // Recomputed each round, so steady output cannot stretch the total time.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd p = {master, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            return;
        }
        char buffer[256];
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0) {
            return;
        }
        seen.append(buffer, static_cast<std::size_t>(got));
    }
}

bool Terminal::stays_quiet(int milliseconds) {
    pollfd p = {master, POLLIN, 0};
    // Leaves any output unread; a hang-up also wakes poll, so a program that has ended does not
    // count as quiet.
    return poll(&p, 1, milliseconds) == 0;
}

char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The name in parentheses may itself hold spaces or parentheses, so the last one counts: in
    // "12 (a b) S 1" it is at 7 and the state at 9.
    std::size_t after = line.rfind(')');
    return after == std::string::npos || after + 2 >= line.size() ? '?' : line[after + 2];
}

void Terminal::type(const std::string& keys) {
    // The foreground group's leader is the program (or the stand-in shell while a job is
    // stopped); a terminal that is no one's controlling terminal has none.
    pid_t reader = tcgetpgrp(master);
    if (reader <= 0) {
        reader = child;
    }
    for (int waited = 0; waited < patience; ++waited) {
        char state = process_state(reader);
        if (state != 'R' && state != 'D') {
            break;
        }
        poll(nullptr, 0, 1);
    }
    if (write(master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
        throw std::runtime_error("cannot type into the terminal");
    }
}

termios Terminal::mode() {
    termios t{};
    tcgetattr(master, &t);
    return t;
}

bool Terminal::wait_for_key_mode() {
    for (int waited = 0; waited < patience; waited += 10) {
        if ((mode().c_lflag & (ECHO | ICANON)) == 0) {
            return true;
        }
        // Reading while waiting keeps a full terminal from blocking the program before it changes
        // the mode.
        read_for(10);
    }
    return false;
}

bool Terminal::wait_for_queued(int bytes) {
    int side = open(ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK);
    int queued = 0;
    for (int waited = 0; side >= 0 && waited < patience; waited += 10) {
        if (ioctl(side, TIOCINQ, &queued) == 0 && queued >= bytes) {
            break;
        }
        poll(nullptr, 0, 10);
    }
    if (side >= 0) {
        close(side);
    }
    return queued >= bytes;
}

bool read_until(int fd, const std::string& text, std::string& out) {
    while (out.find(text) == std::string::npos) {
        pollfd ready = {fd, POLLIN, 0};
        char buffer[4096];
        ssize_t got = poll(&ready, 1, 5000) == 1 ? read(fd, buffer, sizeof buffer) : 0;
        if (got <= 0) {
            return false;
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// The bytes the program has read so far, from its files and its terminal alike.
static long long bytes_read(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string field;
    long long count = -1;
    while (io >> field && field != "rchar:") {
    }
    // If the file or field is missing, the stream has already failed and count stays -1.
    io >> count;
    return count;
}

bool Terminal::type_and_wait_read(const std::string& keys) {
    // Taken before typing, so that a quick read is not missed: from 5000, three keys need 5003.
    long long before = bytes_read(child);
    type(keys);
    for (int waited = 0; waited < patience; waited += 10) {
        if (before >= 0 && bytes_read(child) >= before + static_cast<long long>(keys.size())) {
            return true;
        }
        poll(nullptr, 0, 10);
    }
    return false;
}

bool Terminal::running() {
    siginfo_t info = {};
    return child > 0 &&
           waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

int Terminal::wait_exit() {
    int status = wait_for_child(child);
    // The system may reuse a reaped pid, so the destructor must not signal it.
    child = -1;
    return status;
}
