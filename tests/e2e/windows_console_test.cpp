// fundpoke.exe at a real Windows console: wine, started on a pseudo-terminal, gives the program
// one. Started by another program on it (the starter, in place of the Command Prompt), it shares
// the console with that one; started alone, the console is its own, but has no window that
// shows, as for every program wine starts from a Linux terminal. wine itself starts a program
// alone: no Windows start that it may refuse. A console with a window, as Explorer gives a
// program, needs a display (Xvfb).
#include "support/city_builder.h"
#include "support/run_program.h"
#include "support/sample_figures.h"
#include "support/shown_text.h"
#include "support/spawn.h"
#include "support/temp_dir.h"
#include "support/terminal.h"
#include "support/xvfb.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <poll.h>
#include <regex>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kPrompt = "wish to continue?(Y/N)";
const std::string kHold = "Press any key to close this window.";

class WindowsConsole : public testing::Test {
  protected:
    void SetUp() override { write_file(dir.path("CITY.SC2"), city); }

    std::unique_ptr<Terminal> start(bool alone, const std::string& typeAhead = "") {
        std::vector<std::string> command = {FUNDPOKE_WINE};
        if (!alone) {
            command.push_back(FUNDPOKE_STARTER);
        }
        command.insert(command.end(), {FUNDPOKE_EXE, "CITY.SC2"});
        auto term = std::make_unique<Terminal>(command, dir.root, Start{{}, typeAhead});
        term->patience = 120000; // a first start of wine can take a while
        return term;
    }

    // Whether the program ends by itself, without another key, within 20 s: generous, since a
    // busy wine can take seconds to turn a Ctrl-C into its console event.
    static bool ends_by_itself(Terminal& term) {
        for (int i = 0; i < 400 && term.running(); ++i) {
            term.read_for(50); // keeps reading, so the console never blocks on its output
        }
        return !term.running();
    }

    static int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

    // wine's console shows the prompt a moment before the program asks for its first key, and
    // what the console holds then is thrown away with the keys typed before the warning. A
    // player takes longer than this to answer.
    static void settle(Terminal& term) { term.read_for(300); }

    TempDir dir;
    Bytes city = city_file(Layout::NameFirst, kRecord0);
    Bytes patched = patched_record0(city);
};

TEST_F(WindowsConsole, OnASharedConsoleOneKeyAnswersWithoutEchoOrAnExtraWait) {
    struct Case {
        const char* keys; // typed one at a time once the prompt shows
        int status;
        bool patches;
    };
    for (const Case& c : {Case{"xy", 0, true}, Case{"n", 1, false}}) {
        write_file(dir.path("CITY.SC2"), city);
        auto term = start(false);
        ASSERT_TRUE(term->wait_for(kPrompt)) << term->seen;
        std::size_t asked = term->seen.size();
        for (const char* key = c.keys; *key != '\0'; ++key) {
            EXPECT_TRUE(term->stays_quiet(500)) << "before " << *key << ": " << term->seen;
            term->type(std::string(1, *key));
        }
        ASSERT_TRUE(term->wait_for(c.patches ? "Happy Gaming!" : "Make that backup!"))
            << term->seen;
        ASSERT_TRUE(ends_by_itself(*term)) << "no extra wait on a shared console";
        EXPECT_EQ(exit_code(term->wait_exit()), c.status) << c.keys;
        std::size_t outcome = term->seen.find(c.patches ? "Your file" : "Good Choice", asked);
        std::string after = term->seen.substr(asked);
        EXPECT_EQ(term->seen.substr(asked, outcome - asked).find_first_of("xynXYN"),
                  std::string::npos)
            << "keys are not echoed";
        EXPECT_EQ(after.find(kHold), std::string::npos);
        EXPECT_EQ(read_file(dir.path("CITY.SC2")), c.patches ? patched : city) << c.keys;
    }
}

// Alone on its console, as wine starts a program from a Linux terminal, the program's console has
// no window that shows and closes: the terminal stays once the program ends, and no extra key is
// waited for. (The hold after a drop in Explorer, where the console's window shows, is tested on
// a display of its own below.)
TEST_F(WindowsConsole, AloneOnATerminalItEndsWithoutAnExtraKey) {
    auto term = start(true);
    ASSERT_TRUE(term->wait_for(kPrompt)) << term->seen;
    settle(*term);
    term->type("y");
    ASSERT_TRUE(term->wait_for("Happy Gaming!")) << term->seen;
    ASSERT_TRUE(ends_by_itself(*term)) << term->seen;
    EXPECT_EQ(exit_code(term->wait_exit()), 0);
    EXPECT_EQ(term->seen.find(kHold), std::string::npos) << term->seen;
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), patched);
}

