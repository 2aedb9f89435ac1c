// Windows hands over the command line in UTF-16; the program works in UTF-8.
#include "front/run.h"
#include "platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdlib.h>

namespace {

// A standard handle that the parent left dangling is dropped before anything is opened: the
// city's handle could otherwise take its value, and the messages would be written into the
// city or its bytes read as the answer. So is a folder: wine hands the folder it starts in to a
// program whose descriptor the shell closed (">&-"). A null handle reads and writes nothing, as
// the null device does, which the POSIX layer puts in place of a closed descriptor.
bool dead_or_folder(HANDLE handle) {
    DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_UNKNOWN && GetLastError() == ERROR_INVALID_HANDLE) {
        return true;
    }
    // Asked for the standard information alone: wine answers no fuller question about a handle
    // it made of a host descriptor.
    FILE_STANDARD_INFO about;
    return type == FILE_TYPE_DISK &&
           GetFileInformationByHandleEx(handle, FileStandardInfo, &about, sizeof about) &&
           about.Directory;
}

void drop_dead_standard_handles() {
    const DWORD standard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (DWORD which : standard) {
        HANDLE handle = GetStdHandle(which);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE && dead_or_folder(handle)) {
            SetStdHandle(which, nullptr);
        }
    }
}

// The run's status, which the hold keeps whatever ends it.
int runStatus = 0;

// Ctrl-C while the outcome is held changes nothing: the run's own status stands.
BOOL WINAPI end_with_run_status(DWORD) {
    ExitProcess(static_cast<UINT>(runStatus));
    return TRUE;
}

// Started from Explorer (a double-click, or a city dropped onto the program), the console is the
// program's own and its window closes the moment it ends. Then the outcome is held on screen
// until a key, read as the prompt reads one. Started from a shell, or with input or output
// redirected, the program never waits; nor where its console has no window that shows, as
// under wine on a Linux terminal, where the terminal stays once the program ends.
void hold_window_if_alone(int status) {
    DWORD mode = 0, processes[2];
    HWND window = GetConsoleWindow();
    if (!GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) ||
        !GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) ||
        GetConsoleProcessList(processes, 2) != 1 || window == nullptr || !IsWindowVisible(window)) {
        return;
    }
    runStatus = status;
    const char message[] = "\nPress any key to close this window.\n";
    platform::keys_begin();
    // Called before the prompt's own handler, which would end with the interrupted status.
    SetConsoleCtrlHandler(end_with_run_status, TRUE);
    platform::console_write(message, sizeof message - 1);
    platform::key_read();
    platform::keys_end();
}

} // namespace

int wmain(int argc, wchar_t** wargv) {
    drop_dead_standard_handles();
    char** argv = static_cast<char**>(malloc(sizeof(char*) * (static_cast<size_t>(argc) + 1)));
    if (argv == nullptr) {
        return 1;
    }
    for (int i = 0; i < argc; ++i) {
        int length = WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, nullptr, 0, nullptr, nullptr);
        argv[i] = static_cast<char*>(malloc(static_cast<size_t>(length > 0 ? length : 1)));
        if (argv[i] == nullptr) {
            return 1;
        }
        argv[i][0] = '\0';
        WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, argv[i], length, nullptr, nullptr);
    }
    argv[argc] = nullptr;
    int status = run(argc, argv);
    hold_window_if_alone(status);
    return status;
}
