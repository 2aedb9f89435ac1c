// Starts a program as a child process, the way every POSIX runner of the tests does.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// Forks and runs command (command[0] is the program's path) in folder, or where this process
// is when folder is empty. In the child every signal first gets its default action and none is
// blocked, whatever this process inherited (Python, for one, starts its children with SIGPIPE
// and SIGXFSZ ignored); then it moves to folder, and prepare() sets up its descriptors and
// anything else. A child that cannot start ends with status 127.
pid_t spawn(const std::vector<std::string>& command, const std::string& folder,
            const std::function<void()>& prepare);

// The wait status of a child, once it has ended.
int wait_for_child(pid_t child);
// The same within the given milliseconds; a child still running then is killed (SIGKILL), and
// its status says so.
int wait_for_child_within(pid_t child, int milliseconds);