// The key table of the terminal tests: wine's console reads the terminal's escape sequences
// itself, turning those it knows into keys that type nothing and the ESC of the others into Alt
// on the next character; either way no part of a sequence answers.
TEST_F(WindowsConsole, AKeySentAsAnEscapeSequenceIsOneKeyAndNoAnswer) {
    for (const KeyCase& key : kKeyCases) {
        SCOPED_TRACE(testing::PrintToString(std::string(key.bytes)));
        write_file(dir.path("CITY.SC2"), city);
        auto term = start(false);
        ASSERT_TRUE(term->wait_for(kPrompt)) << term->seen;
        settle(*term);
        term->type(key.bytes);
        if (key.answer == 0) {
            // wine's console may show the sequence's bytes; what matters is that it waits.
            term->read_for(500);
            EXPECT_TRUE(term->running()) << "the prompt still waits: " << term->seen;
            EXPECT_EQ(term->seen.find("Your file"), std::string::npos) << term->seen;
            EXPECT_EQ(term->seen.find("Good Choice"), std::string::npos) << term->seen;
            term->type("y");
        }
        bool yes = key.answer != 'N';
        ASSERT_TRUE(term->wait_for(yes ? "Happy Gaming!" : "Make that backup!")) << term->seen;
        ASSERT_TRUE(ends_by_itself(*term));
        EXPECT_EQ(exit_code(term->wait_exit()), yes ? 0 : 1);
        EXPECT_EQ(read_file(dir.path("CITY.SC2")), yes ? patched : city);
    }
}

TEST_F(WindowsConsole, KeysTypedBeforeTheWarningDoNotAnswerIt) {
    auto term = start(false, "y");
    ASSERT_TRUE(term->wait_for(kPrompt)) << term->seen;
    term->read_for(500);
    ASSERT_TRUE(term->running()) << "still waiting for an answer: " << term->seen;
    term->type("n");
    ASSERT_TRUE(term->wait_for("Make that backup!")) << term->seen;
    ASSERT_TRUE(ends_by_itself(*term));
    EXPECT_EQ(exit_code(term->wait_exit()), 1);
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), city);
}

// The warning is out once its first line shows; the key sent then, at once and not once the
// program waits, reaches the console while it is still being written, or before the first key is
// asked for. Either way it came before the question and answers nothing.
TEST_F(WindowsConsole, AKeyTypedWhileTheWarningIsWrittenDoesNotAnswerIt) {
    auto term = start(false);
    ASSERT_TRUE(term->wait_for("W A R N I N G")) << term->seen;
    ASSERT_EQ(write(term->master, "y", 1), 1);
    term->read_for(800);
    ASSERT_TRUE(term->running()) << "still waiting for an answer: " << term->seen;
    EXPECT_EQ(term->seen.find("Your file"), std::string::npos) << term->seen;
    term->type("n");
    ASSERT_TRUE(term->wait_for("Make that backup!")) << term->seen;
    ASSERT_TRUE(ends_by_itself(*term));
    EXPECT_EQ(exit_code(term->wait_exit()), 1);
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), city);
}

// wine in a prefix of this suite's own, which no other program shares.
struct OwnPrefix {
    TempDir folder;
    std::string prefix = folder.path("prefix");
    bool made = false;

    OwnPrefix() {
        // Made as a first start makes one; its server is then kept running, as on a machine where
        // a wine program has run before, and the desktop that the start brought up is let go.
        made = wine({FUNDPOKE_WINE, "cmd", "/c", "exit"}) && wine({server(), "-w"}) &&
               wine({server(), "-p"}) && wine({FUNDPOKE_WINE, "cmd", "/c", "exit"});
    }
    ~OwnPrefix() { wine({server(), "-k"}); }

    static std::string server() {
        return (std::filesystem::path(FUNDPOKE_WINE).parent_path() / "wineserver").string();
    }

