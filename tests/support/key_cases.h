// Keys typed at the prompt of a terminal or console, for every suite that types them: the
// terminal's and wine's on a pseudo-terminal, and the key filter's own without one.
#pragma once

#include <vector>

// The bytes a key sends, all together, and what they answer: 'Y', 'N', or 0 when the prompt
// still waits (then a plain y must answer).
struct KeyCase {
    const char* bytes;
    char answer;
};
// The same for a POSIX terminal and for a Windows console on one.
extern const std::vector<KeyCase> kKeyCases;
// Cases that only a terminal tells the program (see key_cases.cpp).
extern const std::vector<KeyCase> kTerminalOnlyKeyCases;
