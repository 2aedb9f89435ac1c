// The key filter without a terminal: scripted bytes in, and what the prompt makes of them out.
// The pseudo-terminal suites run the same table through the real program.
#include "front/ascii.h"
#include "platform/terminal_keys.h"
#include "support/key_cases.h"

#include <cstddef>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// In a script: the terminal falls silent for longer than a short wait; or the input ends.
const int kPause = -100;
const int kEnd = -1;

// The terminal's side. Each short wait hands over the next byte, or kNothingSoon at a pause or
// once the script is done; a wait without limit sits a pause out. Past the end of the script
// the player has typed nothing more: a wait without limit there is the prompt left waiting.
struct Script {
    std::vector<int> bytes;
    std::size_t next = 0;
    bool leftWaiting = false;
};
Script script;

int scripted(bool soon) {
    while (script.next < script.bytes.size()) {
        int byte = script.bytes[script.next];
        if (byte == kEnd) {
            return kEnd;
        }
        ++script.next;
        if (byte != kPause) {
            return byte;
        }
        if (soon) {
            return platform::kNothingSoon;
        }
    }
    if (soon) {
        return platform::kNothingSoon;
    }
    script.leftWaiting = true;
    return kEnd;
}

std::vector<int> bytes_of(const std::string& text) {
    std::vector<int> bytes;
    for (char c : text) {
        bytes.push_back(static_cast<unsigned char>(c));
    }
    return bytes;
}

// What the prompt answers to the script: 'Y', 'N', 'E' for the end of input, or 0 when it is
// left waiting for a key.
char answer(const std::vector<int>& bytes) {
    script = {bytes};
    for (;;) {
        int key = platform::terminal_key(scripted);
        if (script.leftWaiting) {
            return 0;
        }
        if (key < 0) {
            return 'E';
        }
        int upper = ascii_upper(key);
        if (upper == 'Y' || upper == 'N') {
            return static_cast<char>(upper);
        }
    }
}

// The bytes of a key arrive together. One that answers nothing leaves the prompt waiting, and
// once the terminal has been silent a while, a plain y answers.
TEST(TerminalKeys, EachKeyOfTheTableAnswersAsTheTerminalSuitesExpect) {
    std::vector<KeyCase> cases = kKeyCases;
    cases.insert(cases.end(), kTerminalOnlyKeyCases.begin(), kTerminalOnlyKeyCases.end());
    for (const KeyCase& key : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(key.bytes)));
        std::vector<int> bytes = bytes_of(key.bytes);
        EXPECT_EQ(answer(bytes), key.answer);
        if (key.answer == 0) {
            bytes.push_back(kPause);
            bytes.push_back('y');
            EXPECT_EQ(answer(bytes), 'Y') << "the y after a silence";
        }
    }
}

// The end of input inside a sequence, a string or a character is the end of input.
TEST(TerminalKeys, TheEndOfInputEndsEvenInsideASequence) {
    for (const char* start : {"", "\x1b", "\x1b[1;", "\x1bPabc", "\x1b[200~yes", "\xe6\x9d"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(start)));
        std::vector<int> bytes = bytes_of(start);
        bytes.push_back(kEnd);
        EXPECT_EQ(answer(bytes), 'E');
    }
}

} // namespace
