// What the user and the system do around a run: the city renamed or protected while the prompt
// waits, a FIFO named as the city, another process's lease on it, a city that only its group or
// everybody may write, a reader of the output that leaves early. Only the file that the name
// leads to when the answer comes is ever written.
#include "e2e/expected_text.h"
#include "e2e/meddlings.h"
#include "support/city_builder.h"
#include "support/run_program.h"
#include "support/sample_figures.h"
#include "support/spawn.h"
#include "support/temp_dir.h"
#include "support/terminal.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const std::string kPrompt = "wish to continue?(Y/N) ";

const std::string kOpenErrorAfterAnswer = "\n" + expected::kOpenError;

class RenamedAtThePrompt : public testing::TestWithParam<Meddling> {};

TEST_P(RenamedAtThePrompt, OnlyTheFileAtTheNameIsWritten) {
    const Meddling& m = GetParam();
    TempDir dir;
    Bytes city = city_file(Layout::NameFirst, kRecord0);
    write_file(dir.path("CITY.SC2"), city);
    Terminal term({FUNDPOKE_PROGRAM, "CITY.SC2"}, dir.root);
    ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
    m.act(dir);
    term.type("y");
    int status = term.wait_exit();
    term.read_for(100);
    std::string shown = term.seen;
    std::erase(shown, '\r');
    EXPECT_TRUE(
        shown.ends_with(kPrompt + (m.patched ? expected::kModified : kOpenErrorAfterAnswer)))
        << shown;
    expect_left_as_promised(m, dir, city, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

INSTANTIATE_TEST_SUITE_P(Meddlings, RenamedAtThePrompt, testing::ValuesIn(meddlings()),
                         [](const auto& info) { return std::string(info.param.id); });

// A reader of the FIFO of that name in the folder, asleep in its open until a writer comes.
pid_t start_fifo_reader(const TempDir& dir, const std::string& name) {
    pid_t reader = spawn({"/bin/sh", "-c", "exec cat " + name + " > /dev/null"}, dir.root, [] {});
    // Bounded: until the reader is cat, asleep in its open of the FIFO.
    std::string proc = "/proc/" + std::to_string(reader);
    for (int i = 0; i < 250 && !(read_text(proc + "/comm") == "cat\n" &&
                                 read_text(proc + "/stat").find(") S ") != std::string::npos);
         ++i) {
        std::this_thread::sleep_for(20ms);
    }
    return reader;
}

// Whether the reader still waits, given a moment to show that it was released.
bool still_waiting(pid_t reader) {
    std::this_thread::sleep_for(200ms);
    int status = 0;
    return waitpid(reader, &status, WNOHANG) == 0;
}

void end_reader(pid_t reader, const std::string& fifo) {
    int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) {
        close(writer);
    }
    kill(reader, SIGKILL);
    wait_for_child(reader);
}

// A FIFO named as the city is never opened: a reader waiting on its other end stays waiting,
// where opening it would release the reader with an end of file.
TEST(NamedFifo, WaitingReaderIsNotReleased) {
    TempDir dir;
    std::string fifo = dir.path("CITY.SC2");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t reader = start_fifo_reader(dir, "CITY.SC2");
    ProgramRun run = run_program({FUNDPOKE_PROGRAM, "CITY.SC2"}, dir.root, "y");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.ends_with(expected::kOpenError)) << run.output;
    EXPECT_TRUE(still_waiting(reader)) << "the waiting reader was released";
    end_reader(reader, fifo);
}

// Output that is the city itself, by its name, a hard link or a symlink (`>> city.sc2`,
// `1<> city.sc2`): no message is written into it, and the run ends at once with failure, the
// city as it was, whatever the answer.
TEST(OutputIsTheCity, NothingIsWrittenToIt) {
    struct Output {
        const char* how;
        const char* path; // what the output is opened by
        int flags;
    };
    const Output outputs[] = {
        {">> CITY.SC2", "CITY.SC2", O_WRONLY | O_APPEND},
        {"1<> CITY.SC2", "CITY.SC2", O_RDWR},
        {"> a hard link", "LINK.SC2", O_WRONLY | O_APPEND},
        {"> a symlink", "ALIAS.SC2", O_WRONLY | O_APPEND},
    };
    TempDir dir;
    Bytes city = city_file(Layout::NameFirst, kRecord0);
    for (const Output& output : outputs) {
        for (const char* answer : {"y", "n"}) {
            SCOPED_TRACE(std::string(output.how) + ", answer " + answer);
            write_file(dir.path("CITY.SC2"), city);
            std::filesystem::remove(dir.path("LINK.SC2"));
            std::filesystem::remove(dir.path("ALIAS.SC2"));
            ASSERT_EQ(link(dir.path("CITY.SC2").c_str(), dir.path("LINK.SC2").c_str()), 0);
            std::filesystem::create_symlink("CITY.SC2", dir.path("ALIAS.SC2"));
            write_file(dir.path("KEYS"), Bytes{static_cast<std::uint8_t>(answer[0])});
            pid_t child = spawn({FUNDPOKE_PROGRAM, "CITY.SC2"}, dir.root, [&] {
                int keys = open("KEYS", O_RDONLY);
                int out = open(output.path, output.flags);
                if (keys < 0 || out < 0 || dup2(keys, 0) < 0 || dup2(out, 1) < 0) {
                    _exit(127);
                }
            });
            int status = wait_for_child(child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
            EXPECT_EQ(read_file(dir.path("CITY.SC2")), city);
        }
    }
}

// `fundpoke CITY | head -3`: the reader is gone before the warning is out. A warning that never
// reached anybody is no warning: the run ends at once as for N, and the city is not written.
TEST(ClosedReader, GoneBeforeTheWarningWritesNothing) {
    TempDir dir;
    Bytes city = city_file(Layout::NameFirst, kRecord0);
    write_file(dir.path("CITY.SC2"), city);
    write_file(dir.path("KEYS"), Bytes{'y'});
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    close(output[0]); // the reader is gone before the first message
    pid_t child = spawn({FUNDPOKE_PROGRAM, "CITY.SC2"}, dir.root, [&] {
        int keys = open(dir.path("KEYS").c_str(), O_RDONLY);
        if (keys < 0 || dup2(keys, 0) < 0 || dup2(output[1], 1) < 0) {
            _exit(127);
        }
    });
    close(output[1]);
    int status = wait_for_child(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), city);
}

