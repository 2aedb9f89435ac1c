// The run with a stand-in for the system, for what the real one will not do on demand: refuse
// memory, or every write to the console.
#include "front/console.h"
#include "front/prompt.h"
#include "front/run.h"
#include "platform/platform.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string console;
bool refusing = false; // every write to the console fails
int refused = 0;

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
    std::abort();
}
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

// A warning that did not go out is no warning: the answer is N, no key is waited for (the
// stand-in's key_read would end the test), and nothing more is written once a text was lost.
TEST(Prompt, AWarningThatDidNotGoOutIsAnsweredNoWithoutAKey) {
    refusing = true;
    EXPECT_FALSE(user_confirms());
    print("Good Choice!");
    EXPECT_EQ(refused, 1);
    refusing = false;
}

} // namespace
