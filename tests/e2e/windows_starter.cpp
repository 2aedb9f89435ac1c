// windows_starter PROGRAM [ARGUMENTS...]: starts PROGRAM on this console and ends with its exit
// code, as "cmd /c" does, but through the tests' one start that tries a refused start again (a
// busy wine now and then refuses one, and cmd then says the program is no command). The
// arguments go on as they came, quoting and all.
#include "support/run_program_windows.h"

#include <cstdio>
#include <stdexcept>

namespace {

// The command line behind its first word (this program's own name).
const wchar_t* after_first_word(const wchar_t* line) {
    bool quoted = false;
    for (; *line != L'\0' && (quoted || (*line != L' ' && *line != L'\t')); ++line) {
        if (*line == L'"') {
            quoted = !quoted;
        }
    }
    while (*line == L' ' || *line == L'\t') {
        ++line;
    }
    return line;
}

std::string utf8(const wchar_t* text) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

// Ctrl-C reaches every program on the console; this one waits for the program's own end. (A
// handler, not the ignoring that SetConsoleCtrlHandler(nullptr, TRUE) sets: the program would
// inherit that.)
BOOL WINAPI wait_on(DWORD) {
    return TRUE;
}

// Longer than any suite may take; a program still running then is ended.
const DWORD kLongest = 15 * 60 * 1000;

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fputs("usage: windows_starter PROGRAM [ARGUMENTS...]\n", stderr);
        return 2;
    }
    SetConsoleCtrlHandler(wait_on, TRUE);
    PROCESS_INFORMATION started = {};
    try {
        started = start_program(utf8(argv[1]), after_first_word(GetCommandLineW()), ".",
                                GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                                GetStdHandle(STD_ERROR_HANDLE));
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "windows_starter: %s\n", e.what());
        return 2;
    }
    CloseHandle(started.hThread);
    DWORD code = 2;
    if (WaitForSingleObject(started.hProcess, kLongest) == WAIT_OBJECT_0) {
        GetExitCodeProcess(started.hProcess, &code);
    } else {
        TerminateProcess(started.hProcess, code);
    }
    CloseHandle(started.hProcess);
    return static_cast<int>(code);
}
