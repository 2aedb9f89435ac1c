// The run with a stand-in for the system, for what the real one will not do on demand: refuse
// memory.
#include "front/run.h"
#include "platform/platform.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string console;

} // namespace

namespace platform {

bool console_write(const char* text, size_t length) {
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

} // namespace
