#include "front/prompt.h"
#include "front/ascii.h"
#include "front/console.h"
#include "front/messages.h"
#include "platform/platform.h"

namespace {

// At a terminal or console (typed) the answer is one key, without Enter: Y or N in either case,
// every other key ignored. From a file or a pipe it is one line, read to its LF (or to the end of
// input) and not a byte further, so that a script's next line stays for the script: `while read
// c; do fundpoke "$c"; done < list` must not take the next name's y for the answer. Blanks, tabs
// and CRs at either end aside, the line is yes for y or yes in any case; any other line, and no
// line at all, is no. One loop reads both, so that the DOS program holds one read of a key.
bool answers_yes(bool typed) {
    // 16 for keys typed. Of a line: 0 to 3, the letters of YES it spelled so far, with 4 added
    // once a blank followed them; 8 or more once it can no longer be yes.
    int state = typed ? 16 : 0;
    for (;;) {
        int key = ascii_upper(platform::key_read());
        if (key < 0 || (state < 16 && key == '\n')) {
            return (state & 25) == 1; // a line of Y or YES, with or without blanks after it
        }
        if (state >= 16) {
            if (key == 'Y' || key == 'N') {
                return key == 'Y';
            }
        } else if (key == ' ' || key == '\t' || key == '\r') {
            state |= state != 0 ? 4 : 0;
        } else {
            state = state < 3 && key == "YES"[state] ? state + 1 : 8;
        }
    }
}

} // namespace

bool user_confirms() {
    // Key mode starts before the warning shows, so a key pressed after it is never lost, and
    // one pressed before it is thrown away.
    platform::keys_begin();
    print(msg::kWarning);
    // A warning that did not reach the player whole (a reader of the output that left) is no
    // warning: no key is waited for, and the answer is no.
    bool yes = all_shown() && answers_yes(platform::input_is_typed());
    platform::keys_end();
    return yes;
}
