// A write or close that the system refuses must not be reported as success. strace makes the
// program's own calls on the city file fail, and prlimit sets a file-size limit that the second
// byte lies past, so the real code paths are exercised.
#include "e2e/expected_text.h"
#include "support/city_builder.h"
#include "support/run_program.h"
#include "support/sample_figures.h"
#include "support/spawn.h"
#include "support/temp_dir.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const kStrace = FUNDPOKE_STRACE;

struct FailureCase {
    const char* call; // the system call made to fail
    int when;         // which call of it on the city fails: 0 for every one
    std::vector<std::string> switches;
    const std::string* last; // the message the run must end with
    int status;
    std::vector<std::size_t> written; // where the city holds a patched byte afterwards
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.call << (c.when != 0 ? " call " + std::to_string(c.when) : "") << " fails";
    for (const std::string& word : c.switches) {
        *os << " " << word;
    }
}

class WriteFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(WriteFailure, IsReportedTruthfully) {
    const FailureCase& c = GetParam();
    TempDir dir;
    std::string city = dir.path("CITY.SC2");
    Bytes before = city_file(Layout::NameFirst, kRecord0);
    write_file(city, before);
    // LeakSanitizer cannot stop the world under a tracer, so a sanitized build skips its check.
    std::vector<std::string> command = {"/usr/bin/env",
                                        "ASAN_OPTIONS=detect_leaks=0",
                                        kStrace,
                                        "-f",
                                        "-o",
                                        "/dev/null",
                                        "-P",
                                        city,
                                        "-e",
                                        std::string("inject=") + c.call + ":error=EIO" +
                                            (c.when != 0 ? ":when=" + std::to_string(c.when) : ""),
                                        FUNDPOKE_PROGRAM,
                                        city};
    command.insert(command.end(), c.switches.begin(), c.switches.end());
    ProgramRun run = run_program(command, dir.root, "y");
    ASSERT_GE(run.output.size(), c.last->size());
    EXPECT_EQ(run.output.substr(run.output.size() - c.last->size()), *c.last);
    EXPECT_EQ(run.status, c.status);
    Bytes expected = before;
    for (std::size_t at : c.written) {
        expected.at(at) = at == kRecord0Date ? 0x0F : 0x7F;
    }
    EXPECT_EQ(read_file(city), expected);
}

// The date byte is written first, so a failed write never leaves the money changed alone.
INSTANTIATE_TEST_SUITE_P(
    Calls, WriteFailure,
    testing::Values(FailureCase{"pwrite64", 0, {}, &expected::kWriteError, 1, {}},
                    // Only the date's write fails: the money, which could be written, is not.
                    FailureCase{"pwrite64", 1, {}, &expected::kWriteError, 1, {}},
                    FailureCase{"pwrite64", 2, {}, &expected::kWriteError, 1, {kRecord0Date}},
                    FailureCase{"pwrite64", 0, {"-d"}, &expected::kWriteError, 1, {}},
                    FailureCase{
                        "close", 0, {}, &expected::kWriteError, 1, {kRecord0Date, kRecord0Money}},
                    // One byte written is lost as surely as two.
                    FailureCase{"close", 0, {"-d"}, &expected::kWriteError, 1, {kRecord0Money}},
                    FailureCase{"close", 0, {"-m"}, &expected::kWriteError, 1, {kRecord0Date}},
                    // Nothing was written, so a failed close loses nothing.
                    FailureCase{"close", 0, {"-d", "-m"}, &expected::kModified, 0, {}}));

// The program that strace started: its only child.
pid_t traced_program(pid_t strace) {
    std::string children = read_text("/proc/" + std::to_string(strace) + "/task/" +
                                     std::to_string(strace) + "/children");
    return std::atoi(children.c_str());
}

// A signal that would end the program (a hang-up, Ctrl-C, SIGTERM) between the date and the
// money waits until both bytes are written and the outcome is said, and then ends it: strace
// holds the first write to the city, and the signal comes while it is held.
class SignalDuringThePatch : public testing::TestWithParam<int> {};

TEST_P(SignalDuringThePatch, WaitsUntilBothBytesAreWrittenAndSaid) {
    int signo = GetParam();
    TempDir dir;
    std::string city = dir.path("CITY.SC2");
    Bytes before = city_file(Layout::NameFirst, kRecord0);
    write_file(city, before);
    write_file(dir.path("KEYS"), Bytes{'y'});
    pid_t child = spawn({"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", kStrace, "-f", "-o",
                         "/dev/null", "-P", city, "-e", "trace=pwrite64", "-e",
                         "inject=pwrite64:delay_enter=300000:when=1", FUNDPOKE_PROGRAM, city},
                        dir.root, [] {
                            int keys = open("KEYS", O_RDONLY);
                            int out = open("OUT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
                            if (keys < 0 || out < 0 || dup2(keys, 0) < 0 || dup2(out, 1) < 0) {
                                _exit(127);
                            }
                        });
    // Bounded: until the program is held in its first write to the city.
    const std::string writing = std::to_string(SYS_pwrite64) + " ";
    pid_t program = 0;
    bool held = false;
    for (int i = 0; i < 5000 && !held; ++i) {
        program = traced_program(child);
        held = program > 0 &&
               read_text("/proc/" + std::to_string(program) + "/syscall").starts_with(writing);
        poll(nullptr, 0, 1);
    }
    ASSERT_TRUE(held) << "the write was not held";
    kill(program, signo);
    int status = wait_for_child_within(child, 20000);
    // strace ends as its program did: of the same signal, or with 128 and its number.
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signo) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 128 + signo))
        << status;
    EXPECT_EQ(read_file(city), patched_record0(before));
    EXPECT_TRUE(read_text(dir.path("OUT")).ends_with(expected::kModified))
        << read_text(dir.path("OUT"));
}

