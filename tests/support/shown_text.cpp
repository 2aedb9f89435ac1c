/*
 * Copies bytes through but drops sequences that begin with ESC [, apart from those ending in C,
 * which become blanks: a, ESC [3C, b gives a and b three blanks apart.
 */
#include "support/shown_text.h"

std::string shown_text(const std::string& drawn) {
    std::string text;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        if (drawn[i] != '\x1b' || i + 1 >= drawn.size() || drawn[i + 1] != '[') {
            text += drawn[i];
            continue;
        }
        // A control sequence ends at its first byte from @ to ~.
        std::size_t end = i + 2;
        while (end < drawn.size() && (drawn[end] < '@' || drawn[end] > '~')) {
            ++end;
        }
        // A sequence cut off by the end of the text is dropped.
        if (end == drawn.size()) {
            break;
        }
        if (drawn[end] == 'C') {
            std::string count = drawn.substr(i + 2, end - i - 2);
            text.append(count.empty() ? 1 : std::stoul(count), ' ');
        }
        i = end;
    }
    return text;
}
