#include "front/switches.h"
#include "front/ascii.h"

namespace {

void to_upper(char* text) {
    for (; *text != '\0'; ++text) {
        *text = static_cast<char>(ascii_upper(*text));
    }
}

} // namespace

void read_switches(int argc, char** argv, RunFlags& flags) {
    for (int i = 2; i < argc; ++i) {
        char* word = argv[i];
        to_upper(word);
        // A switch is exactly a dash and one letter: "-D", "-S" or "-M".
        if (word[0] != '-' || word[1] == '\0' || word[2] != '\0') {
            continue;
        }
        if (word[1] == 'D') {
            flags.DateFlag = 0;
        }
        if (word[1] == 'S') {
            flags.StrictFlag = 0;
        }
        if (word[1] == 'M') {
            flags.MoneyFlag = 0;
        }
    }
}
