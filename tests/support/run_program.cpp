#include "support/run_program.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

ProgramRun run_program(const std::vector<std::string>& command, const std::string& folder,
                       const std::string& input, const std::vector<int>& closed,
                       const std::string& inputDevice) {
    TempDir io;
    write_file(io.path("in"), Bytes(input.begin(), input.end()));
    pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        int in = open(inputDevice.empty() ? io.path("in").c_str() : inputDevice.c_str(), O_RDONLY);
        int out = open(io.path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(io.path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0 || chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        close(in);
        close(out);
        close(err);
        for (int fd : closed) {
            close(fd);
        }
        std::vector<char*> argv;
        for (const std::string& word : command) {
            argv.push_back(const_cast<char*>(word.c_str()));
        }
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int wstatus = 0;
    while (waitpid(child, &wstatus, 0) < 0) {
    }
    ProgramRun run;
    run.output = read_text(io.path("out"));
    run.errors = read_text(io.path("err"));
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return run;
}
