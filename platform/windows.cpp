// The Windows layer: the console and files through the Win32 API. File names arrive as UTF-8
// (see windows_main.cpp) and are opened by their wide form, so any name the system allows works.
#include "platform/platform.h"
#include "platform/terminal_keys.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <stdlib.h>

namespace {

// The one city is known to the shared code as slot 0, never by the system's handle, and the
// console is reached only through GetStdHandle: a slot number is no standard handle.
HANDLE city = nullptr;
// Console output goes out in chunks of at most this many UTF-8 bytes.
const DWORD kChunk = 256;
// A chunk is cut before a character begins, once this full: the rest of a character (three
// bytes at most) and a CR LF still fit. Bytes that begin none (invalid UTF-8) are cut at the end.
const DWORD kChunkFull = kChunk - 8;
bool consoleInput = false;
DWORD foundInputMode = 0;
const DWORD kSequenceMilliseconds = platform::kSequenceMilliseconds;
// How long keys typed before the warning may go on arriving.
const DWORD kTypeAheadMilliseconds = 500;
// The character of a key pressed with Alt, handed over after the ESC that stands for Alt.
int altKey = -1;
// The keys typed before the first read are still to be thrown away.
bool typeAheadLeft = false;

bool write_all(HANDLE out, const char* text, DWORD length) {
    while (length > 0) {
        DWORD put = 0;
        if (!WriteFile(out, text, length, &put, nullptr) || put == 0) {
            return false;
        }
        text += put;
        length -= put;
    }
    return true;
}

// A console shows UTF-16; a file or pipe gets the UTF-8 bytes themselves.
bool write_out(const char* text, DWORD length) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    // Started without a standard output, the program writes to nothing, as to NUL, as the POSIX
    // layer writes to /dev/null in place of a closed one.
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        return true;
    }
    DWORD mode = 0;
    if (!GetConsoleMode(out, &mode)) {
        return write_all(out, text, length);
    }
    // Each UTF-8 byte makes at most one UTF-16 unit.
    wchar_t wide[kChunk];
    int count = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), wide,
                                    static_cast<int>(kChunk));
    DWORD put = 0;
    return WriteConsoleW(out, wide, static_cast<DWORD>(count), &put, nullptr) &&
           put == static_cast<DWORD>(count);
}

// Ctrl-C, Ctrl-Break or a closed window at the prompt: the console is put back and the program
// ends with the status Windows gives an interrupted program, which no caller takes for success.
// Nothing has been written by then.
BOOL WINAPI on_console_break(DWORD) {
    SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), foundInputMode);
    ExitProcess(STATUS_CONTROL_C_EXIT);
    return TRUE;
}

bool starts_with(const wchar_t* text, const wchar_t* prefix) {
    for (; *prefix != L'\0'; ++text, ++prefix) {
        if (*text != *prefix) {
            return false;
        }
    }
    return true;
}

bool in_device_namespace(const wchar_t* full) {
    if (starts_with(full, L"\\\\.\\")) {
        return true;
    }
    if (!starts_with(full, L"\\\\?\\")) {
        return false;
    }
    // Behind \\?\ only a drive (C:\) or a share (UNC\) is a disk path. Each character is read
    // only once the one before it has been found to be no terminator.
    const wchar_t* rest = full + 4;
    bool drive = rest[0] != L'\0' && rest[1] == L':' && rest[2] == L'\\';
    return !drive && !starts_with(rest, L"UNC\\");
}

bool separator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// Windows drops the dots and blanks that end a name's last part, and the one dot that ends a
// folder's part of it, so "CITY.SC2." opens CITY.SC2: where the host keeps both (wine on Linux),
// that is another file than the one named. Such a name is no city. A \\?\ name reaches the
// system as it is written, so it opens the very file it names.
bool cut_by_windows(const wchar_t* name) {
    if (starts_with(name, L"\\\\?\\")) {
        return false;
    }
    const wchar_t* part = name;
    for (const wchar_t* at = name;; ++at) {
        if (*at != L'\0' && !separator(*at)) {
            continue;
        }
        size_t length = static_cast<size_t>(at - part);
        wchar_t last = length > 0 ? part[length - 1] : L'\0';
        if (*at == L'\0') {
            return last == L'.' || last == L' ';
        }
        bool relative = (length == 1 || length == 2) && part[0] == L'.'; // "." or ".."
        if (last == L'.' && !relative) {
            return true;
        }
        part = at + 1;
    }
}

