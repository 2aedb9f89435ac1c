// The prompt on a real terminal: a pseudo-terminal stands in for the player's console.
#include "e2e/expected_text.h"
#include "support/city_builder.h"
#include "support/sample_figures.h"
#include "support/temp_dir.h"
#include "support/terminal.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Whether the program answered as the case says, with nothing of the keys echoed. A case that
// answers nothing leaves the prompt waiting, and a plain y typed after it answers.
void expect_answer(Terminal& term, const KeyCase& key) {
    std::size_t asked = term.seen.size();
    term.type(key.bytes);
    if (key.answer == 0) {
        EXPECT_TRUE(term.stays_quiet()) << "the prompt still waits";
        term.type("y");
    }
    bool yes = key.answer != 'N';
    ASSERT_TRUE(term.wait_for(yes ? "Happy Gaming!" : "Good Choice!")) << term.seen;
    int status = term.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (yes ? 0 : 1));
    std::size_t outcome = term.seen.find(yes ? "Your file" : "Good Choice", asked);
    std::string shown = term.seen.substr(asked, outcome - asked);
    EXPECT_EQ(shown.find_first_not_of("\r\n"), std::string::npos) << "echoed: " << shown;
}

TEST_F(Tty, AKeySentAsAnEscapeSequenceIsOneKeyAndNoAnswer) {
    std::vector<KeyCase> cases = kKeyCases;
    cases.insert(cases.end(), kTerminalOnlyKeyCases.begin(), kTerminalOnlyKeyCases.end());
    for (const KeyCase& key : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(key.bytes)));
        write_file(dir.path("CITY.SC2"), city);
        Terminal term(command, dir.root);
        ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
        expect_answer(term, key);
        EXPECT_EQ(read_file(dir.path("CITY.SC2")),
                  key.answer == 'N' ? city : patched_record0(city));
    }
}

// A terminal set to rewrite its input (stty istrip icrnl inlcr, and the rest): the key mode
// takes the bytes as the keyboard sent them, so that no 8-bit key turns into Y or N, and puts
// the terminal's mode back exactly.
TEST_F(Tty, KeysArriveAsSentWhereTheTerminalRewritesItsInput) {
    const tcflag_t rewriting = ISTRIP | INLCR | IGNCR | ICRNL | PARMRK | IUCLC;
    // The Arabic letter meem (D9h 85h), ù (F9h), Î (CEh): Y ^E, y and N with the eighth bit
    // cleared.
    const KeyCase eightBit[] = {{"\xd9\x85", 0}, {"\xf9", 0}, {"\xce", 0}};
    for (const KeyCase& key : eightBit) {
        SCOPED_TRACE(testing::PrintToString(std::string(key.bytes)));
        write_file(dir.path("CITY.SC2"), city);
        Start start;
        start.inputModesOn = rewriting;
        Terminal term(command, dir.root, start);
        termios before = term.mode();
        ASSERT_EQ(before.c_iflag & rewriting, rewriting);
        ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
        EXPECT_EQ(term.mode().c_iflag & rewriting, 0u);
        expect_answer(term, key);
        termios after = term.mode();
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(std::string(std::begin(after.c_cc), std::end(after.c_cc)),
                  std::string(std::begin(before.c_cc), std::end(before.c_cc)));
        EXPECT_EQ(read_file(dir.path("CITY.SC2")), patched_record0(city));
    }
}

// A terminal that is not the controlling one (setsid -w, or a redirection from another
// session's terminal) has no job to defer to: the key mode and the flush apply as at any other.
TEST_F(Tty, WithoutJobControlTheTerminalStillTakesOneKeyAndDropsTypeAhead) {
    Start start;
    start.typeAhead = "y";
    start.noControllingTerminal = true;
    Terminal term(command, dir.root, start);
    termios before = term.mode();
    ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
    EXPECT_TRUE(term.stays_quiet()) << "keys typed before the warning do not answer it";
    EXPECT_EQ(term.mode().c_lflag & (ECHO | ICANON), 0u);
    expect_answer(term, {"y", 'Y'});
    EXPECT_EQ(term.mode().c_lflag, before.c_lflag);
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), patched_record0(city));
}