// The same with the player at a terminal and the output piped to a reader that leaves: before
// the first message, while the warning waits for room in the pipe, with the warning in the pipe
// unread, once it has read the warning whole (as head -3 does, which shows none of it), or after
// the answer, while the program's last messages wait for room. Only in the last case does the
// key answer, and the status says what became of the city, as those messages have nowhere to go.
struct Leaving {
    const char* id;
    enum {
        BeforeTheStart,
        WhileTheWarningWaits,
        WithTheWarningUnread,
        AfterTheWarning,
        AfterTheAnswer
    } when;
};

void PrintTo(const Leaving& l, std::ostream* os) {
    *os << l.id;
}

class ReaderLeaves : public testing::TestWithParam<Leaving> {};

std::string syscall_of(pid_t program) {
    return "/proc/" + std::to_string(program) + "/syscall";
}

// Bounded: until the program sits in a wait without a time limit, poll's last argument -1.
bool waits_without_bound(pid_t program) {
    const std::string polling = std::to_string(SYS_poll) + " ";
    for (int i = 0; i < 5000; ++i) {
        std::string call = read_text(syscall_of(program));
        std::istringstream words(call);
        std::string number, fds, count, timeout;
        words >> number >> fds >> count >> timeout;
        // The C library may leave the register's upper half clear.
        if (call.starts_with(polling) &&
            (timeout == "0xffffffffffffffff" || timeout == "0xffffffff")) {
            return true;
        }
        poll(nullptr, 0, 1);
    }
    return false;
}

TEST_P(ReaderLeaves, OnlyAWarningReadWholeIsAnswered) {
    const Leaving& leaving = GetParam();
    TempDir dir;
    Bytes city = city_file(Layout::NameFirst, kRecord0);
    write_file(dir.path("CITY.SC2"), city);
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0); // the program holds no reader's end itself
    // A pipe of one page, filled so that what comes before the warning just fits.
    const int page = static_cast<int>(sysconf(_SC_PAGESIZE));
    ASSERT_EQ(fcntl(pipeEnds[1], F_SETPIPE_SZ, page), page);
    std::string ahead = expected::kBanner + expected::echo("CITY.SC2", 1, 1, 1);
    std::string filler(static_cast<std::size_t>(page) - ahead.size(), '.');
    if (leaving.when == Leaving::WhileTheWarningWaits) {
        ASSERT_EQ(write(pipeEnds[1], filler.data(), filler.size()), ssize_t(filler.size()));
    }
    if (leaving.when == Leaving::BeforeTheStart) {
        close(pipeEnds[0]);
    }
    Start start;
    start.output = pipeEnds[1];
    Terminal term({FUNDPOKE_PROGRAM, "CITY.SC2"}, dir.root, start);
    int keepWriting = leaving.when == Leaving::AfterTheAnswer ? pipeEnds[1] : -1;
    if (keepWriting < 0) {
        close(pipeEnds[1]);
    }
    if (leaving.when == Leaving::WhileTheWarningWaits) {
        ASSERT_TRUE(term.wait_for_key_mode());
        close(pipeEnds[0]);
    }
    if (leaving.when == Leaving::WithTheWarningUnread) {
        // The warning in the pipe, unread: a key is read then only to be thrown away.
        ASSERT_TRUE(term.type_and_wait_read("x"));
        close(pipeEnds[0]);
    }
    if (leaving.when == Leaving::AfterTheWarning || leaving.when == Leaving::AfterTheAnswer) {
        std::string out;
        ASSERT_TRUE(read_until(pipeEnds[0], expected::kWarning, out)) << out;
        ASSERT_TRUE(term.wait_for_key_mode());
    }
    if (leaving.when == Leaving::AfterTheWarning) {
        // Once the program knows that the reader took the warning, and waits for a key.
        ASSERT_TRUE(waits_without_bound(term.child)) << read_text(syscall_of(term.child));
        close(pipeEnds[0]);
    }
    if (leaving.when == Leaving::AfterTheAnswer) {
        // A key that answers nothing, read once the program knows that the reader took the
        // warning: it waits for the answer then. Then the pipe full again, so that the messages
        // after the answer wait for a reader that leaves once the city is written.
        ASSERT_TRUE(term.type_and_wait_read("x"));
        ASSERT_EQ(write(keepWriting, std::string(static_cast<std::size_t>(page), '.').data(), page),
                  page);
        term.type("y");
        for (int i = 0; i < 500 && read_file(dir.path("CITY.SC2")) == city; ++i) {
            poll(nullptr, 0, 10);
        }
        close(pipeEnds[0]);
    }
    // Bounded: a run that waits for a key is still running after it.
    for (int i = 0; i < 500 && term.running(); ++i) {
        poll(nullptr, 0, 10);
    }
    ASSERT_FALSE(term.running()) << "a key is waited for";
    int status = term.wait_exit();
    if (keepWriting >= 0) {
        close(keepWriting);
    }
    bool answered = leaving.when == Leaving::AfterTheAnswer;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (answered ? 0 : 1)) << status;
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), answered ? patched_record0(city) : city);
}

