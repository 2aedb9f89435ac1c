#include "front/prompt.h"
#include "platform/platform.h"

bool user_confirms() {
    platform::keys_begin();
    int answer = 0;
    while (answer != 'Y' && answer != 'N') {
        int key = platform::key_read();
        if (key < 0) {
            answer = 'N';
        } else {
            answer = key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key;
        }
    }
    platform::keys_end();
    return answer == 'Y';
}