// Without job control, Ctrl-C, Ctrl-\\ and Ctrl-Z would signal nobody (or, through a
// redirection, the job of the shell that owns the terminal) while the program went on reading:
// at the prompt they end the input, as the end-of-input key does.
TEST_F(Tty, WithoutJobControlTheSignalKeysAnswerNo) {
    for (int key : {VINTR, VQUIT, VSUSP}) {
        SCOPED_TRACE("c_cc[" + std::to_string(key) + "]");
        Start start;
        start.noControllingTerminal = true;
        Terminal term(command, dir.root, start);
        termios before = term.mode();
        ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
        term.type(std::string(1, static_cast<char>(before.c_cc[key])));
        ASSERT_TRUE(term.wait_for("Good Choice!")) << term.seen;
        int status = term.wait_exit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_EQ(term.mode().c_lflag, before.c_lflag);
        EXPECT_EQ(read_file(dir.path("CITY.SC2")), city);
    }
}

// A terminal left non-blocking by an earlier program: not ready yet is no end of input.
TEST_F(Tty, ANonBlockingTerminalStillWaitsForTheKey) {
    Start start;
    start.nonBlocking = true;
    Terminal term(command, dir.root, start);
    ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
    EXPECT_TRUE(term.stays_quiet()) << term.seen;
    expect_answer(term, {"y", 'Y'});
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), patched_record0(city));
}

// Output to a non-blocking pipe that is full when the program starts (a slow reader): every
// message arrives whole, the warning before the key is read.
TEST_F(Tty, ANonBlockingOutputThatIsFullLosesNoMessage) {
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_NONBLOCK), 0);
    std::string filler(4096, '.');
    std::size_t filled = 0;
    for (ssize_t put = 0; put >= 0; filled += static_cast<std::size_t>(put > 0 ? put : 0)) {
        put = write(pipeEnds[1], filler.data(), filler.size());
    }
    Start start;
    start.output = pipeEnds[1];
    Terminal term(command, dir.root, start);
    close(pipeEnds[1]);
    // Waiting for room, or (when messages are dropped) for the key.
    for (int i = 0; i < 500 && process_state(term.child) != 'S'; ++i) {
        term.read_for(10);
    }
    std::string out;
    EXPECT_TRUE(read_until(pipeEnds[0], expected::kWarning, out))
        << out.substr(std::min(out.size(), filled));
    term.type("y");
    EXPECT_TRUE(read_until(pipeEnds[0], "Happy Gaming!", out));
    close(pipeEnds[0]);
    int status = term.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GE(out.size(), filled);
    EXPECT_EQ(out.substr(filled, expected::kBanner.size()), expected::kBanner);
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), patched_record0(city));
}

