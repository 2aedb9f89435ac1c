#include "front/console.h"
#include "front/messages.h"
#include "platform/platform.h"

#include <stddef.h>
#include <stdint.h>

namespace {

// Once a text has not gone out whole, the player has not read what the run said, and nothing
// more is written: the rest would not make sense without it, and has nowhere to go anyway.
bool lost = false;

void put(const char* text, size_t length) {
    lost = lost || !platform::console_write(text, length);
}

// A flag is 1 or 0, so its decimal form is one digit.
void print_flag(int flag) {
    put(&"01"[flag], 1);
}

// The bytes of the character that starts here: a well-formed UTF-8 character of several bytes
// whole, else one byte.
size_t character_length(const uint8_t* p) {
    uint8_t lead = p[0];
    if (lead < 0xC2 || lead > 0xF4) {
        return 1;
    }
    size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The second byte's range rules out overlong forms, surrogates and code points past
    // U+10FFFF; each later byte is any continuation.
    uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    for (size_t i = 1; i < length; ++i) {
        if (p[i] < low || p[i] > high) {
            return 1;
        }
        low = 0x80;
        high = 0xBF;
    }
    return length;
}

// A control that would act on the screen: C0 or DEL, and where the console has them, C1 as one
// byte or in UTF-8 (C2h 9Bh is CSI). A byte 80h..9Fh within a well-formed character is never
// looked at here.
bool is_control(const uint8_t* p, bool eightBit) {
    uint8_t byte = p[0];
    if (byte < 0x20 || byte == 0x7F) {
        return true;
    }
    return eightBit &&
           ((byte >= 0x80 && byte <= 0x9F) || (byte == 0xC2 && p[1] >= 0x80 && p[1] <= 0x9F));
}

// The name as typed, except that on a terminal each control shows as one '?', as ls shows it:
// an escape sequence in a name must not hide the warning that follows. There each character
// goes out whole in a write of its own; elsewhere (a file, a pipe, the web page's console) the
// name goes out in one write, which the page shows as one text.
void print_name(const char* name) {
    bool terminal = platform::console_is_terminal();
    if (!terminal) {
        print(name);
        return;
    }
    bool eightBit = platform::console_has_8bit_controls();
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(name); *p != 0;) {
        size_t length = eightBit ? character_length(p) : 1;
        bool control = is_control(p, eightBit);
        put(control ? "?" : reinterpret_cast<const char*>(p), control ? 1 : length);
        p += length;
    }
}

} // namespace

void print(const char* text) {
    size_t length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    put(text, length);
}

bool all_shown() {
    return !lost;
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
