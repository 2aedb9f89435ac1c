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

bool is_control(char c) {
    uint8_t byte = static_cast<uint8_t>(c);
    return byte < 0x20 || byte == 0x7F;
}

// The name as typed, except that on a terminal each control byte shows as '?', as ls shows it: an
// escape sequence in a name must not hide the warning that follows. The bytes between control
// bytes go out in one write; a control byte is ASCII, so no UTF-8 sequence is ever split.
void print_name(const char* name) {
    bool terminal = platform::console_is_terminal();
    while (*name != '\0') {
        size_t length = 0;
        while (name[length] != '\0' && !(terminal && is_control(name[length]))) {
            ++length;
        }
        const char* shown = name;
        if (length == 0) {
            shown = "?";
            length = 1;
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
