// The Windows layer's console writer, called straight: it gathers the text in a buffer of its
// own, with CR LF for each line end, whatever the bytes are.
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
        // No character starts anywhere in them: nowhere to cut but where the buffer is full.
        {"continuation bytes", std::string(2000, '\x80')},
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

} // namespace
