// Windows hands over the command line in UTF-16; the program works in UTF-8.
#include "front/run.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdlib.h>

namespace {

// A standard handle that the parent left dangling is dropped before anything is opened: the
// city's handle could otherwise take its value, and the messages would be written into the
// city or its bytes read as the answer. A null handle reads and writes nothing.
void drop_dead_standard_handles() {
    const DWORD standard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (DWORD which : standard) {
        HANDLE handle = GetStdHandle(which);
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
            continue;
        }
        if (GetFileType(handle) == FILE_TYPE_UNKNOWN && GetLastError() == ERROR_INVALID_HANDLE) {
            SetStdHandle(which, nullptr);
        }
    }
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
    return run(argc, argv);
}