// Whether a name leads to a plain disk file that may be written, found out before it is opened:
// opening a pipe connects to its server, and opening a device can act on it (a serial port's DTR
// line). Names in the device namespace (\\.\, and \\?\ other than a drive or a share) are no
// city; nor is a folder, a device, or a file with the read-only attribute, whoever runs the
// program.
bool plain_file(const wchar_t* name) {
    if (cut_by_windows(name)) {
        return false;
    }
    // The full form shows what a relative name such as COM1 or NUL stands for (\\.\COM1): by
    // its attributes such a device looks like a plain file.
    DWORD room = GetFullPathNameW(name, 0, nullptr, nullptr);
    wchar_t* full = room > 0 ? static_cast<wchar_t*>(malloc(sizeof(wchar_t) * room)) : nullptr;
    DWORD length = full != nullptr ? GetFullPathNameW(name, room, full, nullptr) : 0;
    // No full form (an empty name), no memory for it, or one that outgrew its room: no city.
    bool device = length == 0 || length >= room || in_device_namespace(full);
    free(full);
    if (device) {
        return false;
    }
    DWORD attributes = GetFileAttributesW(name);
    // Windows marks its own device objects with the device attribute; wine never does, so no suite
    // here can show what that bit alone refuses, and it stays for real Windows.
    const DWORD refused =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & refused) == 0;
}

HANDLE open_for_patching(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The name in UTF-16, in a block the caller frees; nullptr if it is no valid UTF-8.
wchar_t* wide_name(const char* name) {
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
    if (length <= 0) {
        return nullptr;
    }
    wchar_t* wide = static_cast<wchar_t*>(malloc(sizeof(wchar_t) * static_cast<size_t>(length)));
    if (wide != nullptr) {
        MultiByteToWideChar(CP_UTF8, 0, name, -1, wide, length);
    }
    return wide;
}

// The path that the system finds for an open file, in a block the caller frees; nullptr when it
// finds none.
wchar_t* final_path(HANDLE file) {
    DWORD room = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED);
    wchar_t* path = room > 0 ? static_cast<wchar_t*>(malloc(sizeof(wchar_t) * room)) : nullptr;
    DWORD length =
        path != nullptr ? GetFinalPathNameByHandleW(file, path, room, FILE_NAME_NORMALIZED) : 0;
    if (length == 0 || length >= room) {
        free(path);
        path = nullptr;
    }
    return path;
}

// Unit by unit: the system's own comparisons follow a language's rules, and two paths are the same
// only when they are the same.
bool same_final_path(HANDLE one, HANDLE other) {
    wchar_t* first = final_path(one);
    wchar_t* second = final_path(other);
    bool same = first != nullptr && second != nullptr;
    for (size_t i = 0; same && (first[i] != L'\0' || second[i] != L'\0'); ++i) {
        same = first[i] == second[i];
    }
    free(first);
    free(second);
    return same;
}