const Leaving kLeavings[] = {
    {"BeforeTheStart", Leaving::BeforeTheStart},
    {"WhileTheWarningWaits", Leaving::WhileTheWarningWaits},
    {"WithTheWarningUnread", Leaving::WithTheWarningUnread},
    {"AfterTheWarning", Leaving::AfterTheWarning},
    {"AfterTheAnswer", Leaving::AfterTheAnswer},
};
INSTANTIATE_TEST_SUITE_P(Leavings, ReaderLeaves, testing::ValuesIn(kLeavings),
                         [](const auto& info) { return std::string(info.param.id); });

// A reader that is slow to take the warning (a pager, "sleep 2; head -3"): the warning is in
// the pipe, but on nobody's screen yet, so a key typed until the reader has taken it answers
// nothing; one typed after it does. Some shells (ksh93) make their pipes of sockets.
class SlowReader : public testing::TestWithParam<bool> {};

TEST_P(SlowReader, OnlyAKeyTypedAfterItTookTheWarningAnswers) {
    TempDir dir;
    Bytes city = city_file(Layout::NameFirst, kRecord0);
    write_file(dir.path("CITY.SC2"), city);
    int pipeEnds[2];
    if (GetParam()) {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds), 0);
    } else {
        ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    }
    Start start;
    start.output = pipeEnds[1];
    Terminal term({FUNDPOKE_PROGRAM, "CITY.SC2"}, dir.root, start);
    close(pipeEnds[1]);
    ASSERT_TRUE(term.wait_for_key_mode());
    ASSERT_TRUE(term.type_and_wait_read("y"));
    poll(nullptr, 0, 100);
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), city) << "a key typed before the warning was read";
    std::string out;
    ASSERT_TRUE(read_until(pipeEnds[0], expected::kWarning, out)) << out;
    ASSERT_TRUE(term.running()) << "the y typed before the reader took the warning answered";
    term.type("y");
    for (int i = 0; i < 500 && term.running(); ++i) {
        poll(nullptr, 0, 10);
    }
    ASSERT_FALSE(term.running()) << "the y typed after it did not answer";
    int status = term.wait_exit();
    close(pipeEnds[0]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), patched_record0(city));
}

INSTANTIATE_TEST_SUITE_P(Outputs, SlowReader, testing::Bool(),
                         [](const auto& info) { return info.param ? "Socket" : "Pipe"; });

// Keys typed while a slow reader of the output holds the warning, which the reader takes as the
// program reads their first byte (strace holds that read at its start), or once the first byte
// is read and the rest of the key not yet (strace holds the second read at its end): a key sent
// as a sequence (keypad 9 in application mode is ESC O y) or a paste holding a y is dropped
// whole, and no byte of it answers; the end-of-input key typed meanwhile still ends the input
// (no). Keys typed before the program started go too, where the reader takes the warning at
// once. Then an n typed after the reader took the warning answers, where nothing did before.
struct HeldWarning {
    const char* id;
    const char* typeAhead;                       // typed before the program starts
    const char* keys;                            // typed while the reader holds the warning
    enum { NoRead, FirstRead, SecondRead } held; // the read during which the reader takes it
    bool ends;                                   // the keys end the input
};

void PrintTo(const HeldWarning& h, std::ostream* os) {
    *os << h.id;
}

class HeldByASlowReader : public testing::TestWithParam<HeldWarning> {};

pid_t traced_program(pid_t strace);
bool under_ci();

// Bounded: until the program sits in a system call whose /proc line starts with the text.
bool held_in(pid_t program, const std::string& call) {
    std::string at = "/proc/" + std::to_string(program) + "/syscall";
    for (int i = 0; i < 5000 && !read_text(at).starts_with(call); ++i) {
        poll(nullptr, 0, 1);
    }
    return read_text(at).starts_with(call);
}

