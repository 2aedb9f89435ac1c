#include "front/switches.h"

namespace {

void to_upper(char* text) {
    for (; *text != '\0'; ++text) {
        if (*text >= 'a' && *text <= 'z') {
            *text = static_cast<char>(*text - 'a' + 'A');
        }
    }
}

bool same(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

} // namespace

void read_switches(int argc, char** argv, RunFlags& flags) {
    for (int i = 2; i < argc; ++i) {
        to_upper(argv[i]);
        if (same(argv[i], "-D")) {
            flags.DateFlag = 0;
        }
        if (same(argv[i], "-S")) {
            flags.StrictFlag = 0;
        }
        if (same(argv[i], "-M")) {
            flags.MoneyFlag = 0;
        }
    }
}
