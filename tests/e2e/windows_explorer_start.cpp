// windows_explorer_start PROGRAM CITY: starts PROGRAM CITY as Explorer starts a program that a
// city is dropped onto, on a console of its own with a window (under wine that window needs a
// display), and plays the player at that window: once the prompt shows it types y; once the
// hold shows, it says whether the program still runs a second later, and types a key. It prints
// what the window showed and the program's exit code, and ends with 0 when every step came.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

// The text of the console's whole buffer, its rows one to a line, their trailing blanks dropped.
std::wstring screen(HANDLE out) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out, &info)) {
        return L"";
    }
    std::wstring text;
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; y < info.dwSize.Y; ++y) {
        DWORD got = 0;
        ReadConsoleOutputCharacterW(out, row.data(), static_cast<DWORD>(row.size()), {0, y}, &got);
        std::wstring line = row.substr(0, got);
        line.erase(line.find_last_not_of(L' ') + 1);
        text += line + L"\n";
    }
    return text;
}

HANDLE console_file(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// Whether this program is on the console of that process, once it has one.
bool attach(DWORD process) {
    FreeConsole();
    for (int i = 0; i < 200; ++i) {
        if (AttachConsole(process)) {
            return true;
        }
        Sleep(50);
    }
    return false;
}

bool wait_for(const std::wstring& text) {
    HANDLE out = console_file(L"CONOUT$");
    for (int i = 0; i < 2400; ++i) { // two minutes: a first start of wine can take a while
        if (screen(out).find(text) != std::wstring::npos) {
            CloseHandle(out);
            return true;
        }
        Sleep(50);
    }
    CloseHandle(out);
    return false;
}

void type(wchar_t key) {
    INPUT_RECORD records[2] = {};
    for (int i = 0; i < 2; ++i) {
        records[i].EventType = KEY_EVENT;
        records[i].Event.KeyEvent.bKeyDown = i == 0;
        records[i].Event.KeyEvent.wRepeatCount = 1;
        records[i].Event.KeyEvent.uChar.UnicodeChar = key;
    }
    HANDLE in = console_file(L"CONIN$");
    DWORD put = 0;
    WriteConsoleInputW(in, records, 2, &put);
    CloseHandle(in);
}

std::string utf8(const std::wstring& text) {
    int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(), length, nullptr, nullptr);
    out.resize(out.size() - 1);
    return out;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        std::fputs("usage: windows_explorer_start PROGRAM CITY\n", stderr);
        return 2;
    }
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    PROCESS_INFORMATION process = {};
    std::wstring line = L"\"" + std::wstring(argv[1]) + L"\" " + argv[2];
    if (!CreateProcessW(argv[1], line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                        nullptr, &start, &process)) {
        std::fprintf(stderr, "windows_explorer_start: no start: error %lu\n", GetLastError());
        return 2;
    }
    bool attached = attach(process.dwProcessId);
    bool prompted = attached && wait_for(L"wish to continue?(Y/N)");
    bool held = false;
    bool stayed = false;
    if (prompted) {
        Sleep(800); // past the drop of type-ahead, as a player answers
        type(L'y');
        // Explorer shares no console with the program: this one leaves it at once, before the
        // program has patched the city and asks who else is on its console, and comes back once
        // it has had time to.
        FreeConsole();
        Sleep(1500);
        held = attach(process.dwProcessId) && wait_for(L"Press any key to close this window.");
        stayed = held && WaitForSingleObject(process.hProcess, 1000) == WAIT_TIMEOUT;
        type(L'k');
    }
    bool ended = WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(process.hProcess, 99);
    }
    DWORD code = 99;
    GetExitCodeProcess(process.hProcess, &code);
    HANDLE out = console_file(L"CONOUT$");
    std::printf("attached %d prompted %d held %d stayed %d ended %d code %lu\n%s", attached,
                prompted, held, stayed, ended, code, utf8(screen(out)).c_str());
    return attached && prompted && held && stayed && ended ? 0 : 1;
}
