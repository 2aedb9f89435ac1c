// Runs a program in a folder with files for its standard input, output and error.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    std::string output;
    std::string errors;
    int status;         // the exit status, or -1 when a signal ended it
    std::string unread; // what the program left of its input, read from the same open file
};

// input is all of standard input, unless inputDevice names a device to read it from instead.
// closed: standard descriptors (0, 1, 2) that the program is started without.
ProgramRun run_program(const std::vector<std::string>& command, const std::string& folder,
                       const std::string& input, const std::vector<int>& closed = {},
                       const std::string& inputDevice = "");
