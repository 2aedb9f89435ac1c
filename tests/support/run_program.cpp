/*
 * Runs a program to its end with its standard streams redirected, then gathers its output, exit
 * status and unread input. The streams go through files in a temporary folder, so output of any
 * length cannot block the child as a full pipe would.
 */
#include "support/run_program.h"
#include "support/spawn.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

ProgramRun run_program(const std::vector<std::string>& command, const std::string& folder,
                       const std::string& input, const std::vector<int>& closed,
                       const std::string& inputDevice) {
    TempDir io;
    write_file(io.path("in"), Bytes(input.begin(), input.end()));
    // Opened here, so that what the program leaves of its input can be read after it, from the
    // same open file.
    int keys = open(inputDevice.empty() ? io.path("in").c_str() : inputDevice.c_str(),
                    O_RDONLY | O_CLOEXEC);
    pid_t child = spawn(command, folder, [&] {
        // Shares its file offset with keys; if keys failed to open, dup fails too and the child
        // exits with 127.
        int in = dup(keys);
        int out = open(io.path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(io.path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0) {
            _exit(127);
        }
        close(in);
        close(out);
        close(err);
        // Closed after the redirection, so that 0, 1 or 2 can be listed.
        for (int fd : closed) {
            close(fd);
        }
    });
    int wstatus = wait_for_child(child);
    ProgramRun run;
    run.output = read_text(io.path("out"));
    run.errors = read_text(io.path("err"));
    // -1 means ended by a signal.
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    char buffer[4096];
    // Given "yn", a program that read only "y" leaves "n"; a device is skipped, as it might block
    // or never end.
    for (ssize_t got = 1; keys >= 0 && inputDevice.empty() && got > 0;) {
        got = read(keys, buffer, sizeof buffer);
        run.unread.append(buffer, static_cast<std::size_t>(got > 0 ? got : 0));
    }
    if (keys >= 0) {
        close(keys);
    }
    return run;
}
