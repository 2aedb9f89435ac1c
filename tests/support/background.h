// A program started in the background for a test, its output in a log, ended when this goes.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct Background {
    pid_t pid = -1;
    // keepFd: a descriptor the program keeps open, as Xvfb's -displayfd needs.
    Background(const std::vector<std::string>& command, const std::string& log, int keepFd = -1);
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    // SIGTERM, then SIGKILL if it has not ended soon: DOSBox catches SIGTERM and may not heed it.
    ~Background();
    // Whether it is still running; it stays waitable.
    bool running() const;
};