    bool wine(const std::vector<std::string>& command) const {
        pid_t child = spawn(command, folder.root, [&] {
            setenv("WINEPREFIX", prefix.c_str(), 1);
            setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1); // no offer to fetch Mono or Gecko
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0), dup2(null, 1), dup2(null, 2);
        });
        int status = wait_for_child_within(child, 300000);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    // Whether wine's desktop (explorer.exe /desktop) runs in this prefix; it ends a moment after
    // the last program that used it.
    bool desktop_runs() const {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            auto text = [&](const char* name) {
                std::ifstream file(entry.path() / name);
                return std::string(std::istreambuf_iterator<char>(file), {});
            };
            if (text("cmdline").find("explorer.exe") != std::string::npos &&
                text("environ").find("WINEPREFIX=" + prefix + '\0') != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    bool desktop_gone() const {
        for (int i = 0; i < 600 && desktop_runs(); ++i) {
            poll(nullptr, 0, 50);
        }
        return !desktop_runs();
    }
};

// Until the console first takes keys, wine leaves the terminal in its line mode: a key typed then
// is echoed and held by the terminal itself, and reaches the console only once the program waits
// for its answer. Where no wine desktop runs yet, as on a player's machine, the console's first
// key waits until wine has started one, and comes in well after that first wait. Typed as the
// banner shows, or while a long name is echoed, the key answers nothing.
// Made once for the suite.
OwnPrefix& own_prefix() {
    static OwnPrefix own;
    return own;
}

TEST_F(WindowsConsole, AKeyTypedWhileTheRunStartsDoesNotAnswer) {
    OwnPrefix& own = own_prefix();
    ASSERT_TRUE(own.made) << "wine made no prefix";
    struct Case {
        const char* shown; // the key is typed the moment this shows
        std::string name;
        bool alone;
    };
    const std::string longName = std::string(150, 'C') + ".SC2";
    for (const Case& c : {Case{"Rebuilt in", "CITY.SC2", false},
                          Case{"Rebuilt in", "CITY.SC2", true}, Case{"File:", longName, false}}) {
        SCOPED_TRACE(std::string(c.shown) + (c.alone ? ", alone" : ", shared"));
        write_file(dir.path(c.name), city);
        ASSERT_TRUE(own.desktop_gone());
        std::vector<std::string> command = {"/usr/bin/env", "WINEPREFIX=" + own.prefix,
                                            FUNDPOKE_WINE};
        if (!c.alone) {
            command.push_back(FUNDPOKE_STARTER);
        }
        command.insert(command.end(), {FUNDPOKE_EXE, c.name});
        Terminal term(command, dir.root);
        term.patience = 120000; // a first start of wine can take a while
        ASSERT_TRUE(term.wait_for(c.shown)) << term.seen;
        ASSERT_EQ(write(term.master, "y", 1), 1);
        ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
        settle(term);
        ASSERT_TRUE(term.running()) << "still waiting for an answer: " << term.seen;
        EXPECT_EQ(term.seen.find("Your file"), std::string::npos) << term.seen;
        term.type("n");
        ASSERT_TRUE(term.wait_for("Make that backup!")) << term.seen;
        ASSERT_TRUE(ends_by_itself(term));
        EXPECT_EQ(exit_code(term.wait_exit()), 1);
        EXPECT_EQ(read_file(dir.path(c.name)), city);
    }
}

// The host's path as wine names it, on its drive for the host's root.
std::string windows_path(const std::string& path) {
    std::string name = "Z:" + path;
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

// A city dropped onto the program in Explorer: the console and its window are the program's own,
// and the outcome stays on screen until a key. wine draws console windows through its desktop,
// which is started on the display here, in a prefix where no desktop without one runs.
TEST_F(WindowsConsole, DroppedOntoInExplorerItHoldsTheOutcomeUntilAKey) {
    OwnPrefix& own = own_prefix();
    ASSERT_TRUE(own.made) << "wine made no prefix";
    ASSERT_TRUE(own.desktop_gone());
    Xvfb xvfb = start_xvfb(FUNDPOKE_XVFB, {"-screen", "0", "800x600x24", "-nolisten", "tcp"},
                           dir.path("xvfb.log"));
    ASSERT_TRUE(xvfb.server) << "Xvfb did not start: " << read_text(dir.path("xvfb.log"));
    ProgramRun run =
        run_program({"/usr/bin/env", "DISPLAY=" + xvfb.display, "WINEPREFIX=" + own.prefix,
                     "WINEDLLOVERRIDES=mscoree,mshtml=", FUNDPOKE_WINE, FUNDPOKE_EXPLORER_START,
                     windows_path(FUNDPOKE_EXE), "CITY.SC2"},
                    dir.root, "");
    EXPECT_EQ(run.status, 0) << run.output << run.errors;
    EXPECT_TRUE(run.output.starts_with("attached 1 prompted 1 held 1 stayed 1 ended 1 code 0\r\n"))
        << run.output;
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), patched);
}

