// The Windows layer's console: the messages, the keys of the prompt and the console's events
// (Ctrl-C, Ctrl-Break, a closed window) through the Win32 API.
#include "platform/platform.h"
#include "platform/terminal_keys.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// A text goes out in one write of at most this many of its bytes: every message of the program
// fits. Only a name written to a file or a pipe can be longer (at a console the name goes out a
// character per write), and there the bytes go on as they are, wherever a piece ends.
const DWORD kPiece = 4096;
const DWORD kSequenceMilliseconds = platform::kSequenceMilliseconds;
// How long keys typed before the warning may go on arriving.
const DWORD kTypeAheadMilliseconds = 500;

// Whether the console's events wait: not held, held, or held with one come in meanwhile.
enum : LONG { kFree, kHeld, kPending };

struct Console {
    // Key mode is on: standard input is a console, whose mode was found as foundMode.
    bool keyMode = false;
    DWORD foundMode = 0;
    // The keys typed before the warning are still to be thrown away, at the first read.
    bool typeAheadLeft = false;
    // The character of a key pressed with Alt, handed over after the ESC that stands for Alt.
    int altKey = -1;
    bool handlerOn = false;
    // Set by the main thread and by the console's own thread, which runs the handler.
    volatile LONG endings = kFree;
    // The text with CR LF for each line end, in UTF-8 and, for a console, in UTF-16.
    char bytes[2 * kPiece];
    wchar_t wide[2 * kPiece];
};

Console console;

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
bool write_piece(HANDLE out, bool toConsole, const char* text, DWORD length) {
    if (!toConsole) {
        return write_all(out, text, length);
    }
    // Each UTF-8 byte makes at most one UTF-16 unit.
    int count = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), console.wide,
                                    static_cast<int>(2 * kPiece));
    DWORD put = 0;
    return WriteConsoleW(out, console.wide, static_cast<DWORD>(count), &put, nullptr) &&
           put == static_cast<DWORD>(count);
}

// Ends the program as Ctrl-C does where nobody handles it, with the status Windows gives an
// interrupted program, which no caller takes for success; the console's input is put back first.
void end_interrupted() {
    if (console.keyMode) {
        SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), console.foundMode);
    }
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

// Ctrl-C, Ctrl-Break, a closed window, a logoff or a shutdown. While endings are held, the event
// waits for endings_release(); a closed window ends the program the moment this handler
// returns, so for that one the handler does not return, and the program ends at the release.
BOOL WINAPI on_console_event(DWORD event) {
    if (InterlockedCompareExchange(&console.endings, kPending, kHeld) == kFree) {
        end_interrupted();
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        Sleep(INFINITE);
    }
    return TRUE;
}

void handle_console_events() {
    if (!console.handlerOn) {
        console.handlerOn = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
    }
}

// The console's typed characters as a terminal sends them: a key pressed with Alt (not AltGr,
// which is Ctrl with Alt) comes as ESC and its character. A console on a terminal (wine's)
// turns the ESC of each sequence it does not know into Alt on the next character, so keypad 9
// in application mode (ESC O y) arrives as Alt+O and then a plain y. Keys that type nothing
// (Shift, cursor keys), releases and other events are skipped.
int console_byte(bool soon) {
    if (console.altKey >= 0) {
        int key = console.altKey;
        console.altKey = -1;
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
            console.altKey = byte;
            return 0x1b;
        }
        return byte;
    }
}

// Whether keys came in after all, asked of the console itself.
bool keys_on_their_way(HANDLE in) {
    DWORD count = 0;
    return GetNumberOfConsoleInputEvents(in, &count) && count > 0;
}

// Only a key pressed after the warning may answer it, and the warning is out whole once the
// first key is asked for: every key before that is thrown away. A console on a terminal (wine's)
// takes the terminal's keys only once a program waits for them (until then the terminal holds
// them, in its line mode), so keys typed before the program started, or while the warning was
// being written, arrive only now: they are waited for, as long as they keep coming, and thrown
// away too. While the console is still making a key record of a key (its first waits for wine's
// desktop to start), a wait is not held up, but a question to the console is answered only once
// the key is in.
void drop_type_ahead(HANDLE in) {
    DWORD start = GetTickCount();
    do {
        FlushConsoleInputBuffer(in);
    } while (
        GetTickCount() - start < kTypeAheadMilliseconds &&
        (WaitForSingleObject(in, kSequenceMilliseconds) == WAIT_OBJECT_0 || keys_on_their_way(in)));
    console.altKey = -1;
}

} // namespace

namespace platform {

bool console_write(const char* text, size_t length) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    // Started without a standard output, the program writes to nothing, as to NUL, as the POSIX
    // layer writes to /dev/null in place of a closed one.
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        return true;
    }
    DWORD mode = 0;
    bool toConsole = GetConsoleMode(out, &mode) != 0;
    // Windows line ends: each "\n" goes out as CR LF.
    while (length > 0) {
        DWORD taken = length < kPiece ? static_cast<DWORD>(length) : kPiece;
        DWORD used = 0;
        for (DWORD i = 0; i < taken; ++i) {
            if (text[i] == '\n') {
                console.bytes[used++] = '\r';
            }
            console.bytes[used++] = text[i];
        }
        if (!write_piece(out, toConsole, console.bytes, used)) {
            return false;
        }
        text += taken;
        length -= taken;
    }
    return true;
}

bool console_is_terminal() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

// A console on a terminal (wine's) hands U+0080..U+009F on to it in UTF-8.
bool console_has_8bit_controls() {
    return true;
}

bool input_is_typed() {
    DWORD mode;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// Ctrl-C at the prompt reaches the program through its console whatever its input is: a pipe
// or a file that has not answered yet is waited on as a typed key is.
void keys_begin() {
    handle_console_events();
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (!GetConsoleMode(in, &console.foundMode)) {
        return;
    }
    DWORD lineModes = ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT;
    SetConsoleMode(in, (console.foundMode & ~lineModes) | ENABLE_PROCESSED_INPUT);
    console.keyMode = true;
    console.typeAheadLeft = true;
}

int key_read() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (!console.keyMode) {
        unsigned char byte = 0;
        DWORD got = 0;
        if (!ReadFile(in, &byte, 1, &got, nullptr) || got != 1) {
            return -1;
        }
        return byte;
    }
    if (console.typeAheadLeft) {
        console.typeAheadLeft = false;
        drop_type_ahead(in);
    }
    return terminal_key(console_byte);
}

void keys_end() {
    if (console.keyMode) {
        SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), console.foundMode);
        console.keyMode = false;
    }
}

void endings_hold() {
    handle_console_events();
    InterlockedExchange(&console.endings, kHeld);
}

void endings_release() {
    if (InterlockedExchange(&console.endings, kFree) == kPending) {
        end_interrupted();
    }
}

} // namespace platform
