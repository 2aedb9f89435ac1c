// fundpoke.exe under wine on the host's files: what a host tool does to the city while the
// prompt waits. Windows' share modes keep other Windows programs from renaming the open city,
// but not a Linux mv or cp, and players on Linux and macOS run the game, and this program, under
// wine. The rows are those of the native suite; the program runs on a pseudo-terminal, which
// gives it a console, through a starter that shares it (as the Command Prompt would), so that it
// never holds its window.
#include "e2e/meddlings.h"
#include "support/city_builder.h"
#include "support/sample_figures.h"
#include "support/temp_dir.h"
#include "support/terminal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

const std::string kPrompt = "wish to continue?(Y/N)";

// The text that the console shows: wine draws it on the terminal with control sequences, and
// where the screen already holds blanks it moves the cursor on (ESC [ n C) instead of writing
// them.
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

class WindowsRenamedAtThePrompt : public testing::TestWithParam<Meddling> {};

TEST_P(WindowsRenamedAtThePrompt, OnlyTheFileAtTheNameIsWritten) {
    const Meddling& m = GetParam();
    TempDir dir;
    Bytes city = city_file(Layout::NameFirst, kRecord0);
    write_file(dir.path("CITY.SC2"), city);
    Terminal term({FUNDPOKE_WINE, FUNDPOKE_STARTER, FUNDPOKE_EXE, "CITY.SC2"}, dir.root);
    term.patience = 120000; // a first start of wine can take a while
    ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
    // wine's console shows the prompt a moment before the program asks for its first key, and
    // a key typed in that moment is thrown away with those typed before the warning.
    term.read_for(300);
    std::size_t asked = term.seen.size();
    m.act(dir);
    term.type("y");
    for (int i = 0; i < 200 && term.running(); ++i) {
        term.read_for(50); // keeps reading, so the console never blocks on its output
    }
    ASSERT_FALSE(term.running()) << term.seen;
    int status = term.wait_exit();
    term.read_for(100);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (m.patched ? 0 : 1)) << status;
    std::string after = shown_text(term.seen.substr(asked));
    if (m.patched) {
        EXPECT_NE(after.find("Happy Gaming!"), std::string::npos) << after;
    } else {
        // On a line of its own, after the prompt.
        std::size_t error = after.find("Error opening file.");
        EXPECT_NE(error, std::string::npos) << after;
        EXPECT_LT(after.find('\n'), error) << after;
    }
    if (std::filesystem::exists(dir.path("CITY.BAK"))) {
        EXPECT_EQ(read_file(dir.path("CITY.BAK")), city) << "the backup is never written";
    }
    if (std::filesystem::is_regular_file(dir.path("CITY.SC2"))) {
        EXPECT_EQ(read_file(dir.path("CITY.SC2")), m.patched ? patched_record0(city) : city);
    }
}

INSTANTIATE_TEST_SUITE_P(Meddlings, WindowsRenamedAtThePrompt, testing::ValuesIn(meddlings()),
                         [](const auto& info) { return std::string(info.param.id); });

} // namespace
