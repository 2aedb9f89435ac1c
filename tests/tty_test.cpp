// The prompt on a real terminal: a pseudo-terminal stands in for the player's console.
#include "support/city_builder.h"
#include "support/sample_figures.h"
#include "support/temp_dir.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kPrompt = "wish to continue?(Y/N) ";

// How the program is started on the terminal.
struct Start {
    std::vector<int> ignored; // signals the caller ignores, as nohup or a background job does
    std::string typeAhead;    // keys typed before the program starts
};

struct Terminal {
    int master = -1;
    pid_t child = -1;
    std::string seen; // everything the program has shown so far

    Terminal(const std::string& folder, const std::string& city, const Start& start = {}) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return;
        }
        std::string name = ptsname(master);
        // Held open here too, so that keys typed before the program starts are kept.
        int side = open(name.c_str(), O_RDWR | O_NOCTTY);
        int go[2];
        if (side < 0 || pipe(go) != 0) {
            ADD_FAILURE() << "cannot open " << name;
            return;
        }
        child = fork();
        if (child == 0) {
            close(go[1]);
            setsid();
            int tty = open(name.c_str(), O_RDWR);
            ioctl(tty, TIOCSCTTY, 0);
            dup2(tty, 0), dup2(tty, 1), dup2(tty, 2);
            for (int fd : {tty, side, master}) {
                close(fd);
            }
            for (int signo : start.ignored) {
                signal(signo, SIG_IGN);
            }
            char ready = 0;
            if (read(go[0], &ready, 1) == 1 && chdir(folder.c_str()) == 0) {
                execl(FUNDPOKE_PROGRAM, FUNDPOKE_PROGRAM, city.c_str(), nullptr);
            }
            _exit(127);
        }
        close(go[0]);
        close(side);
        if (!start.typeAhead.empty()) {
            // The terminal still echoes: once the keys show, they wait in its input queue.
            type(start.typeAhead);
            EXPECT_TRUE(wait_for(start.typeAhead));
        }
        EXPECT_EQ(write(go[1], "", 1), 1);
        close(go[1]);
    }
    ~Terminal() {
        if (child > 0) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        close(master);
    }

    // Reads what the program shows until the text appears or it goes quiet for a while.
    bool wait_for(const std::string& text) {
        while (seen.find(text) == std::string::npos) {
            pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) {
                return false;
            }
            char buffer[256];
            ssize_t got = read(master, buffer, sizeof buffer);
            if (got <= 0) {
                return false;
            }
            seen.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    }
    // Nothing more arrives within a short while.
    bool stays_quiet() {
        pollfd p = {master, POLLIN, 0};
        return poll(&p, 1, 300) == 0;
    }
    void type(const std::string& keys) {
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    termios mode() {
        termios t{};
        tcgetattr(master, &t);
        return t;
    }
    int wait_exit() {
        int status = 0;
        waitpid(child, &status, 0);
        child = -1;
        return status;
    }
};

class Tty : public testing::Test {
  protected:
    void SetUp() override { write_file(dir.path("CITY.SC2"), city); }
    TempDir dir;
    Bytes city = city_file(Layout::NameFirst, kRecord0);
};

TEST_F(Tty, TakesOneKeyWithoutEchoOrEnterAndRestoresTheTerminal) {
    Terminal term(dir.root, "CITY.SC2");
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
    EXPECT_NE(read_file(dir.path("CITY.SC2")), city);
}

// Each way a run can be ended while it waits: by a key the terminal turns into a signal, or by
// a signal from outside. keys empty: the signal is sent with kill.
struct Ending {
    const char* keys;
    int signal;
};

TEST_F(Tty, EndingWhileWaitingRestoresTheTerminalAndLeavesTheCityUntouched) {
    const Ending endings[] = {{"\x03", SIGINT}, {"\x1c", SIGQUIT}, {"", SIGHUP}, {"", SIGTERM}};
    for (const Ending& ending : endings) {
        Terminal term(dir.root, "CITY.SC2");
        termios before = term.mode();
        ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
        if (*ending.keys != '\0') {
            term.type(ending.keys);
        } else {
            kill(term.child, ending.signal);
        }
        int status = term.wait_exit();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending.signal)
            << "signal " << ending.signal;
        EXPECT_EQ(term.mode().c_lflag, before.c_lflag) << "signal " << ending.signal;
        EXPECT_EQ(read_file(dir.path("CITY.SC2")), city);
    }
}

TEST_F(Tty, KeysTypedBeforeTheWarningDoNotAnswerIt) {
    Terminal term(dir.root, "CITY.SC2", {{}, "y"});
    ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
    EXPECT_TRUE(term.stays_quiet()) << "still waiting for an answer";
    term.type("n");
    ASSERT_TRUE(term.wait_for("Good Choice!")) << term.seen;
    int status = term.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), city);
}

TEST_F(Tty, EndOfInputKeyAnswersNo) {
    Terminal term(dir.root, "CITY.SC2");
    termios before = term.mode();
    ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
    term.type(std::string(1, static_cast<char>(before.c_cc[VEOF])));
    ASSERT_TRUE(term.wait_for("Good Choice!")) << term.seen;
    int status = term.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(term.mode().c_lflag, before.c_lflag);
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), city);
}

// A signal that the caller ignores stays ignored while the program waits. keys empty: the
// signal is sent with kill.
TEST_F(Tty, SignalsTheCallerIgnoresStayIgnored) {
    const Ending endings[] = {{"", SIGHUP}, {"\x03", SIGINT}};
    for (const Ending& ending : endings) {
        Terminal term(dir.root, "CITY.SC2", {{ending.signal}, ""});
        termios before = term.mode();
        ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
        if (*ending.keys != '\0') {
            term.type(ending.keys);
        } else {
            kill(term.child, ending.signal);
        }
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
