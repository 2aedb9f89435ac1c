#include "front/prompt.h"
#include "front/ascii.h"
#include "front/console.h"
#include "front/messages.h"
#include "platform/platform.h"

bool user_confirms() {
    // Key mode starts before the warning shows, so a key pressed after it is never lost, and
    // one pressed before it is thrown away.
    platform::keys_begin();
    print(msg::kWarning);
    // A warning that did not reach the player whole (a reader of the output that left) is no
    // warning: no key is waited for, and the answer is no.
    int answer = all_shown() ? 0 : 'N';
    while (answer != 'Y' && answer != 'N') {
        int key = platform::key_read();
        if (key < 0) {
            answer = 'N';
        } else {
            answer = ascii_upper(key);
        }
    }
    platform::keys_end();
    return answer == 'Y';
}
