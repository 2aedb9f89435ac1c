// The prompt on a real terminal: a pseudo-terminal stands in for the player's console.
#include "support/city_builder.h"
#include "support/sample_figures.h"
#include "support/temp_dir.h"
#include "support/terminal.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

const std::string kPrompt = "wish to continue?(Y/N) ";

class Tty : public testing::Test {
  protected:
    void SetUp() override { write_file(dir.path("CITY.SC2"), city); }
    TempDir dir;
    Bytes city = city_file(Layout::NameFirst, kRecord0);
    std::vector<std::string> command = {FUNDPOKE_PROGRAM, "CITY.SC2"};
};

TEST_F(Tty, TakesOneKeyWithoutEchoOrEnterAndRestoresTheTerminal) {
    Terminal term(command, dir.root);
    termios before = term.mode();
    ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
    EXPECT_TRUE(term.stays_quiet());
    termios asking = term.mode();
    EXPECT_EQ(asking.c_lflag & (ECHO | ICANON), 0u);
    EXPECT_NE(asking.c_lflag & ISIG, 0u);

    term.type("q7");
    EXPECT_TRUE(term.stays_quiet()) << "other keys are neither echoed nor answered";
    term.type("y");
    ASSERT_TRUE(term.wait_for("Happy Gaming!")) << term.seen;
    int status = term.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(term.seen.find("q7"), std::string::npos);
    EXPECT_EQ(term.seen.find("(Y/N) y"), std::string::npos);
    EXPECT_EQ(term.mode().c_lflag, before.c_lflag);
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), patched_record0(city));
}

// Each way a run can be ended while it waits: by a key the terminal turns into a signal, or by
// a signal from outside. keys empty: the signal is sent with kill.
struct Ending {
    const char* keys;
    int signal;
};

void deliver(Terminal& term, const Ending& ending) {
    if (*ending.keys != '\0') {
        term.type(ending.keys);
    } else {
        kill(term.child, ending.signal);
    }
}

TEST_F(Tty, EndingWhileWaitingRestoresTheTerminalAndLeavesTheCityUntouched) {
    // Every signal whose default action ends the program, as far as the C library lets a
    // program catch it (glibc and musl keep the first real-time signals for themselves).
    const Ending endings[] = {
        {"\x03", SIGINT}, {"\x1c", SIGQUIT}, {"", SIGHUP},    {"", SIGTERM}, {"", SIGUSR1},
        {"", SIGUSR2},    {"", SIGALRM},     {"", SIGVTALRM}, {"", SIGPROF}, {"", SIGXCPU},
        {"", SIGXFSZ},    {"", SIGIO},       {"", SIGPWR},    {"", SIGSYS},  {"", SIGABRT},
        {"", SIGSEGV},    {"", 40},          {"", SIGRTMAX},
    };
    for (const Ending& ending : endings) {
        Terminal term(command, dir.root);
        termios before = term.mode();
        ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
        deliver(term, ending);
        int status = term.wait_exit();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending.signal)
            << "signal " << ending.signal;
        EXPECT_EQ(term.mode().c_lflag, before.c_lflag) << "signal " << ending.signal;
        EXPECT_EQ(read_file(dir.path("CITY.SC2")), city);
    }
}

TEST_F(Tty, KeysTypedBeforeTheWarningDoNotAnswerIt) {
    Terminal term(command, dir.root, {{}, "y"});
    ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
    EXPECT_TRUE(term.stays_quiet()) << "still waiting for an answer";
    term.type("n");
    ASSERT_TRUE(term.wait_for("Good Choice!")) << term.seen;
    int status = term.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), city);
}

TEST_F(Tty, EndOfInputKeyAnswersNo) {
    Terminal term(command, dir.root);
    termios before = term.mode();
    ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
    term.type(std::string(1, static_cast<char>(before.c_cc[VEOF])));
    ASSERT_TRUE(term.wait_for("Good Choice!")) << term.seen;
    int status = term.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(term.mode().c_lflag, before.c_lflag);
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), city);
}

// Ctrl-Z at the prompt, then "kill %1" from the shell: the job ends by that signal from the
// background, and leaves the terminal's mode to the shell that owns it by then.
TEST_F(Tty, StoppedJobEndsOnTheSignalThatKillsIt) {
    for (int signo : {SIGTERM, SIGHUP, SIGINT}) {
        Terminal term(command, dir.root, Start{{}, "", signo});
        termios before = term.mode();
        ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
        term.type("\x1a");
        int status = term.wait_exit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signo)
            << "signal " << signo << ": the shell ended with " << status;
        EXPECT_EQ(term.mode().c_lflag, before.c_lflag) << "signal " << signo;
        EXPECT_EQ(read_file(dir.path("CITY.SC2")), city);
    }
}

// A signal that the caller ignores stays ignored while the program waits. keys empty: the
// signal is sent with kill.
TEST_F(Tty, SignalsTheCallerIgnoresStayIgnored) {
    const Ending endings[] = {{"", SIGHUP}, {"\x03", SIGINT}};
    for (const Ending& ending : endings) {
        Terminal term(command, dir.root, {{ending.signal}, ""});
        termios before = term.mode();
        ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
        deliver(term, ending);
        EXPECT_TRUE(term.stays_quiet()) << "signal " << ending.signal;
        term.type("n");
        ASSERT_TRUE(term.wait_for("Good Choice!")) << term.seen;
        int status = term.wait_exit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "signal " << ending.signal;
        EXPECT_EQ(term.mode().c_lflag, before.c_lflag) << "signal " << ending.signal;
        EXPECT_EQ(read_file(dir.path("CITY.SC2")), city);
    }
}

} // namespace
