// The Windows layer called straight: the console writer, which gathers the text in a buffer of
// its own, with CR LF for each line end, whatever the bytes are; and the check that standard
// output is the city.
#include "e2e/scenarios.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>
#include <string>

namespace {

// What console_write puts out for the text, with its standard output on a file.
std::string written(const std::string& text) {
    TempDir dir;
    std::string path = dir.path("out");
    std::filesystem::path name = utf8_path(path);
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, file);
    platform::console_write(text.data(), text.size());
    SetStdHandle(STD_OUTPUT_HANDLE, out);
    CloseHandle(file);
    return read_text(path);
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

TEST(WindowsConsoleWrite, PutsOutEveryByteWhateverTheyAre) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        // Longer than the writer's piece, so that a piece ends inside them.
        {"continuation bytes", std::string(5000, '\x80')},
        {"line ends past a piece", std::string(5000, '\n')},
        {"three-byte characters past a piece", repeated("\xE5\x9F\x8E", 2000)},
        {"continuation bytes between line ends", repeated("\n" + std::string(300, '\xBF'), 4)},
        {"lead bytes alone", std::string(2000, '\xF0')},
        {"line ends", std::string(600, '\n')},
        {"three-byte characters", repeated("\xE5\x9F\x8E", 700)},
        {"four-byte characters after one byte",
         std::string("x").append(repeated("\xF0\x9F\x8F\x99", 500))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(written(c.text), crlf(c.text)) << c.what;
    }
}

// Whether output_is_file(name) holds with standard output on the handle.
bool output_is(HANDLE out, const std::string& name) {
    HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, out);
    bool is = platform::output_is_file(name.c_str());
    SetStdHandle(STD_OUTPUT_HANDLE, saved);
    return is;
}

HANDLE appending(const std::string& path) {
    return CreateFileW(utf8_path(path).c_str(), FILE_APPEND_DATA,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// ">> CITY.SC2" by any name that leads to the city, a hard link's included, is the city; another
// file, a pipe, no output at all and a name that leads nowhere are not.
TEST(WindowsOutputIsFile, HoldsForTheCityByEveryNameAndNothingElse) {
    TempDir dir;
    std::string city = dir.path("CITY.SC2");
    write_file(city, Bytes(100, 0));
    std::filesystem::create_directory(utf8_path(dir.path("SUB")));
    std::filesystem::create_hard_link(utf8_path(city), utf8_path(dir.path("LINK.SC2")));
    HANDLE toCity = appending(city);
    HANDLE toOther = appending(dir.path("OTHER.TXT"));
    ASSERT_NE(toCity, INVALID_HANDLE_VALUE);
    ASSERT_NE(toOther, INVALID_HANDLE_VALUE);
    for (const std::string& name :
         {city, dir.path("SUB\\..\\CITY.SC2"), dir.path("city.sc2"), dir.path("LINK.SC2")}) {
        EXPECT_TRUE(output_is(toCity, name)) << name;
        EXPECT_FALSE(output_is(toOther, name)) << name;
    }
    EXPECT_FALSE(output_is(toCity, dir.path("MISSING.SC2")));
    EXPECT_FALSE(output_is(toCity, dir.path("SUB")));
    EXPECT_FALSE(output_is(nullptr, city));
    HANDLE reader = nullptr, writer = nullptr;
    ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
    EXPECT_FALSE(output_is(writer, city));
    for (HANDLE h : {toCity, toOther, reader, writer}) {
        CloseHandle(h);
    }
}

// A pipe named as the city is never opened by the check: opening it would connect to its server.
TEST(WindowsOutputIsFile, NeverConnectsToAPipeNamedAsTheCity) {
    std::string name = "\\\\.\\pipe\\fundpoke-output-" + std::to_string(GetCurrentProcessId());
    std::wstring wideName(name.begin(), name.end());
    HANDLE server = CreateNamedPipeW(wideName.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                     PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    OVERLAPPED connect = {};
    connect.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_FALSE(ConnectNamedPipe(server, &connect));
    TempDir dir;
    HANDLE out = appending(dir.path("OUT.TXT"));
    EXPECT_FALSE(output_is(out, name));
    EXPECT_EQ(WaitForSingleObject(connect.hEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the check connected to the pipe";
    CloseHandle(out);
    CloseHandle(connect.hEvent);
    CloseHandle(server);
}

} // namespace
