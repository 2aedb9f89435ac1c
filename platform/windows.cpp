// The Windows layer: the console and files through the Win32 API. File names arrive as UTF-8
// (see windows_main.cpp) and are opened by their wide form, so any name the system allows works.
#include "platform/platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdlib.h>

namespace {

// Files are known to the shared code by their slot here, never by the system's handle, and the
// console is reached only through GetStdHandle: a slot number is no standard handle.
const int kFileSlots = 8;
// Console output goes out in chunks of at most this many UTF-8 bytes.
const DWORD kChunk = 256;
// A chunk is cut only before a character begins, once this full: the rest of a character (three
// bytes at most) and a CR LF still fit.
const DWORD kChunkFull = kChunk - 8;
HANDLE files[kFileSlots];
bool consoleInput = false;
DWORD foundInputMode = 0;

void write_all(HANDLE out, const char* text, DWORD length) {
    while (length > 0) {
        DWORD put = 0;
        if (!WriteFile(out, text, length, &put, nullptr) || put == 0) {
            return;
        }
        text += put;
        length -= put;
    }
}

// A console shows UTF-16; a file or pipe gets the UTF-8 bytes themselves.
void write_out(const char* text, DWORD length) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(out, &mode)) {
        write_all(out, text, length);
        return;
    }
    // Each UTF-8 byte makes at most one UTF-16 unit.
    wchar_t wide[kChunk];
    int count = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), wide,
                                    static_cast<int>(kChunk));
    DWORD put = 0;
    WriteConsoleW(out, wide, static_cast<DWORD>(count), &put, nullptr);
}

// Ctrl-C, Ctrl-Break or a closed window at the prompt: the console is put back and the program
// ends with the status Windows gives an interrupted program, which no caller takes for success.
// Nothing has been written by then.
BOOL WINAPI on_console_break(DWORD) {
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), foundInputMode);
    ExitProcess(STATUS_CONTROL_C_EXIT);
    return TRUE;
}

OVERLAPPED at_offset(uint32_t offset) {
    OVERLAPPED at;
    ZeroMemory(&at, sizeof at);
    at.Offset = offset;
    return at;
}

} // namespace

namespace platform {

void console_write(const char* text, size_t length) {
    // Windows line ends: each "\n" goes out as CR LF. A chunk never ends inside a UTF-8
    // sequence, so a console shows every character whole.
    char buffer[kChunk];
    DWORD used = 0;
    for (size_t i = 0; i < length; ++i) {
        bool continues = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        if (used >= kChunkFull && !continues) {
            write_out(buffer, used);
            used = 0;
        }
        if (text[i] == '\n') {
            buffer[used++] = '\r';
        }
        buffer[used++] = text[i];
    }
    if (used > 0) {
        write_out(buffer, used);
    }
}

void keys_begin() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    consoleInput = GetConsoleMode(in, &foundInputMode) != 0;
    if (!consoleInput) {
        return;
    }
    SetConsoleCtrlHandler(on_console_break, TRUE);
    SetConsoleMode(in, (foundInputMode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT)) |
                           ENABLE_PROCESSED_INPUT);
    // Only a key pressed after the warning may answer it.
    FlushConsoleInputBuffer(in);
}

int key_read() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (consoleInput) {
        wchar_t key = 0;
        DWORD got = 0;
        if (!ReadConsoleW(in, &key, 1, &got, nullptr) || got != 1) {
            return -1;
        }
        return key < 0x100 ? key : 0; // beyond Latin-1 it can be neither Y nor N
    }
    unsigned char byte = 0;
    DWORD got = 0;
    if (!ReadFile(in, &byte, 1, &got, nullptr) || got != 1) {
        return -1;
    }
    return byte;
}

void keys_end() {
    if (!consoleInput) {
        return;
    }
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), foundInputMode);
    SetConsoleCtrlHandler(on_console_break, FALSE);
    consoleInput = false;
}

int file_open(const char* name) {
    int slot = 0;
    while (slot < kFileSlots && files[slot] != nullptr) {
        ++slot;
    }
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
    if (slot == kFileSlots || length <= 0) {
        return -1;
    }
    wchar_t* wide = static_cast<wchar_t*>(malloc(sizeof(wchar_t) * static_cast<size_t>(length)));
    if (wide == nullptr) {
        return -1;
    }
    MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, length);
    // A directory cannot be opened this way; a device such as CON or NUL is turned away below.
    HANDLE file = CreateFileW(wide, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    free(wide);
    if (file == INVALID_HANDLE_VALUE) {
        return -1;
    }
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return -1;
    }
    files[slot] = file;
    return slot;
}

int32_t file_read_at(int file, uint32_t offset, void* buffer, uint16_t length) {
    OVERLAPPED at = at_offset(offset);
    DWORD got = 0;
    if (!ReadFile(files[file], buffer, length, &got, &at)) {
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return static_cast<int32_t>(got);
}

bool file_write_at(int file, uint32_t offset, const void* data, uint16_t length) {
    OVERLAPPED at = at_offset(offset);
    DWORD put = 0;
    return WriteFile(files[file], data, length, &put, &at) && put == length;
}

bool file_close(int file) {
    HANDLE handle = files[file];
    files[file] = nullptr;
    return CloseHandle(handle) != 0;
}

void* memory_block(size_t size) {
    return malloc(size);
}

} // namespace platform