// Whether the name (a plain file, as plain_file found) leads to the open file: the same volume
// and file index, and the same final path: under wine the index is the host's inode, and two host
// filesystems behind one drive (Z:) can hold the same one. Where a path cannot be had, the name is
// opened again. The name is looked at through a handle that asks for the attributes alone, which
// no share mode refuses and which reads and writes nothing.
bool same_file(const wchar_t* name, HANDLE open) {
    HANDLE now = CreateFileW(name, FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (now == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION named, opened;
    bool same = GetFileInformationByHandle(now, &named) &&
                GetFileInformationByHandle(open, &opened) &&
                named.dwVolumeSerialNumber == opened.dwVolumeSerialNumber &&
                named.nFileIndexHigh == opened.nFileIndexHigh &&
                named.nFileIndexLow == opened.nFileIndexLow && same_final_path(now, open);
    CloseHandle(now);
    return same;
}

OVERLAPPED at_offset(uint32_t offset) {
    OVERLAPPED at;
    ZeroMemory(&at, sizeof at);
    at.Offset = offset;
    return at;
}

// The console's typed characters as a terminal sends them: a key pressed with Alt (not AltGr,
// which is Ctrl with Alt) comes as ESC and its character. A console on a terminal (wine's)
// turns the ESC of each sequence it does not know into Alt on the next character, so keypad 9
// in application mode (ESC O y) arrives as Alt+O and then a plain y. Keys that type nothing
// (Shift, cursor keys), releases and other events are skipped.
int console_byte(bool soon) {
    if (altKey >= 0) {
        int key = altKey;
        altKey = -1;
        return key;
    }
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD start = GetTickCount();
    for (;;) {
        if (soon) {
            DWORD waited = GetTickCount() - start;
            if (waited >= kSequenceMilliseconds ||
                WaitForSingleObject(in, kSequenceMilliseconds - waited) != WAIT_OBJECT_0) {
                return platform::kNothingSoon;
            }
        }
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(in, &record, 1, &got)) {
            return -1;
        }
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        if (got != 1 || record.EventType != KEY_EVENT || !key.bKeyDown ||
            key.uChar.UnicodeChar == 0) {
            continue;
        }
        wchar_t typed = key.uChar.UnicodeChar;
        int byte = typed < 0x100 ? typed : 0; // beyond Latin-1 it can be neither Y nor N
        DWORD state = key.dwControlKeyState;
        if ((state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0 &&
            (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) == 0) {
            altKey = byte;
            return 0x1b;
        }
        return byte;
    }
}

// Whether keys came in after all: wine's console makes key records of the terminal's bytes while
// it holds its console, and a wait is not held up meanwhile, but a question to the console is
// answered only once the key is in.
bool keys_on_their_way(HANDLE in) {
    DWORD count = 0;
    return GetNumberOfConsoleInputEvents(in, &count) && count > 0;
}

} // namespace

namespace platform {

bool console_write(const char* text, size_t length) {
    // Windows line ends: each "\n" goes out as CR LF. A chunk never ends inside a UTF-8
    // sequence, so a console shows every character whole.
    char buffer[kChunk];
    DWORD used = 0;
    bool whole = true;
    for (size_t i = 0; i < length; ++i) {
        bool continues = (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
        if (used >= kChunkFull && (!continues || used >= kChunk - 1)) {
            whole = write_out(buffer, used) && whole;
            used = 0;
        }
        if (text[i] == '\n') {
            buffer[used++] = '\r';
        }
        buffer[used++] = text[i];
    }
    return (used == 0 || write_out(buffer, used)) && whole;
}

void keys_begin() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    consoleInput = GetConsoleMode(in, &foundInputMode) != 0;
    if (!consoleInput) {
        return;
    }
    SetConsoleCtrlHandler(on_console_break, TRUE);
    DWORD lineModes = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
    SetConsoleMode(in, (foundInputMode & ~lineModes) | ENABLE_PROCESSED_INPUT);
    // A console on a terminal (wine's) leaves the terminal in its line mode, where the terminal
    // itself echoes and holds what is typed, until a program first waits for a key: this wait
    // makes it take the terminal's keys from now on, those held and those typed meanwhile.
    WaitForSingleObject(in, 0);
    // It makes key records of them with the desktop's keyboard, and its first key waits until
    // wine has started the desktop: started now, before the warning, the keys typed before it
    // come in soon enough to be thrown away, and a key pressed after it is not.
    GetDesktopWindow();
    typeAheadLeft = true;
}

int key_read() {
    // Only a key pressed after the warning may answer it, and the warning is out whole once the
    // first key is asked for: every key before that is thrown away. A console on a terminal
    // (wine's) takes the terminal's keys into its buffer only while a program waits for them, so
    // keys typed before the program started, or while the warning was being written, arrive only
    // once it waits: they are waited for, as long as they keep coming, and thrown away too.
    if (consoleInput && typeAheadLeft) {
        HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        DWORD start = GetTickCount();
        do {
            FlushConsoleInputBuffer(in);
        } while (GetTickCount() - start < kTypeAheadMilliseconds &&
                 (WaitForSingleObject(in, kSequenceMilliseconds) == WAIT_OBJECT_0 ||
                  keys_on_their_way(in)));
        altKey = -1;
    }
    typeAheadLeft = false;
    if (consoleInput) {
        return terminal_key(console_byte);
    }
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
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
    if (city != nullptr) {
        return -1;
    }
    wchar_t* wide = wide_name(name);
    if (wide == nullptr) {
        return -1;
    }
    HANDLE file = plain_file(wide) ? open_for_patching(wide) : INVALID_HANDLE_VALUE;
    free(wide);
    // The attributes that plain_file reads are a symbolic link's own, not those of what it leads
    // to: only the open handle shows that a link leads to a device. wine cannot make such a link
    // (CreateSymbolicLinkW reports success and makes nothing), so no suite here shows it.
    if (file != INVALID_HANDLE_VALUE && GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }
    if (file == INVALID_HANDLE_VALUE) {
        return -1;
    }
    city = file;
    return 0;
}

// The city was opened without FILE_SHARE_DELETE or FILE_SHARE_WRITE, which keeps other Windows
// programs from renaming, deleting or replacing it while the prompt waits. Under wine the host's
// own tools are not held to share modes (a Linux mv renames the open file), so the name is
// followed again here: the open file is kept only while the name still leads to it and it is
// still a city to patch; else the name is opened afresh, with every check.
int file_reopen(int file, const char* name) {
    wchar_t* wide = wide_name(name);
    bool keep = wide != nullptr && plain_file(wide) && same_file(wide, city);
    free(wide);
    if (keep) {
        return file;
    }
    file_close(file);
    return file_open(name);
}

int32_t file_read_at(int, uint32_t offset, void* buffer, uint16_t length) {
    OVERLAPPED at = at_offset(offset);
    DWORD got = 0;
    if (!ReadFile(city, buffer, length, &got, &at)) {
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    }
    return static_cast<int32_t>(got);
}

bool file_write_at(int, uint32_t offset, const void* data, uint16_t length) {
    OVERLAPPED at = at_offset(offset);
    DWORD put = 0;
    return WriteFile(city, data, length, &put, &at) && put == length;
}

bool file_close(int) {
    HANDLE handle = city;
    city = nullptr;
    return CloseHandle(handle) != 0;
}

void* memory_block(size_t size) {
    return malloc(size);
}

bool console_is_terminal() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// A console on a terminal (wine's) hands U+0080..U+009F on to it in UTF-8.
bool console_has_8bit_controls() {
    return true;
}

} // namespace platform

// Minimal forms; the console layer gives the full ones.
namespace platform {

bool input_is_typed() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

bool output_is_file(const char*) {
    return false;
}

void endings_hold() {}

void endings_release() {}

} // namespace platform