TEST_P(HeldByASlowReader, NoKeyTypedMeanwhileAnswers) {
    const HeldWarning& h = GetParam();
    const std::string strace = FUNDPOKE_STRACE;
    bool trace = h.held != HeldWarning::NoRead;
    if (trace && strace.empty()) {
        ASSERT_FALSE(under_ci()) << "needs strace, to hold the program's read";
        GTEST_SKIP() << "needs strace, to hold the program's read";
    }
    TempDir dir;
    Bytes city = city_file(Layout::NameFirst, kRecord0);
    write_file(dir.path("CITY.SC2"), city);
    int pipeEnds[2];
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    Start start;
    start.output = pipeEnds[1];
    start.typeAhead = h.typeAhead;
    std::vector<std::string> command = {FUNDPOKE_PROGRAM, "CITY.SC2"};
    if (trace) {
        // Only the reads of the terminal count (a sanitizer reads files as the program starts):
        // the shell names the terminal for strace's -P. strace writes the line of a read held at
        // its end before it holds it.
        bool first = h.held == HeldWarning::FirstRead;
        command = {"/bin/sh",
                   "-c",
                   std::string("exec \"$0\" -f -o ") + (first ? "/dev/null" : "TRACE") +
                       " -P \"$(tty)\" -e trace=read -e inject=read:" +
                       (first ? "delay_enter=300000:when=1" : "delay_exit=1000000:when=2") +
                       " \"$@\"",
                   strace,
                   "/usr/bin/env",
                   "ASAN_OPTIONS=detect_leaks=0",
                   FUNDPOKE_PROGRAM,
                   "CITY.SC2"};
    }
    Terminal term(command, dir.root, start);
    close(pipeEnds[1]);
    ASSERT_TRUE(term.wait_for_key_mode());
    std::string out;
    // Under strace the terminal's foreground is strace, asleep while the program runs: the keys
    // wait until the program itself waits for a key, past the key mode's second flush.
    pid_t program = trace ? traced_program(term.child) : term.child;
    if (trace) {
        ASSERT_TRUE(held_in(program, std::to_string(SYS_poll) + " ")) << "no wait for a key";
    }
    if (*h.keys != '\0') {
        term.type(h.keys);
    }
    if (h.held == HeldWarning::FirstRead) {
        ASSERT_TRUE(held_in(program, std::to_string(SYS_read) + " 0x0 ")) << "no read held";
    }
    if (h.held == HeldWarning::SecondRead) {
        // Bounded: until the second byte of the key is read, and held there.
        for (int i = 0;
             i < 5000 && read_text(dir.path("TRACE")).find("(DELAYED)") == std::string::npos; ++i) {
            poll(nullptr, 0, 1);
        }
        ASSERT_NE(read_text(dir.path("TRACE")).find("(DELAYED)"), std::string::npos)
            << "no read held: " << read_text(dir.path("TRACE"));
    }
    ASSERT_TRUE(read_until(pipeEnds[0], expected::kWarning, out)) << out;
    if (!h.ends) {
        term.type("n");
    }
    ASSERT_TRUE(read_until(pipeEnds[0], expected::kGoodChoice, out)) << out;
    close(pipeEnds[0]);
    int status = term.wait_exit();
    EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 1)) << status;
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), city);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, HeldByASlowReader,
    testing::Values(HeldWarning{"KeypadNine", "", "\x1bOy", HeldWarning::FirstRead, false},
                    HeldWarning{"PasteHoldingAY", "", "\x1b[200~say yes\x1b[201~",
                                HeldWarning::FirstRead, false},
                    HeldWarning{"KeypadNineTakenWithinTheKey", "", "\x1bOy",
                                HeldWarning::SecondRead, false},
                    HeldWarning{"PasteHoldingAYTakenWithinIt", "", "\x1b[200~say yes\x1b[201~",
                                HeldWarning::SecondRead, false},
                    HeldWarning{"EndOfInputKey", "", "\x04", HeldWarning::NoRead, true},
                    HeldWarning{"TypedBeforeTheStart", "y", "", HeldWarning::NoRead, false}),
    [](const auto& info) { return std::string(info.param.id); });

// A job started in the background writes the warning into the slow reader's pipe and waits
// there; once brought back with fg, a key typed before the reader took the warning answers
// nothing, and one typed after it does. The reader takes it once the file GO is there (or after
// ten seconds, so that it never outlives a test that failed).
TEST(SlowReaderOfABackgroundJob, OnlyAKeyTypedAfterItTookTheWarningAnswers) {
    TempDir dir;
    Bytes city = city_file(Layout::NameFirst, kRecord0);
    write_file(dir.path("CITY.SC2"), city);
    Terminal term({"/bin/bash", "--norc", "--noprofile", "-i"}, dir.root);
    term.type(
        std::string(FUNDPOKE_PROGRAM) +
        " CITY.SC2 | (for i in $(seq 200); do [ -e GO ] && break; sleep 0.05; done; cat) &\n");
    poll(nullptr, 0, 300);
    term.type("fg\n");
    ASSERT_TRUE(term.wait_for_key_mode()) << term.seen;
    term.type("y");
    poll(nullptr, 0, 300);
    write_file(dir.path("GO"), Bytes{});
    ASSERT_TRUE(term.wait_for("(Y/N)")) << term.seen;
    poll(nullptr, 0, 300);
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), city) << "a key typed before the warning showed";
    term.type("y");
    ASSERT_TRUE(term.wait_for("Happy Gaming!")) << term.seen;
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), patched_record0(city));
    term.type("exit\n");
}