// A reader of the output that has fallen behind keeps the warning's write waiting: a key typed
// meanwhile came before the warning was out, and does not answer it. A pipe of one page, filled
// so that what comes before the warning just fits, holds the warning back until it is drained.
TEST_F(Tty, AKeyTypedWhileTheWarningIsWrittenDoesNotAnswerIt) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const int page = static_cast<int>(sysconf(_SC_PAGESIZE));
    ASSERT_EQ(fcntl(pipeEnds[1], F_SETPIPE_SZ, page), page);
    std::string ahead = expected::kBanner + expected::echo("CITY.SC2", 1, 1, 1);
    std::string filler(static_cast<std::size_t>(page) - ahead.size(), '.');
    ASSERT_EQ(write(pipeEnds[1], filler.data(), filler.size()), ssize_t(filler.size()));
    Start start;
    start.output = pipeEnds[1];
    Terminal term(command, dir.root, start);
    close(pipeEnds[1]);
    ASSERT_TRUE(term.wait_for_key_mode());
    int queued = 0;
    ASSERT_EQ(ioctl(pipeEnds[0], FIONREAD, &queued), 0);
    EXPECT_EQ(queued, page) << "the warning waits for room";
    term.type("y");
    ASSERT_TRUE(term.wait_for_queued(1)) << "the y waits for the program";

    std::string out;
    auto read_until = [&](const std::string& text, int milliseconds) {
        while (out.find(text) == std::string::npos) {
            pollfd ready = {pipeEnds[0], POLLIN, 0};
            char buffer[4096];
            ssize_t got =
                poll(&ready, 1, milliseconds) == 1 ? read(pipeEnds[0], buffer, sizeof buffer) : 0;
            if (got <= 0) {
                return false;
            }
            out.append(buffer, static_cast<std::size_t>(got));
        }
        return true;
    };
    ASSERT_TRUE(read_until(expected::kWarning, 5000)) << out.substr(filler.size());
    EXPECT_FALSE(read_until("Happy Gaming!", 300)) << "the y answered";
    EXPECT_TRUE(term.running());
    term.type("n");
    EXPECT_TRUE(read_until("Good Choice!", 5000)) << out.substr(filler.size());
    close(pipeEnds[0]);
    int status = term.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), city);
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
    // program catch it (glibc and musl keep the first real-time signals for themselves), but
    // SIGPIPE and SIGXFSZ, which the program ignores: a write they would end it at fails.
    const Ending endings[] = {
        {"\x03", SIGINT}, {"\x1c", SIGQUIT}, {"", SIGHUP},    {"", SIGTERM}, {"", SIGUSR1},
        {"", SIGUSR2},    {"", SIGALRM},     {"", SIGVTALRM}, {"", SIGPROF}, {"", SIGXCPU},
        {"", SIGIO},      {"", SIGPWR},      {"", SIGSYS},    {"", SIGABRT}, {"", SIGSEGV},
        {"", 40},         {"", SIGRTMAX},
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

// Every signal that stops the program at the prompt (Ctrl-Z, a background read or write sent
// from outside) leaves the terminal as the shell had it, and fg brings the key mode back, each
// time it stops in one wait. SIGSTOP cannot be caught: the shell puts its own mode back then, as
// bash does, and the program sets the key mode again as it goes on.
TEST_F(Tty, StoppedAtThePromptTheShellHasItsModeAndFgResumesTheKeyMode) {
    struct Stop {
        Ending ending;
        int times;
    };
    const Stop stops[] = {
        {{"\x1a", SIGTSTP}, 1}, {{"", SIGTTIN}, 1},     {{"", SIGTTOU}, 1},
        {{"", SIGSTOP}, 1},     {{"\x1a", SIGTSTP}, 2}, {{"", SIGSTOP}, 2},
    };
    for (const Stop& stop : stops) {
        SCOPED_TRACE("signal " + std::to_string(stop.ending.signal) + " " +
                     std::to_string(stop.times) + " times");
        write_file(dir.path("CITY.SC2"), city);
        Start start;
        start.resumable = true;
        Terminal term(command, dir.root, start);
        termios before = term.mode();
        ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
        for (int time = 1; time <= stop.times; ++time) {
            SCOPED_TRACE("stop " + std::to_string(time));
            term.seen.clear();
            if (*stop.ending.keys != '\0') {
                term.type(stop.ending.keys);
            } else {
                kill(-tcgetpgrp(term.master), stop.ending.signal); // the job, in the foreground
            }
            ASSERT_TRUE(term.wait_for("Stopped")) << term.seen;
            EXPECT_EQ(term.mode().c_lflag, before.c_lflag) << "the shell's mode while stopped";
            EXPECT_EQ(term.seen.find("Mode put back") != std::string::npos,
                      stop.ending.signal == SIGSTOP)
                << "only after SIGSTOP is the mode left to the shell to put back";
            term.type("fg\n");
            EXPECT_TRUE(term.wait_for("fg\r\n")) << "the shell's echo";
            ASSERT_TRUE(term.wait_for_key_mode()) << "the key mode after fg";
        }
        expect_answer(term, {"y", 'Y'});
        EXPECT_EQ(term.mode().c_lflag, before.c_lflag);
        EXPECT_EQ(read_file(dir.path("CITY.SC2")), patched_record0(city));
    }
}

// The first word of /proc/PID/syscall (the number of the system call the process is in, or
// "running"), with its first arguments.
std::string system_call(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    std::string line;
    std::getline(file, line);
    return line;
}

bool skip_without_strace() {
    if (!std::string(FUNDPOKE_STRACE).empty()) {
        return false;
    }
    const char* ci = std::getenv("CI");
    EXPECT_FALSE(ci != nullptr && std::string(ci) == "true") << "needs strace";
    return true;
}

// The program run by strace with the options given; LeakSanitizer cannot stop the world under a
// tracer, so a sanitized build skips its check.
std::vector<std::string> traced(std::vector<std::string> options) {
    std::vector<std::string> command = {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0",
                                        FUNDPOKE_STRACE, "-f", "-qq"};
    command.insert(command.end(), options.begin(), options.end());
    command.insert(command.end(), {FUNDPOKE_PROGRAM, "CITY.SC2"});
    return command;
}

// The program that strace, as the terminal's child, started.
pid_t traced_program(const Terminal& term) {
    std::ifstream children("/proc/" + std::to_string(term.child) + "/task/" +
                           std::to_string(term.child) + "/children");
    pid_t program = 0;
    children >> program;
    return program;
}

// Bounded: until the program waits, asleep, in a system call that starts with the text.
bool wait_in(pid_t program, const std::string& call) {
    for (int i = 0; i < 5000; ++i) {
        if (process_state(program) == 'S' && system_call(program).starts_with(call)) {
            return true;
        }
        poll(nullptr, 0, 1);
    }
    return false;
}

// Bounded: until the program is in a change of the terminal's mode (TCSETS), which strace holds.
bool in_mode_change(pid_t program) {
    char request[32];
    snprintf(request, sizeof request, "%ld 0x0 0x%lx ", long(SYS_ioctl), long(TCSETS));
    for (int i = 0; i < 5000 && !system_call(program).starts_with(request); ++i) {
        poll(nullptr, 0, 1);
    }
    return system_call(program).starts_with(request);
}

// Inside a sequence every wait is a short one, even where the byte that the poll found is gone
// when the read comes (another reader of the terminal took it): that is silence too. strace
// makes the short wait after an ESC say ready on a non-blocking terminal where nothing follows.
// A wait without limit there would take the y typed later for the rest of Alt+y.
TEST_F(Tty, AByteGoneBeforeTheReadInASequenceIsSilence) {
    if (skip_without_strace()) {
        GTEST_SKIP() << "needs strace";
    }
    std::string log = dir.path("polls.log");
    Start start;
    start.nonBlocking = true;
    Terminal term(traced({"-e", "signal=none", "-o", log, "-e", "trace=poll", "-e",
                          "inject=poll:retval=1:when=2"}),
                  dir.root, start);
    ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
    pid_t program = traced_program(term);
    const std::string polling = std::to_string(SYS_poll) + " ";
    ASSERT_TRUE(wait_in(program, polling)) << system_call(program);
    ASSERT_EQ(write(term.master, "\x1b", 1), 1);
    std::string injected;
    for (int i = 0; i < 5000 && injected.find("INJECTED") == std::string::npos; ++i) {
        poll(nullptr, 0, 1);
        injected = read_text(log);
    }
    ASSERT_NE(injected.find("INJECTED"), std::string::npos) << injected;
    ASSERT_EQ(injected.find(", -1) = 1 (INJECTED)"), std::string::npos)
        << "the poll made ready is the short wait after the ESC: " << injected;
    ASSERT_TRUE(wait_in(program, polling)) << system_call(program);
    ASSERT_EQ(write(term.master, "y", 1), 1);
    term.patience = 2000;
    ASSERT_TRUE(term.wait_for("Happy Gaming!")) << "the y was taken into the ESC's sequence";
    int status = term.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), patched_record0(city));
}

