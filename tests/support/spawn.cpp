/*
 * Forks, resets what the child inherited, runs the caller's setup there and replaces the child
 * with the program. The parent gets the process id and must pass it to one of the two waiting
 * functions, which also reap the child.
 */
#include "support/spawn.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

pid_t spawn(const std::vector<std::string>& command, const std::string& folder,
            const std::function<void()>& prepare) {
    std::vector<char*> argv;
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        for (int signo = 1; signo < NSIG; ++signo) {
            signal(signo, SIG_DFL);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (!folder.empty() && chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        prepare();
        execv(argv[0], argv.data());
        // Not exit(), which would run this process's exit handlers and flush its buffered output a
        // second time.
        _exit(127);
    }
    return child;
}

int wait_for_child(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        // A signal handled here only interrupts the wait, so it begins again.
        if (errno != EINTR) {
            throw std::runtime_error("the child cannot be waited for");
        }
    }
    return status;
}

int wait_for_child_within(pid_t child, int milliseconds) {
    int status = 0;
    for (int waited = 0; waited < milliseconds; waited += 10) {
        pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) {
            return status;
        }
        if (ended < 0 && errno != EINTR) {
            throw std::runtime_error("the child cannot be waited for");
        }
        poll(nullptr, 0, 10);
    }
    // If the child ended just now, it is still unreaped, so its number is not reused and its own
    // status comes back.
    kill(child, SIGKILL);
    return wait_for_child(child);
}