// Under CI every test must run: one that cannot fails there instead of being skipped.
bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// Who may write the city: any write bit that applies to the user running the program makes it a
// city to patch, and a city without any is refused, even for root, who could write it anyway.
struct Writer {
    const char* id;
    mode_t mode;
    bool inTheGroup; // the program runs as nobody, in the city's group or not; or else as root
    bool asRoot;
    bool patched;
};

void PrintTo(const Writer& w, std::ostream* os) {
    *os << w.id;
}

const uid_t kNobody = 65534;
// The city's group: one that neither root nor nobody belongs to unless the test puts it there.
const gid_t kCityGroup = 4747;

class WhoMayWrite : public testing::TestWithParam<Writer> {};

// The program where the other user can reach it: a copy in a folder of its own that everybody
// may enter, since the build folder may lie in one that only its owner may (root's home).
std::string reachable_copy(const TempDir& place) {
    std::string copy = place.path("fundpoke");
    std::filesystem::copy_file(FUNDPOKE_PROGRAM, copy);
    EXPECT_EQ(chmod(place.root.c_str(), 0755), 0);
    EXPECT_EQ(chmod(copy.c_str(), 0755), 0);
    return copy;
}

TEST_P(WhoMayWrite, AWriteBitThatAppliesIsEnough) {
    if (geteuid() != 0) {
        ASSERT_FALSE(under_ci()) << "needs root, to run the program as another user";
        GTEST_SKIP() << "needs root, to run the program as another user";
    }
    const Writer& w = GetParam();
    TempDir dir;
    Bytes city = city_file(Layout::NameFirst, kRecord0);
    std::string path = dir.path("CITY.SC2");
    write_file(path, city);
    write_file(dir.path("KEYS"), Bytes{'y'});
    ASSERT_EQ(chmod(dir.root.c_str(), 0755), 0);
    ASSERT_EQ(chown(path.c_str(), 0, kCityGroup), 0);
    ASSERT_EQ(chmod(path.c_str(), w.mode), 0);
    TempDir bin;
    pid_t child = spawn({reachable_copy(bin), "CITY.SC2"}, dir.root, [&] {
        int keys = open("KEYS", O_RDONLY);
        int out = open("/dev/null", O_WRONLY);
        if (keys < 0 || out < 0 || dup2(keys, 0) < 0 || dup2(out, 1) < 0) {
            _exit(127);
        }
        if (w.asRoot) {
            return;
        }
        gid_t groups[] = {kCityGroup};
        if (setgroups(w.inTheGroup ? 1 : 0, groups) != 0 || setgid(kNobody) != 0 ||
            setuid(kNobody) != 0) {
            _exit(126);
        }
    });
    int status = wait_for_child(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (w.patched ? 0 : 1)) << status;
    EXPECT_EQ(read_file(path), w.patched ? patched_record0(city) : city);
}

const Writer kWriters[] = {
    {"GroupMember", 0464, true, false, true},
    {"Others", 0446, false, false, true},
    {"WritableByNobody", 0444, false, true, false},
};

INSTANTIATE_TEST_SUITE_P(Modes, WhoMayWrite, testing::ValuesIn(kWriters),
                         [](const auto& info) { return std::string(info.param.id); });

// Another process holds a read lease on the city, as Samba's oplocks and an NFS server's
// delegations do. Opening the city to write tells the holder to let go; once it has, the city
// is patched as usual.
// What the lease holder does when the break comes, before it lets go: nothing, or it moves the
// city to a backup and puts a FIFO at the name, with a reader already waiting on the FIFO; and
// how long it takes to let go after the break.
struct LeaseBreak {
    const char* id;
    bool fifoAtTheName;
    int lettingGoMs;
};

