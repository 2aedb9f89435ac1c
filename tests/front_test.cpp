// The run with a stand-in for the system, for what the real one will not do on demand: refuse
// memory, or every write to the console.
#include "front/console.h"
#include "front/prompt.h"
#include "front/run.h"
#include "platform/platform.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <tuple>

namespace {

std::string console;
bool refusing = false; // every write to the console fails
int refused = 0;
// Standard input, when a test gives one: its bytes, and how many the prompt has read.
bool typed = false;
std::string input;
std::size_t inputRead = 0;
bool hasInput = false;

} // namespace

namespace platform {

bool console_write(const char* text, size_t length) {
    if (refusing) {
        ++refused;
        return false;
    }
    console.append(text, length);
    return true;
}
bool console_is_terminal() {
    return false;
}
bool console_has_8bit_controls() {
    return false;
}
void keys_begin() {}
int key_read() {
    if (!hasInput) {
        std::abort();
    }
    return inputRead < input.size() ? static_cast<unsigned char>(input[inputRead++]) : -1;
}
bool input_is_typed() {
    return typed;
}
bool output_is_file(const char*) {
    return false;
}
void endings_hold() {}
void endings_release() {}
void keys_end() {}
int file_open(const char*) {
    std::abort();
}
int file_reopen(int, const char*) {
    std::abort();
}
int32_t file_read_at(int, uint32_t, void*, uint16_t) {
    std::abort();
}
bool file_write_at(int, uint32_t, const void*, uint16_t) {
    std::abort();
}
bool file_close(int) {
    std::abort();
}
void* memory_block(size_t) {
    return nullptr;
}

} // namespace platform

namespace {

TEST(Run, NoMemoryForTheTableEndsAtOnceWithFailure) {
    char name[] = "fundpoke", city[] = "CITY.SC2";
    char* argv[] = {name, city, nullptr};
    console.clear();
    EXPECT_EQ(run(2, argv), 1);
    EXPECT_EQ(console, "Error allocating memory for table.\n");
}

// The answer from a file or a pipe is its first line, blanks, tabs and CRs at either end aside:
// y or yes in any case is yes, everything else no. Not a byte after the line's LF is read, so
// that a script's next line stays for the script.
TEST(Prompt, FromAFileOrPipeTheAnswerIsOneLine) {
    struct Line {
        std::string input;
        bool yes;
        std::size_t read; // bytes taken, the LF included
    };
    const Line lines[] = {
        {"y", true, 1},
        {"y\n", true, 2},
        {"Y\r\n", true, 3},
        {"yes\n", true, 4},
        {"YeS\n", true, 4},
        {" \t y \r\n", true, 7},
        {"y \n", true, 3}, // cmd's "echo y |" sends the blank
        {"y\nn\n", true, 2},
        {"n\ny\n", false, 2},
        {"no\n", false, 3},
        {"\ny\n", false, 1},
        {"", false, 0},
        {"ye\n", false, 3},
        {"yess\n", false, 5},
        {"yy\n", false, 3},
        {"y y\n", false, 4},
        {"x y\n", false, 4},
        {"cityhall.sc2\nthird.sc2\n", false, 13},
        {"\x1bOy\n", false, 4},
        {std::string("\0y\n", 3), false, 3},
        {"yes\r\r\n", true, 6},
        {"y\x85\n", false, 3},
    };
    typed = false;
    hasInput = true;
    for (const Line& line : lines) {
        input = line.input;
        SCOPED_TRACE(testing::PrintToString(input));
        inputRead = 0;
        console.clear();
        EXPECT_EQ(user_confirms(), line.yes);
        EXPECT_EQ(inputRead, line.read);
    }
    hasInput = false;
}

// At a terminal or console the answer stays one key, without Enter.
TEST(Prompt, TypedTheAnswerIsOneKey) {
    typed = true;
    hasInput = true;
    for (const auto& [keys, yes, read] :
         {std::tuple{"xY", true, 2u}, std::tuple{"cityhall", true, 4u},
          std::tuple{"\nn", false, 2u}, std::tuple{"abc", false, 3u}}) {
        SCOPED_TRACE(keys);
        input = keys;
        inputRead = 0;
        EXPECT_EQ(user_confirms(), yes);
        EXPECT_EQ(inputRead, std::size_t(read));
    }
    typed = false;
    hasInput = false;
}

// A warning that did not go out is no warning: the answer is N, no key is waited for (the
// stand-in's key_read would end the test), and nothing more is written once a text was lost.
// Last, since nothing is written after it.
TEST(Prompt, AWarningThatDidNotGoOutIsAnsweredNoWithoutAKey) {
    refusing = true;
    EXPECT_FALSE(user_confirms());
    print("Good Choice!");
    EXPECT_EQ(refused, 1);
    refusing = false;
}

} // namespace
