#include "front/console.h"
#include "front/messages.h"
#include "platform/platform.h"

#include <stddef.h>
#include <stdint.h>

namespace {

void print_flag(int flag) {
    // A flag is 1 or 0, so its decimal form is one digit.
    char digit = flag ? '1' : '0';
    platform::console_write(&digit, 1);
}

// The name as typed, except that on a terminal each control byte shows as '?', as ls shows it: an
// escape sequence in a name must not hide the warning that follows. It goes out a character at a
// time, a UTF-8 sequence whole, so that a console that converts each write sees whole characters.
void print_name(const char* name) {
    while (*name != '\0') {
        uint8_t c = static_cast<uint8_t>(*name);
        const char* shown = name;
        size_t length = 1;
        if ((c < 0x20 || c == 0x7F) && platform::console_is_terminal()) {
            shown = "?";
        } else {
            while ((static_cast<uint8_t>(name[length]) & 0xC0) == 0x80) {
                ++length;
            }
        }
        platform::console_write(shown, length);
        name += length;
    }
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
    print_name(fileName);
    print(msg::kEchoDate);
    print_flag(flags.DateFlag);
    print(msg::kEchoStrict);
    print_flag(flags.StrictFlag);
    print(msg::kEchoMoney);
    print_flag(flags.MoneyFlag);
    print(msg::kLineEnd);
}
