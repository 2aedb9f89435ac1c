/*
 * Ties a child process to the lifetime of an object: the constructor starts it, running polls it,
 * and the destructor ends and reaps it.
 */
#include "support/background.h"
#include "support/spawn.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

Background::Background(const std::vector<std::string>& command, const std::string& log,
                       int keepFd) {
    pid = spawn(command, "", [&] {
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0), dup2(out, 1), dup2(out, 2);
        // Other inherited descriptors below 256 are closed, so the program cannot hold a test's
        // pipes or files open.
        for (int fd = 3; fd < 256; ++fd) {
            if (fd != keepFd) {
                close(fd);
            }
        }
    });
}

Background::~Background() {
    // kill with -1 would signal every process the user may signal.
    if (pid <= 0) {
        return;
    }
    kill(pid, SIGTERM);
    auto end = std::chrono::steady_clock::now() + 2s;
    while (waitpid(pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
}

bool Background::running() const {
    // Zeroed because waitid also returns 0 when nothing has ended; si_pid then tells the two
    // apart.
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}