// The holder's part: takes the lease, says so through ready, waits for the break (bounded), then
// lets go. Its exit status: 0 when all went as planned, 1 with no break, 3 when the reader
// waiting on the FIFO was released.
[[noreturn]] void hold_lease(const std::string& path, int ready, const LeaseBreak& b) {
    sigset_t io;
    sigemptyset(&io);
    sigaddset(&io, SIGIO);
    sigprocmask(SIG_BLOCK, &io, nullptr);
    int fd = open(path.c_str(), O_RDONLY);
    char leased = fd >= 0 && fcntl(fd, F_SETLEASE, F_RDLCK) == 0 ? 'L' : '-';
    if (write(ready, &leased, 1) != 1 || leased != 'L') {
        _exit(2);
    }
    timespec bound = {20, 0};
    bool broken = sigtimedwait(&io, nullptr, &bound) == SIGIO;
    pid_t reader = -1;
    if (b.fifoAtTheName) {
        std::string fifo = path + ".FIFO";
        mkfifo(fifo.c_str(), 0600);
        reader = fork();
        if (reader == 0) {
            int end = open(fifo.c_str(), O_RDONLY); // waits for a writer
            _exit(end >= 0 ? 3 : 4);
        }
        // Bounded: until the reader sleeps in its open of the FIFO.
        std::string stat = "/proc/" + std::to_string(reader) + "/stat";
        for (int i = 0; i < 250 && read_text(stat).find(") S ") == std::string::npos; ++i) {
            std::this_thread::sleep_for(20ms);
        }
        link(path.c_str(), (path + ".BAK").c_str());
        rename(fifo.c_str(), path.c_str());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(b.lettingGoMs));
    fcntl(fd, F_SETLEASE, F_UNLCK);
    if (reader > 0) {
        int status = 0;
        for (int i = 0; i < 50 && waitpid(reader, &status, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(20ms);
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
            _exit(3);
        }
        kill(reader, SIGKILL);
    }
    _exit(broken ? 0 : 1);
}

// Starts a holder of a lease on the city; -1 when none can be taken here (the file system, or
// the system's settings: fs.leases-enable).
pid_t start_holder(const std::string& path, const LeaseBreak& b) {
    int ready[2];
    if (pipe(ready) != 0) {
        return -1;
    }
    pid_t holder = fork();
    if (holder == 0) {
        hold_lease(path, ready[1], b);
    }
    close(ready[1]);
    pollfd wait = {ready[0], POLLIN, 0};
    char leased = '-';
    bool holding = poll(&wait, 1, 10000) == 1 && read(ready[0], &leased, 1) == 1 && leased == 'L';
    close(ready[0]);
    if (holder > 0 && !holding) {
        kill(holder, SIGKILL);
        wait_for_child(holder);
    }
    return holding ? holder : -1;
}

// The holder's exit status once it is done, which is soon after the break; -1 if it got none
// (it is ended then).
int holder_status(pid_t holder) {
    int status = wait_for_child_within(holder, 5000);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the program says once a holder has kept it waiting for a second: the break time that the
// system gives the holder, which is what is left of the wait by then.
std::string lease_line() {
    std::string seconds = read_text("/proc/sys/fs/lease-break-time");
    seconds.erase(seconds.find_last_not_of("\n") + 1);
    return "Another program holds the city; waiting for it to let go (up to " +
           (seconds.empty() ? "45" : seconds) + " s; Ctrl-C stops).\n";
}

void PrintTo(const LeaseBreak& b, std::ostream* os) {
    *os << b.id;
}

class LeasedCity : public testing::TestWithParam<LeaseBreak> {};

// A city under another process's lease is opened once the holder lets go, also after seconds;
// what the name leads to then is looked at again, so a FIFO put there meanwhile is never opened.
TEST_P(LeasedCity, IsOpenedOnceTheHolderLetsGo) {
    const LeaseBreak& b = GetParam();
    TempDir dir;
    Bytes city = city_file(Layout::NameFirst, kRecord0);
    std::string path = dir.path("CITY.SC2");
    write_file(path, city);
    pid_t holder = start_holder(path, b);
    if (holder < 0) {
        ASSERT_FALSE(under_ci()) << "no lease could be taken on " << path;
        GTEST_SKIP() << "no lease could be taken on " << path;
    }
    ProgramRun run = run_program({FUNDPOKE_PROGRAM, "CITY.SC2"}, dir.root, "y");
    if (b.fifoAtTheName) {
        // The wait ends once the name leads elsewhere: no warning, no question.
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_TRUE(run.output.ends_with(expected::kOpenError)) << run.output;
        EXPECT_EQ(run.output.find(expected::kWarning), std::string::npos) << run.output;
        EXPECT_EQ(read_file(path + ".BAK"), city);
    } else {
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(run.output.ends_with(expected::kModified)) << run.output;
        EXPECT_EQ(read_file(path), patched_record0(city));
    }
    if (b.lettingGoMs > 1000) {
        EXPECT_NE(run.output.find(lease_line() + expected::kWarning), std::string::npos)
            << run.output;
    } else {
        EXPECT_EQ(run.output.find(lease_line()), std::string::npos) << "the first second is silent";
    }
    int status = holder_status(holder);
    EXPECT_NE(status, 3) << "the reader waiting on the FIFO was released";
    EXPECT_EQ(status, 0) << "the holder got no break";
}

INSTANTIATE_TEST_SUITE_P(Breaks, LeasedCity,
                         testing::Values(LeaseBreak{"HolderLetsGo", false, 100},
                                         LeaseBreak{"HolderLetsGoAfterThreeSeconds", false, 3000},
                                         LeaseBreak{"FifoPutAtTheName", true, 100}),
                         [](const auto& info) { return std::string(info.param.id); });

// At a terminal, a holder that keeps the program waiting for seconds: the keys typed meanwhile
// are not echoed and never answer the prompt, and Ctrl-C still ends the wait.
class LeaseAtATerminal : public testing::Test {
  protected:
    void SetUp() override {
        write_file(path, city);
        holder = start_holder(path, {"HolderLetsGoAfterThreeSeconds", false, 3000});
        if (holder < 0) {
            ASSERT_FALSE(under_ci()) << "no lease could be taken on " << path;
            GTEST_SKIP() << "no lease could be taken on " << path;
        }
    }
    void TearDown() override {
        if (holder > 0) {
            EXPECT_EQ(holder_status(holder), 0) << "the holder got no break";
        }
    }
    // Ctrl-C at a terminal without job control, typed once the line shows, or before it, as
    // soon as the wait has the terminal: the run ends at the open, the terminal as it was.
    void ctrl_c_without_job_control(bool onceTheLineShows) {
        Start start;
        start.noControllingTerminal = true;
        Terminal term({FUNDPOKE_PROGRAM, "CITY.SC2"}, dir.root, start);
        termios before = term.mode();
        ASSERT_TRUE(onceTheLineShows ? term.wait_for(kWaiting) : term.wait_for_key_mode())
            << term.seen;
        term.type("\x03");
        ASSERT_TRUE(term.wait_for("\r\nError opening file.\r\n")) << term.seen;
        int status = term.wait_exit();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        if (!onceTheLineShows) {
            EXPECT_EQ(term.seen.find(kWaiting), std::string::npos) << term.seen;
        }
        EXPECT_EQ(term.mode().c_lflag, before.c_lflag);
        EXPECT_EQ(read_file(path), city);
    }

    TempDir dir;
    std::string path = dir.path("CITY.SC2");
    Bytes city = city_file(Layout::NameFirst, kRecord0);
    pid_t holder = -1;
    const std::string kWaiting = "Ctrl-C stops).";
};

TEST_F(LeaseAtATerminal, KeysTypedWhileWaitingAreNeitherEchoedNorTheAnswer) {
    Terminal term({FUNDPOKE_PROGRAM, "CITY.SC2"}, dir.root);
    termios before = term.mode();
    ASSERT_TRUE(term.wait_for(kWaiting)) << term.seen;
    EXPECT_EQ(term.mode().c_lflag & ECHO, 0u);
    term.type("y");
    ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
    EXPECT_TRUE(term.stays_quiet()) << "the y typed while waiting answered the prompt";
    term.type("n");
    ASSERT_TRUE(term.wait_for("Good Choice!")) << term.seen;
    int status = term.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::string shown = term.seen;
    std::erase(shown, '\r');
    EXPECT_NE(shown.find(lease_line() + expected::kWarning), std::string::npos)
        << "echoed while waiting: " << shown;
    EXPECT_EQ(term.mode().c_lflag, before.c_lflag);
    EXPECT_EQ(read_file(path), city);
}

TEST_F(LeaseAtATerminal, CtrlCWhileWaitingEndsTheRunWithTheTerminalAsItWas) {
    Terminal term({FUNDPOKE_PROGRAM, "CITY.SC2"}, dir.root);
    termios before = term.mode();
    ASSERT_TRUE(term.wait_for(kWaiting)) << term.seen;
    term.type("\x03");
    for (int i = 0; i < 500 && term.running(); ++i) {
        poll(nullptr, 0, 10);
    }
    ASSERT_FALSE(term.running()) << "Ctrl-C did not end the wait";
    int status = term.wait_exit();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
    EXPECT_EQ(term.mode().c_lflag, before.c_lflag);
    EXPECT_EQ(read_file(path), city);
}

// Without job control (setsid) the terminal turns Ctrl-C into no signal: the key itself ends the
// wait, as the line promises, the city is not opened, and the terminal is as it was.
TEST_F(LeaseAtATerminal, CtrlCWithoutJobControlEndsTheWaitToo) {
    ctrl_c_without_job_control(true);
}

// A terminal that goes away during the wait (its window closed) ends the wait, as the end of
// input does, where no job control sends a hang-up signal: nobody is left to answer.
TEST_F(LeaseAtATerminal, ATerminalClosedWithoutJobControlEndsTheWait) {
    Start start;
    start.noControllingTerminal = true;
    Terminal term({FUNDPOKE_PROGRAM, "CITY.SC2"}, dir.root, start);
    ASSERT_TRUE(term.wait_for(kWaiting)) << term.seen;
    close(term.master);
    term.master = -1;
    for (int i = 0; i < 100 && term.running(); ++i) {
        poll(nullptr, 0, 10);
    }
    ASSERT_FALSE(term.running()) << "the wait went on for a terminal that is gone";
    int status = term.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(read_file(path), city);
}

// The wait takes the terminal from its start, so that Ctrl-C stops it in the silent first
// second too, before the line shows, where no job control turns it into a signal: it would
// otherwise be a signal to nobody, and the run would go on.
TEST_F(LeaseAtATerminal, CtrlCWithoutJobControlEndsTheWaitBeforeItsLineShows) {
    ctrl_c_without_job_control(false);
}

// A job started in the background while a holder keeps it waiting: the wait only pauses there,
// without reading, so that no read from the background stops the job; once the holder lets go
// the job shows the warning, and once brought back with fg a key typed then answers.
TEST_F(LeaseAtATerminal, InABackgroundJobTheWaitReadsNothing) {
    Terminal term({"/bin/bash", "--norc", "--noprofile", "-i"}, dir.root);
    // set -b: the shell tells of a stopped job at once.
    term.type("set -b; " + std::string(FUNDPOKE_PROGRAM) + " CITY.SC2 &\n");
    ASSERT_TRUE(term.wait_for("[1] ")) << term.seen;
    ASSERT_TRUE(term.wait_for("\n")) << term.seen;
    pid_t program = std::atoi(term.seen.c_str() + term.seen.find("[1] ") + 4);
    ASSERT_TRUE(term.wait_for(kWaiting)) << term.seen;
    ASSERT_TRUE(term.wait_for(kPrompt)) << term.seen;
    term.type("jobs\n");
    ASSERT_TRUE(term.wait_for("Running")) << term.seen;
    EXPECT_EQ(term.seen.find("Stopped"), std::string::npos) << term.seen;
    term.type("fg\n");
    // The shell's own line editing has the key mode's flags too: the program is waited for.
    ASSERT_TRUE(waits_without_bound(program)) << read_text(syscall_of(program));
    term.type("y");
    ASSERT_TRUE(term.wait_for("Happy Gaming!")) << term.seen;
    EXPECT_EQ(read_file(path), patched_record0(city));
    term.type("exit\n");
}

// Something put at the city's name in the moment between the program's check of what the name
// is and its open: strace holds the check's first call of the stat family up, long enough for
// the swap (the second call on the name: the first asks whether the output is the city). A FIFO
// must not be opened (its waiting reader stays waiting), and nothing that is refused may be taken:
// the run ends as "Error opening file.", at the open or after the answer.
struct Swap {
    const char* id;
    // Makes what is put at the name: CITY.NEW, beside the city.
    std::function<void(const TempDir&)> make;
    bool fifo;
};

void PrintTo(const Swap& s, std::ostream* os) {
    *os << s.id;
}

// The program strace started: its only child.
pid_t traced_program(pid_t strace) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::string stat = read_text(entry.path() / "stat");
        std::size_t after = stat.rfind(") ");
        if (after != std::string::npos &&
            std::atoi(stat.c_str() + stat.find(' ', after + 2) + 1) == strace) {
            return std::atoi(name.c_str());
        }
    }
    return -1;
}