// keys_end puts the terminal back with every signal held: a SIGCONT that comes meanwhile (kill
// -CONT, or a shell's fg) must not set the key mode again behind it. strace holds each ioctl of
// the program a while, and the signal comes while keys_end's own change of mode is held.
TEST_F(Tty, ASigcontWhileTheModeIsPutBackLeavesTheShellsMode) {
    if (skip_without_strace()) {
        GTEST_SKIP() << "needs strace";
    }
    Terminal term(
        traced({"-o", "/dev/null", "-e", "trace=ioctl", "-e", "inject=ioctl:delay_enter=100000"}),
        dir.root);
    termios before = term.mode();
    ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
    pid_t program = traced_program(term);
    ASSERT_TRUE(wait_in(program, std::to_string(SYS_poll) + " ")) << system_call(program);
    ASSERT_EQ(write(term.master, "n", 1), 1);
    ASSERT_TRUE(in_mode_change(program)) << system_call(program);
    kill(program, SIGCONT);
    ASSERT_TRUE(term.wait_for("Good Choice!")) << term.seen;
    int status = term.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(term.mode().c_lflag, before.c_lflag) << "the key mode came back after the run";
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), city);
}

// A handler that puts the terminal back runs with every other signal held: `timeout` and systemd
// send SIGTERM and then SIGCONT, and a SIGCONT let in between the handler's restore of the mode
// and its death would set the key mode again behind it. strace holds each ioctl of the program a
// while, and the SIGCONT comes while the SIGTERM handler's change of mode is held.
TEST_F(Tty, ASigcontWhileAnEndingSignalPutsTheModeBackLeavesTheShellsMode) {
    if (skip_without_strace()) {
        GTEST_SKIP() << "needs strace";
    }
    Terminal term(
        traced({"-o", "/dev/null", "-e", "trace=ioctl", "-e", "inject=ioctl:delay_enter=100000"}),
        dir.root);
    termios before = term.mode();
    ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
    pid_t program = traced_program(term);
    ASSERT_TRUE(wait_in(program, std::to_string(SYS_poll) + " ")) << system_call(program);
    kill(program, SIGTERM);
    ASSERT_TRUE(in_mode_change(program)) << system_call(program);
    kill(program, SIGCONT);
    int status = term.wait_exit();
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM))
        << status;
    EXPECT_EQ(term.mode().c_lflag, before.c_lflag) << "the key mode came back after the run";
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), city);
}