// Ctrl-C reaches the program through its console whether the answer is to be typed or to come
// from a pipe that has not answered yet (its writer here is this suite, which never writes). The
// program ends with the status of an interrupted program, 0xC000013A, whose low byte a Linux
// shell sees.
TEST_F(WindowsConsole, CtrlCAtThePromptLeavesTheCityAndEndsInterrupted) {
    for (bool piped : {false, true}) {
        SCOPED_TRACE(piped ? "input a pipe" : "input typed");
        write_file(dir.path("CITY.SC2"), city);
        int answer[2] = {-1, -1};
        Start how;
        if (piped) {
            ASSERT_EQ(pipe2(answer, O_CLOEXEC), 0);
            how.input = answer[0];
        }
        Terminal term({FUNDPOKE_WINE, FUNDPOKE_EXE, "CITY.SC2"}, dir.root, how);
        term.patience = 120000; // a first start of wine can take a while
        if (piped) {
            close(answer[0]);
        }
        ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
        settle(term);
        ASSERT_TRUE(term.running()) << term.seen;
        term.type("\x03");
        ASSERT_TRUE(ends_by_itself(term)) << term.seen;
        EXPECT_EQ(exit_code(term.wait_exit()), 0xC000013A & 0xFF) << term.seen;
        EXPECT_EQ(read_file(dir.path("CITY.SC2")), city);
        if (piped) {
            close(answer[1]);
        }
    }
}

// At the console each control byte of the name shows as '?': ESC [ 8 m would conceal the rest.
// Wine draws the console on the terminal with sequences of its own, which are left out here.
TEST_F(WindowsConsole, ControlBytesInTheNameShowAsQuestionMarks) {
    auto term = std::make_unique<Terminal>(
        std::vector<std::string>{FUNDPOKE_WINE, FUNDPOKE_STARTER, FUNDPOKE_EXE, "\x1b[8mCITY.SC2"},
        dir.root);
    term->patience = 120000; // a first start of wine can take a while
    ASSERT_TRUE(term->wait_for("Error opening file.")) << term->seen;
    ASSERT_TRUE(ends_by_itself(*term));
    EXPECT_EQ(exit_code(term->wait_exit()), 1);
    EXPECT_EQ(term->seen.find("\x1b[8m"), std::string::npos) << term->seen;
    std::string shown = std::regex_replace(term->seen, std::regex("\x1b\\[[0-9;?]*[@-~]"), "");
    EXPECT_NE(shown.find("File:?[8mCITY.SC2"), std::string::npos) << shown;
}

// A name longer than the writer's chunk, all of three-byte characters: no chunk ends inside
// one, so the console shows each whole (a cut one would show as U+FFFD). wine wraps the line at
// the console's width, which is left out here with its control sequences.
TEST_F(WindowsConsole, ALongNameOfChineseCharactersIsEchoedWhole) {
    std::string name;
    for (int i = 0; i < 100; ++i) {
        name += "\xE5\x9F\x8E"; // U+57CE
    }
    name += ".SC2";
    Terminal term({FUNDPOKE_WINE, FUNDPOKE_STARTER, FUNDPOKE_EXE, name}, dir.root);
    term.patience = 120000; // a first start of wine can take a while
    ASSERT_TRUE(term.wait_for("Error opening file.")) << term.seen;
    ASSERT_TRUE(ends_by_itself(term));
    EXPECT_EQ(exit_code(term.wait_exit()), 1);
    std::string shown = std::regex_replace(shown_text(term.seen), std::regex("\r|\n"), "");
    EXPECT_EQ(shown.find("\xEF\xBF\xBD"), std::string::npos) << shown;
    EXPECT_NE(shown.find("File: " + name + "   DateFlag"), std::string::npos) << shown;
}

} // namespace
