#include "front/console.h"
#include "front/messages.h"
#include "platform/platform.h"

#include <stddef.h>

namespace {

void print_flag(int flag) {
    // A flag is 1 or 0, so its decimal form is one digit.
    char digit = flag ? '1' : '0';
    platform::console_write(&digit, 1);
}

} // namespace

void print(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    platform::console_write(text, length);
}

void print_echo_line(const char* fileName, const RunFlags& flags) {
    print(msg::kEchoFile);
    print(fileName);
    print(msg::kEchoDate);
    print_flag(flags.DateFlag);
    print(msg::kEchoStrict);
    print_flag(flags.StrictFlag);
    print(msg::kEchoMoney);
    print_flag(flags.MoneyFlag);
    print(msg::kLineEnd);
}