// A key pressed as soon as the prompt shows answers, however late a busy system lets the
// program read it: strace holds each ioctl of the program a fifth of a second, so whatever the
// terminal is asked after the warning comes long after the y.
TEST_F(Tty, AKeyPressedAsThePromptShowsAnswersHoweverLateItIsRead) {
    if (skip_without_strace()) {
        GTEST_SKIP() << "needs strace";
    }
    Terminal term(
        traced({"-o", "/dev/null", "-e", "trace=ioctl", "-e", "inject=ioctl:delay_enter=200000"}),
        dir.root);
    ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
    ASSERT_EQ(write(term.master, "y", 1), 1);
    ASSERT_TRUE(term.wait_for("Happy Gaming!")) << "the y was thrown away: " << term.seen;
    int status = term.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), patched_record0(city));
}

// The wait after a lone Esc is one short wait however many signals interrupt it: under a storm
// of harmless signals for much longer than that wait, the Esc stays the Esc key, the run goes
// on, and the y typed after the storm answers instead of being taken for Alt+y.
TEST_F(Tty, ALoneEscStaysTheEscKeyThroughAStormOfSignals) {
    Terminal term(command, dir.root);
    ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
    term.type("\x1b");
    for (int i = 0; i < 40; ++i) {
        kill(term.child, SIGCONT);
        poll(nullptr, 0, 10);
    }
    // The others whose default is to do nothing last: no SIGCONT after them would mend a mode
    // that one of them changed.
    for (int harmless : {SIGWINCH, SIGCHLD, SIGURG}) {
        kill(term.child, harmless);
        poll(nullptr, 0, 10);
    }
    term.type("y");
    ASSERT_TRUE(term.wait_for("Happy Gaming!")) << "the y was taken with the Esc: " << term.seen;
    int status = term.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), patched_record0(city));
}

// Ctrl-C (and so Ctrl-Z) still works at the prompt where the terminal had its signal keys off.
TEST_F(Tty, SignalKeysWorkAtThePromptWhereTheTerminalHadThemOff) {
    Start start;
    start.modesOff = ISIG;
    Terminal term(command, dir.root, start);
    termios before = term.mode();
    ASSERT_EQ(before.c_lflag & ISIG, 0u);
    ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
    term.type("\x03");
    for (int i = 0; i < 500 && term.running(); ++i) {
        term.read_for(10);
    }
    ASSERT_FALSE(term.running()) << "Ctrl-C did not end the wait";
    int status = term.wait_exit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(term.mode().c_lflag, before.c_lflag);
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), city);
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
