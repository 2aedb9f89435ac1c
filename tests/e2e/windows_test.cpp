// The scenarios, run through fundpoke.exe on Windows (under wine here).
#include "e2e/expected_text.h"
#include "e2e/scenarios.h"
#include "support/run_program.h"
#include "support/run_program_windows.h"
#include "support/sample_figures.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

class Windows : public testing::TestWithParam<Scenario> {};

TEST_P(Windows, PrintsExitsAndWritesAsExpected) {
    const Scenario& s = GetParam();
    TempDir dir;
    std::string cityName = s.args.empty() ? "" : dir.path(stored_name(s));
    std::filesystem::path city = utf8_path(cityName);
    if (s.kind == CityKind::File || s.kind == CityKind::ReadOnly) {
        write_file(cityName, s.city);
        if (s.kind == CityKind::ReadOnly) {
            // The read-only attribute: refused whoever runs the program.
            std::filesystem::permissions(city, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::remove);
        }
    } else if (s.kind == CityKind::Directory) {
        std::filesystem::create_directory(city);
    }
    std::vector<std::string> command = {FUNDPOKE_PROGRAM};
    command.insert(command.end(), s.args.begin(), s.args.end());

    ProgramRun run =
        run_program(command, dir.root, s.keys, s.closed, s.inputDevice == kNullDevice ? "NUL" : "");

    EXPECT_EQ(run.output, crlf(s.output));
    EXPECT_EQ(run.status, s.status);
    EXPECT_EQ(run.errors, "");
    if (s.kind == CityKind::File || s.kind == CityKind::ReadOnly) {
        EXPECT_EQ(read_file(cityName), expected_city(s));
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Windows, testing::ValuesIn(scenarios(kWindowsOffers)),
                         [](const auto& info) { return test_name(info.param); });

// A pipe named as the city is never opened: opening it would connect to the pipe's server.
TEST(WindowsNames, PipeServerIsNeverConnectedTo) {
    std::string name = "\\\\.\\pipe\\fundpoke-" + std::to_string(GetCurrentProcessId());
    std::wstring wide(name.begin(), name.end());
    HANDLE server = CreateNamedPipeW(wide.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                     PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    OVERLAPPED connect = {};
    connect.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_FALSE(ConnectNamedPipe(server, &connect));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    TempDir dir;
    ProgramRun run = run_program({FUNDPOKE_PROGRAM, name}, dir.root, "y");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.ends_with(crlf(expected::kOpenError))) << run.output;
    EXPECT_EQ(WaitForSingleObject(connect.hEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the program connected to the pipe";
    CloseHandle(connect.hEvent);
    CloseHandle(server);
}

// The full form of a path, as the system resolves it.
std::wstring full_path(const std::string& path) {
    std::wstring name = wide(path);
    wchar_t full[MAX_PATH];
    DWORD length = GetFullPathNameW(name.c_str(), MAX_PATH, full, nullptr);
    return std::wstring(full, length < MAX_PATH ? length : 0);
}

std::string utf8(const std::wstring& text) {
    std::u8string name = std::filesystem::path(text).u8string();
    return std::string(name.begin(), name.end());
}

// Names that lead to the city, or to nothing that is one, by the forms that only the name
// checks before the open turn away: each is refused, and the city stays as it was.
struct RefusedName {
    const char* id;
    std::function<std::string(const std::string& city)> name; // from the city's path
};

void PrintTo(const RefusedName& r, std::ostream* os) {
    *os << r.id;
}

// Under wine, the host's path of a file; empty elsewhere.
std::string host_path(const std::string& path) {
    using Unix = char*(CDECL*)(const wchar_t*);
    auto unix = reinterpret_cast<Unix>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* name = unix != nullptr ? unix(full_path(path).c_str()) : nullptr;
    std::string found = name != nullptr ? name : "";
    if (name != nullptr) {
        HeapFree(GetProcessHeap(), 0, name);
    }
    return found;
}

const RefusedName kRefusedNames[] = {
    // The device namespace reaches a disk file too, but it is where COM1 and NUL lead
    // (GetFullPathName makes \\.\COM1 of them), and nothing else tells a device there before
    // it is opened: the attributes of NUL and COM1 are those of a plain file.
    {"DeviceNamespacePathToTheCity",
     [](const std::string& city) { return "\\\\.\\" + utf8(full_path(city)); }},
    // \\?\ other than a drive or a share: wine's own \\?\unix\ form of the host's path, or the
    // object manager's \\?\GLOBALROOT\??\ on Windows.
    {"ExtendedPathOtherThanADrive",
     [](const std::string& city) {
         std::string host = host_path(city);
         std::string slashed = host;
         std::replace(slashed.begin(), slashed.end(), '/', '\\');
         return host.empty() ? "\\\\?\\GLOBALROOT\\??\\" + utf8(full_path(city))
                             : "\\\\?\\unix" + slashed;
     }},
    // The root folder: a full path shorter than a \\?\ prefix.
    {"RootFolder", [](const std::string&) { return std::string("\\"); }},
    // No name at all: the system finds no full path for it.
    {"EmptyName", [](const std::string&) { return std::string(); }},
};

class WindowsNames : public testing::TestWithParam<RefusedName> {};

TEST_P(WindowsNames, AreRefusedBeforeTheOpen) {
    TempDir dir;
    std::string city = dir.path("CITY.SC2");
    Bytes bytes = city_file(Layout::NameFirst, kRecord0);
    write_file(city, bytes);
    std::string name = GetParam().name(city);
    ProgramRun run = run_program({FUNDPOKE_PROGRAM, name}, dir.root, "y");
    EXPECT_EQ(run.output,
              crlf(expected::kBanner + expected::echo(name, 1, 1, 1) + expected::kOpenError))
        << name;
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(read_file(city), bytes) << name;
}

INSTANTIATE_TEST_SUITE_P(Forms, WindowsNames, testing::ValuesIn(kRefusedNames),
                         [](const auto& info) { return std::string(info.param.id); });

// Names that Windows would cut: it drops the dots and blanks that end the last part, and a dot
// that ends a folder's part, and opens what is left. The host under wine can hold both files
// (and a Windows program can make both, through \\?\, which takes a name as it is written).
struct CutName {
    const char* id;
    const char* named; // in the test's folder, as the player types it
    const char* cut;   // what Windows makes of it
};

void PrintTo(const CutName& c, std::ostream* os) {
    *os << c.id;
}

const CutName kCutNames[] = {
    {"TrailingDot", "CITY.SC2.", "CITY.SC2"},
    {"TrailingDots", "CITY.SC2..", "CITY.SC2"},
    {"TrailingBlank", "CITY.SC2 ", "CITY.SC2"},
    {"TrailingDotAndBlank", "CITY.SC2. ", "CITY.SC2"},
    {"FolderEndingInADot", "SUB.\\CITY.SC2", "SUB\\CITY.SC2"},
    {"FolderEndingInADotBeforeASlash", "SUB./CITY.SC2", "SUB\\CITY.SC2"},
};

// Files and folders made through \\?\, removed the same way: by their plain names the
// folder's own removal would reach other files, or none.
struct LiteralFiles {
    std::vector<std::wstring> made; // in the order made

    // The name in the folder exactly as written; the folders on the way are made.
    std::wstring path(const std::string& folder, const std::string& name) {
        std::wstring path = L"\\\\?\\" + full_path(folder) + L"\\";
        for (wchar_t c : wide(name)) {
            if (c == L'/' || c == L'\\') {
                if (CreateDirectoryW(path.c_str(), nullptr)) {
                    made.push_back(path);
                }
                c = L'\\';
            }
            path += c;
        }
        made.push_back(path);
        return path;
    }

    ~LiteralFiles() {
        for (auto at = made.rbegin(); at != made.rend(); ++at) {
            if (!DeleteFileW(at->c_str())) {
                RemoveDirectoryW(at->c_str());
            }
        }
    }
};

void write_literal(const std::wstring& path, const Bytes& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD put = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(file);
    ASSERT_EQ(put, bytes.size());
}

Bytes read_literal(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    Bytes bytes(4096);
    DWORD got = 0;
    if (file == INVALID_HANDLE_VALUE ||
        !ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) {
        got = 0;
    }
    CloseHandle(file);
    bytes.resize(got);
    return bytes;
}

class WindowsCutNames : public testing::TestWithParam<CutName> {};

// Refused before anything is opened, with both files left alone; the same file named through
// \\?\ is patched, and only it.
TEST_P(WindowsCutNames, AreRefusedAndTheLiteralFormPatchesTheFileNamed) {
    const CutName& c = GetParam();
    TempDir dir;
    LiteralFiles files;
    Bytes bytes = city_file(Layout::NameFirst, kRecord0);
    std::wstring named = files.path(dir.root, c.named);
    std::wstring cut = files.path(dir.root, c.cut);
    write_literal(cut, bytes);
    write_literal(named, bytes);
    ProgramRun run = run_program({FUNDPOKE_PROGRAM, c.named}, dir.root, "y");
    EXPECT_EQ(run.output,
              crlf(expected::kBanner + expected::echo(c.named, 1, 1, 1) + expected::kOpenError));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(read_literal(named), bytes);
    EXPECT_EQ(read_literal(cut), bytes) << "the name was cut";

    std::string whole = utf8(named);
    run = run_program({FUNDPOKE_PROGRAM, whole}, dir.root, "y");
    EXPECT_TRUE(run.output.ends_with(crlf(expected::kModified))) << run.output;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_literal(named), patched_record0(bytes));
    EXPECT_EQ(read_literal(cut), bytes);
}

INSTANTIATE_TEST_SUITE_P(Forms, WindowsCutNames, testing::ValuesIn(kCutNames),
                         [](const auto& info) { return std::string(info.param.id); });

// A run that waits at the prompt with its input and output on pipes, for another Windows
// program to act while it waits.
struct WaitingRun {
    HANDLE process = nullptr;
    HANDLE keys = nullptr;   // what the program reads
    HANDLE output = nullptr; // what it prints
    std::string shown;

    // Without a reader, the output pipe's reading end is closed before the program starts.
    WaitingRun(const std::string& folder, const std::string& city, bool reader = true) {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE in = nullptr;
        HANDLE out = nullptr;
        if (!CreatePipe(&in, &keys, &inherit, 0) || !CreatePipe(&output, &out, &inherit, 0)) {
            throw std::runtime_error("no pipes");
        }
        SetHandleInformation(keys, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
        if (!reader) {
            CloseHandle(output);
            output = nullptr;
        }
        std::string failure;
        PROCESS_INFORMATION started = {};
        try {
            started = start_program(FUNDPOKE_PROGRAM, L"fundpoke.exe " + wide(city), folder, in,
                                    out, out);
        } catch (const std::runtime_error& e) {
            failure = e.what();
        }
        CloseHandle(in);
        CloseHandle(out);
        if (!failure.empty()) {
            throw std::runtime_error(failure);
        }
        CloseHandle(started.hThread);
        process = started.hProcess;
    }

    ~WaitingRun() {
        if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process, 99);
        }
        for (HANDLE h : {process, keys, output}) {
            if (h != nullptr) {
                CloseHandle(h);
            }
        }
    }

    // Reads what the program prints until done() holds; false if it does not within a minute.
    bool read_until(const std::function<bool()>& done) {
        if (output == nullptr) { // nothing to read: the program's end is waited for
            WaitForSingleObject(process, 60000);
            return done();
        }
        for (int waited = 0; !done(); waited += 20) {
            DWORD ready = 0;
            if (!PeekNamedPipe(output, nullptr, 0, nullptr, &ready, nullptr)) {
                return done(); // the program has ended and all it printed is read
            }
            if (ready == 0) {
                if (waited >= 60000) {
                    return false;
                }
                Sleep(20);
                continue;
            }
            char buffer[256];
            DWORD got = 0;
            if (!ReadFile(output, buffer, sizeof buffer, &got, nullptr)) {
                return done();
            }
            shown.append(buffer, got);
        }
        return true;
    }

    bool wait_for(const std::string& text) {
        return read_until([&] { return shown.find(text) != std::string::npos; });
    }

    // Types the answer; the exit code once the program has ended, or 99 if it does not.
    DWORD answer(const std::string& key) {
        DWORD put = 0;
        WriteFile(keys, key.data(), static_cast<DWORD>(key.size()), &put, nullptr);
        CloseHandle(keys);
        keys = nullptr;
        // Reads on meanwhile, so that the program never waits on a full pipe.
        read_until([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; });
        DWORD code = 99;
        if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process, &code);
        }
        return code;
    }
};

