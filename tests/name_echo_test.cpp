// The file name echoed on a real terminal: a pseudo-terminal stands in for the player's console.
#include "support/city_builder.h"
#include "support/sample_figures.h"
#include "support/temp_dir.h"
#include "support/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kPrompt = "wish to continue?(Y/N) ";

// A name and how a terminal shows it. Every control that would act on the screen shows as one
// '?' (ESC [ 8 m, or CSI 8 m as the one byte 9Bh, would conceal the warning that follows), and
// every well-formed UTF-8 character shows whole, whatever its continuation bytes are.
struct Echo {
    const char* id;
    const char* name;
    const char* shown;
};

const Echo kEchoes[] = {
    {"C0AndDel", "\x1b[8mcity\x7f\x01.sc2", "?[8mcity??.sc2"}, // C0 and DEL
    {"CsiByte", "a\x9b\x38mb.sc2", "a?8mb.sc2"},               // CSI as one byte
    {"C1Bytes", "\x9d\x90\x80\x9f.sc2", "????.sc2"},   // OSC, DCS and the ends of the C1 range
    {"CsiInUtf8", "a\xc2\x9b\x38mb.sc2", "a?8mb.sc2"}, // CSI in UTF-8: one character, one '?'
    {"C1InUtf8", "\xc2\x85\xc2\x9f.sc2", "??.sc2"},    // NEL and APC in UTF-8
    {"Latin", "caf\xc3\xa9 \xc3\x9b \xc5\x9b.sc2", "caf\xc3\xa9 \xc3\x9b \xc5\x9b.sc2"}, // é, Û, ś
    {"Cjk", "\xe6\x9d\xb1\xe4\xba\xac.sc2", "\xe6\x9d\xb1\xe4\xba\xac.sc2"},             // 東京
    {"Emoji", "\xf0\x9f\x8f\x99.sc2", "\xf0\x9f\x8f\x99.sc2"}, // 🏙 (F0 9F 8F 99)
    {"Latin1", "caf\xe9.sc2", "caf\xe9.sc2"},       // Latin-1: invalid UTF-8, but no control
    {"CutShort", "\xe2\x9b.sc2", "\xe2?.sc2"},      // a character cut short: its 9Bh stands alone
    {"Overlong", "\xe0\x9b\x80.sc2", "\xe0??.sc2"}, // an overlong form is no character
    {"Surrogate", "\xed\xa0\x80.sc2", "\xed\xa0?.sc2"},     // nor is a surrogate
    {"PastTheLast", "\xf4\x90\x80\x80.sc2", "\xf4???.sc2"}, // nor a code point past U+10FFFF
    {"LeadAlone", "\xc2\x41\x85.sc2", "\xc2\x41?.sc2"},     // a lead byte without its continuation
};

void PrintTo(const Echo& e, std::ostream* os) {
    *os << testing::PrintToString(std::string(e.name));
}

// What the run showed between "File: " and the flags.
std::string echoed_name(const std::string& shown) {
    std::size_t start = shown.find("File: ");
    std::size_t end = shown.find("   DateFlag: ");
    if (start == std::string::npos || end == std::string::npos || end < start) {
        return "no echo line in: " + shown;
    }
    return shown.substr(start + 6, end - start - 6);
}

class NameEcho : public testing::TestWithParam<Echo> {
  protected:
    void SetUp() override { write_file(dir.path(GetParam().name), city); }
    // Answers y and checks that the city was opened and patched by its name as typed.
    void answer_yes(Terminal& term) {
        term.type("y");
        int status = term.wait_exit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(read_file(dir.path(GetParam().name)), patched_record0(city));
    }
    TempDir dir;
    Bytes city = city_file(Layout::NameFirst, kRecord0);
};

TEST_P(NameEcho, ATerminalShowsEachControlAsAQuestionMark) {
    Terminal term({FUNDPOKE_PROGRAM, GetParam().name}, dir.root);
    ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
    EXPECT_EQ(echoed_name(term.seen), GetParam().shown);
    answer_yes(term);
}

TEST_P(NameEcho, APipeGetsTheNameByteForByte) {
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    Start start;
    start.output = pipeEnds[1];
    Terminal term({FUNDPOKE_PROGRAM, GetParam().name}, dir.root, start);
    close(pipeEnds[1]);
    std::string out;
    ASSERT_TRUE(read_until(pipeEnds[0], kPrompt, out)) << out;
    EXPECT_EQ(echoed_name(out), GetParam().name);
    answer_yes(term);
    close(pipeEnds[0]);
}

INSTANTIATE_TEST_SUITE_P(Names, NameEcho, testing::ValuesIn(kEchoes),
                         [](const auto& info) { return std::string(info.param.id); });

} // namespace
