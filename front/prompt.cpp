#include "front/prompt.h"
#include "front/ascii.h"
#include "front/console.h"
#include "front/messages.h"
#include "platform/platform.h"

namespace {

// At a terminal or console the answer is one key, without Enter: Y or N in either case, every
// other key ignored.
bool key_answers_yes() {
    for (;;) {
        int key = platform::key_read();
        if (key < 0) {
            return false;
        }
        key = ascii_upper(key);
        if (key == 'Y' || key == 'N') {
            return key == 'Y';
        }
    }
}

bool is_blank(int byte) {
    return byte == ' ' || byte == '\t' || byte == '\r';
}

// From a file or a pipe the answer is one line, read to its LF (or to the end of input) and not a
// byte further, so that a script's next line stays for the script: `while read c; do fundpoke
// "$c"; done < list` must not take the next name's y for the answer. Blanks, tabs and CRs at
// either end aside, the line is yes for y or yes in any case; any other line, and no line at all,
// is no.
bool line_answers_yes() {
    const char kYes[] = "YES";
    int matched = 0;    // the line's letters so far, while they spell the start of "YES"
    bool yes = true;    // nothing in the line has ruled yes out yet
    bool ended = false; // a blank came after the word
    for (int byte = platform::key_read(); byte >= 0 && byte != '\n'; byte = platform::key_read()) {
        if (is_blank(byte)) {
            ended = matched > 0;
            continue;
        }
        yes = yes && !ended && matched < 3 && ascii_upper(byte) == kYes[matched];
        matched += yes;
    }
    return yes && (matched == 1 || matched == 3);
}

} // namespace

bool user_confirms() {
    // Key mode starts before the warning shows, so a key pressed after it is never lost, and
    // one pressed before it is thrown away.
    platform::keys_begin();
    print(msg::kWarning);
    // A warning that did not reach the player whole (a reader of the output that left) is no
    // warning: no key is waited for, and the answer is no.
    bool yes = all_shown() && (platform::input_is_typed() ? key_answers_yes() : line_answers_yes());
    platform::keys_end();
    return yes;
}