// While the prompt waits, another Windows program can neither rename, delete nor write the open
// city: the share mode holds them off. Were one to get the city renamed all the same, only the
// file at the name when the answer comes would be written.
TEST(WindowsShareMode, OtherProgramsCannotMoveDeleteOrWriteTheCityAtThePrompt) {
    TempDir dir;
    std::string city = dir.path("CITY.SC2");
    std::string backup = dir.path("CITY.BAK");
    Bytes bytes = city_file(Layout::NameFirst, kRecord0);
    write_file(city, bytes);
    WaitingRun run(dir.root, "CITY.SC2");
    ASSERT_TRUE(run.wait_for("wish to continue?(Y/N) ")) << run.shown;

    BOOL moved = MoveFileW(wide(city).c_str(), wide(backup).c_str());
    DWORD moveError = GetLastError();
    EXPECT_FALSE(moved) << "the open city was renamed";
    EXPECT_EQ(moveError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (moved) {
        CopyFileW(wide(backup).c_str(), wide(city).c_str(), TRUE);
    } else {
        EXPECT_FALSE(DeleteFileW(wide(city).c_str())) << "the open city was deleted";
        HANDLE writer = CreateFileW(wide(city).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "another program opened the city to write";
        if (writer != INVALID_HANDLE_VALUE) {
            CloseHandle(writer);
        }
    }

    EXPECT_EQ(run.answer("y"), 0u) << run.shown;
    EXPECT_EQ(read_file(city), patched_record0(bytes));
    if (moved) {
        EXPECT_EQ(read_file(backup), bytes) << "the backup is never written";
    }
}

// A reader of the output pipe that leaves: before the warning went out, no key is read and the
// answer is no; once it has read the warning, the answer stands, and the message that follows
// it goes nowhere.
TEST(WindowsPipeReader, ThatLeavesBeforeTheWarningLeavesTheCityAndOneThatLeavesAfterItDoesNot) {
    TempDir dir;
    std::string city = dir.path("CITY.SC2");
    Bytes bytes = city_file(Layout::NameFirst, kRecord0);
    write_file(city, bytes);
    {
        WaitingRun run(dir.root, "CITY.SC2", false);
        EXPECT_EQ(run.answer("y"), 1u);
        EXPECT_EQ(read_file(city), bytes);
    }
    WaitingRun run(dir.root, "CITY.SC2");
    ASSERT_TRUE(run.wait_for("wish to continue?(Y/N) ")) << run.shown;
    CloseHandle(run.output);
    run.output = nullptr;
    EXPECT_EQ(run.answer("y"), 0u);
    EXPECT_EQ(read_file(city), patched_record0(bytes));
}

// A name that climbs out of the folder the program runs in leads to the city there.
TEST(WindowsNames, OneThatClimbsToTheParentFolderLeadsToTheCityThere) {
    TempDir dir;
    std::string city = dir.path("CITY.SC2");
    Bytes bytes = city_file(Layout::NameFirst, kRecord0);
    write_file(city, bytes);
    std::filesystem::create_directory(utf8_path(dir.path("SUB")));
    ProgramRun run = run_program({FUNDPOKE_PROGRAM, "..\\CITY.SC2"}, dir.path("SUB"), "y");
    EXPECT_TRUE(run.output.ends_with(crlf(expected::kModified))) << run.output;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(city), patched_record0(bytes));
}

} // namespace