INSTANTIATE_TEST_SUITE_P(Endings, SignalDuringThePatch, testing::Values(SIGHUP, SIGINT, SIGTERM),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A file-size limit (ulimit -f, prlimit --fsize) that a write would pass is a refused write, with
// the message and status of any other, not a death by SIGXFSZ between the two bytes.
struct SizeLimitCase {
    const char* id;
    std::size_t limit; // in bytes: a write that ends past it is refused
    const std::string* last;
    int status;
    std::vector<std::size_t> written;
};

void PrintTo(const SizeLimitCase& c, std::ostream* os) {
    *os << c.id;
}

class SizeLimit : public testing::TestWithParam<SizeLimitCase> {};

TEST_P(SizeLimit, IsAFailedWrite) {
    const SizeLimitCase& c = GetParam();
    TempDir dir;
    std::string city = dir.path("CITY.SC2");
    Bytes before = city_file(Layout::NameFirst, kRecord0);
    write_file(city, before);
    write_file(dir.path("KEYS"), Bytes{'y'});
    // The messages go to a pipe, which the limit does not cover: a file would be cut at it.
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    // spawn gives the child SIGXFSZ's default action, whatever this process was started with.
    pid_t child =
        spawn({FUNDPOKE_PRLIMIT, "--fsize=" + std::to_string(c.limit), FUNDPOKE_PROGRAM, city},
              dir.root, [&] {
                  int keys = open("KEYS", O_RDONLY);
                  if (keys < 0 || dup2(keys, 0) < 0 || dup2(output[1], 1) < 0) {
                      _exit(127);
                  }
              });
    close(output[1]);
    // The output is far smaller than a pipe holds, so the program never waits for this reader.
    int status = wait_for_child_within(child, 20000);
    std::string shown;
    char chunk[4096];
    for (ssize_t got; (got = read(output[0], chunk, sizeof chunk)) > 0;) {
        shown.append(chunk, static_cast<std::size_t>(got));
    }
    close(output[0]);
    EXPECT_TRUE(shown.ends_with(*c.last)) << shown;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << status;
    Bytes expected = before;
    for (std::size_t at : c.written) {
        expected.at(at) = at == kRecord0Date ? 0x0F : 0x7F;
    }
    EXPECT_EQ(read_file(city), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SizeLimit,
    testing::Values(
        SizeLimitCase{"TheMoneyPastIt", kRecord0Money, &expected::kWriteError, 1, {kRecord0Date}},
        SizeLimitCase{"TheDatePastIt", kRecord0Date, &expected::kWriteError, 1, {}},
        SizeLimitCase{"BothWithinIt",
                      kRecord0Money + 1,
                      &expected::kModified,
                      0,
                      {kRecord0Date, kRecord0Money}}),
    [](const auto& info) { return std::string(info.param.id); });

// The messages written to a file meet the same limit: a message cut there is lost, as one that
// cannot be written anywhere, and the run still ends with its own status, not SIGXFSZ's. A
// warning cut short was never seen, so nothing is written; an outcome cut short changes nothing.
TEST(SizeLimitOnTheMessages, CutsThemAndLeavesTheRunItsStatus) {
    struct Case {
        const char* where;
        std::size_t keep; // of the messages' bytes, from their end: how many the limit cuts off
        int status;
        bool patched;
    };
    TempDir dir;
    Bytes before = city_file(Layout::NameFirst, kRecord0);
    write_file(dir.path("KEYS"), Bytes{'y'});
    std::string all;
    for (const Case& c : {Case{"none", 0, 0, true}, Case{"the outcome", 5, 0, true},
                          Case{"the warning", expected::kModified.size() + 40, 1, false}}) {
        SCOPED_TRACE(c.where);
        write_file(dir.path("CITY.SC2"), before);
        std::size_t limit = c.keep == 0 ? 1 << 20 : all.size() - c.keep;
        pid_t child = spawn(
            {FUNDPOKE_PRLIMIT, "--fsize=" + std::to_string(limit), FUNDPOKE_PROGRAM, "CITY.SC2"},
            dir.root, [] {
                int keys = open("KEYS", O_RDONLY);
                int out = open("OUT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (keys < 0 || out < 0 || dup2(keys, 0) < 0 || dup2(out, 1) < 0) {
                    _exit(127);
                }
            });
        int status = wait_for_child_within(child, 20000);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << status;
        std::string shown = read_text(dir.path("OUT"));
        if (c.keep == 0) {
            all = shown;
            ASSERT_TRUE(all.ends_with(expected::kModified)) << all;
        } else {
            EXPECT_EQ(shown, all.substr(0, limit));
        }
        EXPECT_EQ(read_file(dir.path("CITY.SC2")), c.patched ? patched_record0(before) : before);
    }
}

} // namespace