bool in_stat_call(const std::string& syscall) {
    const long kStatCalls[] = {
#ifdef SYS_stat
        SYS_stat,
#endif
#ifdef SYS_fstat
        SYS_fstat,
#endif
#ifdef SYS_newfstatat
        SYS_newfstatat,
#endif
#ifdef SYS_statx
        SYS_statx,
#endif
    };
    char* end = nullptr;
    long number = std::strtol(syscall.c_str(), &end, 10);
    return end != syscall.c_str() && std::ranges::find(kStatCalls, number) != std::end(kStatCalls);
}

// Bounded: until the program has sat in one call of the stat family for a while, which only the
// call held up does.
bool wait_until_held(pid_t strace) {
    for (int i = 0; i < 500; ++i) {
        pid_t program = traced_program(strace);
        std::string at = "/proc/" + std::to_string(program) + "/syscall";
        std::string call = program > 0 ? read_text(at) : "";
        if (in_stat_call(call)) {
            std::this_thread::sleep_for(200ms);
            if (read_text(at) == call) {
                return true;
            }
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

class SwappedDuringTheOpen : public testing::TestWithParam<Swap> {};

TEST_P(SwappedDuringTheOpen, IsNeverTaken) {
    const Swap& s = GetParam();
    const std::string strace = FUNDPOKE_STRACE;
    if (strace.empty()) {
        ASSERT_FALSE(under_ci()) << "needs strace, to hold the program's check up";
        GTEST_SKIP() << "needs strace, to hold the program's check up";
    }
    TempDir dir;
    Bytes city = city_file(Layout::NameFirst, kRecord0);
    std::string path = dir.path("CITY.SC2");
    write_file(path, city);
    // The city itself stays reachable, to show that it was never written either.
    ASSERT_EQ(link(path.c_str(), dir.path("CITY.BAK").c_str()), 0);
    s.make(dir);
    pid_t reader = s.fifo ? start_fifo_reader(dir, "CITY.NEW") : -1;
    TempDir io;
    write_file(io.path("in"), Bytes{'y'});
    // LeakSanitizer cannot stop the world under a tracer, so a sanitized build skips its check.
    pid_t child =
        spawn({"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", strace, "-f", "-o", "/dev/null", "-P",
               path, "-e", "inject=%%stat:delay_exit=1500000:when=2", FUNDPOKE_PROGRAM, path},
              dir.root, [&] {
                  int in = open(io.path("in").c_str(), O_RDONLY);
                  int out = open(io.path("out").c_str(), O_WRONLY | O_CREAT, 0600);
                  if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) {
                      _exit(127);
                  }
              });
    bool held = wait_until_held(child);
    std::filesystem::rename(dir.path("CITY.NEW"), path);
    int status = wait_for_child_within(child, 20000);
    std::string shown = read_text(io.path("out"));
    EXPECT_TRUE(held) << "the check was not held up";
    EXPECT_TRUE(shown.ends_with(expected::kOpenError)) << shown;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(read_file(dir.path("CITY.BAK")), city);
    if (reader > 0) {
        EXPECT_TRUE(still_waiting(reader)) << "the waiting reader was released";
        end_reader(reader, path);
    } else if (!std::filesystem::is_symlink(path)) {
        EXPECT_EQ(read_file(path), city);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Races, SwappedDuringTheOpen,
    testing::Values(Swap{"ReadOnlyCopy",
                         [](const TempDir& d) {
                             std::filesystem::copy_file(d.path("CITY.SC2"), d.path("CITY.NEW"));
                             chmod(d.path("CITY.NEW").c_str(), 0444);
                         },
                         false},
                    Swap{"SymlinkToDevNull",
                         [](const TempDir& d) {
                             std::filesystem::create_symlink("/dev/null", d.path("CITY.NEW"));
                         },
                         false},
                    Swap{"Fifo", [](const TempDir& d) { mkfifo(d.path("CITY.NEW").c_str(), 0600); },
                         true}),
    [](const auto& info) { return std::string(info.param.id); });

} // namespace
