// fundpoke.exe under wine, whose writes to the city reach the host as pwrite64 calls: strace
// makes one of them fail, so that the Windows layer's own failed WriteFile is what the run sees,
// or holds them, so that a Ctrl-C comes between them.
#include "e2e/expected_text.h"
#include "e2e/scenarios.h"
#include "support/run_program.h"
#include "support/sample_figures.h"
#include "support/spawn.h"
#include "support/temp_dir.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct FailedWrite {
    int when;                         // which pwrite64 on the city fails
    std::vector<std::size_t> written; // where the city holds a patched byte afterwards
};

void PrintTo(const FailedWrite& c, std::ostream* os) {
    *os << "write " << c.when << " fails";
}

// A wine program that keeps wine's server running while it lives, so that the run under strace
// never starts the server itself: one started from a traced program can leave that program
// hanging. It reads its commands from a pipe, until an exit.
struct ServerKeeper {
    int keys = -1;
    pid_t child = -1;

    ServerKeeper() {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            return;
        }
        child = spawn({FUNDPOKE_WINE, "cmd"}, "", [&] {
            int quiet = open("/dev/null", O_WRONLY);
            if (dup2(pipeEnds[0], 0) < 0 || dup2(quiet, 1) < 0 || dup2(quiet, 2) < 0) {
                _exit(127);
            }
            close(pipeEnds[1]);
        });
        close(pipeEnds[0]);
        keys = pipeEnds[1];
        // Returns once the server is up: this one connects to the keeper's, or starts it.
        run_program({FUNDPOKE_WINE, "cmd", "/c", "exit"}, "", "");
    }

    ~ServerKeeper() {
        const char quit[] = "exit\r\n";
        if (write(keys, quit, sizeof quit - 1) < 0) {
            // it is ended below
        }
        close(keys);
        for (int waited = 0; waited < 10000; waited += 50) {
            if (waitpid(child, nullptr, WNOHANG) == child) {
                return;
            }
            usleep(50000);
        }
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
};

// A suite whose wineserver is kept running from its first test to its last.
template <class Base> class KeptServer : public Base {
  protected:
    static void SetUpTestSuite() { keeper = new ServerKeeper; }
    static void TearDownTestSuite() {
        delete keeper;
        keeper = nullptr;
    }
    static inline ServerKeeper* keeper = nullptr;
};

class WindowsWriteFailure : public KeptServer<testing::TestWithParam<FailedWrite>> {};

TEST_P(WindowsWriteFailure, IsReportedWithStatus1) {
    const FailedWrite& c = GetParam();
    TempDir dir;
    std::string city = dir.path("CITY.SC2");
    Bytes before = city_file(Layout::NameFirst, kRecord0);
    write_file(city, before);
    // timeout bounds the run. Without -f: the program runs in the process that strace starts,
    // and a wineserver that this run happens to start (and other suites' runs then use) is not
    // followed, nor waited for.
    ProgramRun run = run_program({"/usr/bin/timeout", "-k", "10", "120", FUNDPOKE_STRACE, "-f",
                                  "-o", "/dev/null", "-P", city, "-e",
                                  "inject=pwrite64:error=EIO:when=" + std::to_string(c.when),
                                  FUNDPOKE_WINE, FUNDPOKE_EXE, "CITY.SC2"},
                                 dir.root, "y");
    EXPECT_TRUE(run.output.ends_with(crlf(expected::kWarning + expected::kWriteError)))
        << run.output;
    EXPECT_EQ(run.status, 1);
    Bytes expected = before;
    for (std::size_t at : c.written) {
        expected.at(at) = at == kRecord0Date ? 0x0F : 0x7F;
    }
    EXPECT_EQ(read_file(city), expected);
}

// The date byte goes first: a failed money write leaves the date changed, and the run says so.
INSTANTIATE_TEST_SUITE_P(Writes, WindowsWriteFailure,
                         testing::Values(FailedWrite{1, {}}, FailedWrite{2, {kRecord0Date}}),
                         [](const auto& info) {
                             return "Write" + std::to_string(info.param.when);
                         });

// The server kept running for the suite, as for the failed writes.
class WindowsEndings : public KeptServer<testing::Test> {};

// The children of a process, from /proc.
std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat(entry.path() / "stat");
        std::string text(std::istreambuf_iterator<char>(stat), {});
        std::size_t close = text.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        int ppid = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent) {
            found.push_back(static_cast<pid_t>(std::stoi(name)));
        }
    }
    return found;
}

// Ctrl-C between the two writes (wine turns the SIGINT that a Linux terminal sends into a
// console's Ctrl-C) waits for the second: strace holds each write to the city, the first once
// the date byte is in, the second before the money byte goes, long enough for the event's own
// thread to act. Both bytes are written, and the program then ends as interrupted.
TEST_F(WindowsEndings, CtrlCBetweenTheWritesWaitsForTheSecond) {
    TempDir dir;
    Bytes city = city_file(Layout::NameFirst, kRecord0);
    write_file(dir.path("CITY.SC2"), city);
    write_file(dir.path("keys"), Bytes{'y'});
    pid_t tracer = spawn({FUNDPOKE_STRACE, "-o", "/dev/null", "-P", dir.path("CITY.SC2"), "-e",
                          "inject=pwrite64:delay_enter=1000000:delay_exit=2000000", FUNDPOKE_WINE,
                          FUNDPOKE_EXE, "CITY.SC2"},
                         dir.root, [&] {
                             int keys = open("keys", O_RDONLY);
                             int quiet = open("/dev/null", O_WRONLY);
                             dup2(keys, 0), dup2(quiet, 1), dup2(quiet, 2);
                         });
    bool dateIn = false;
    for (int i = 0; i < 1200 && !dateIn; ++i) {
        dateIn = read_file(dir.path("CITY.SC2")).at(kRecord0Date) == 0x0F;
        usleep(50000);
    }
    ASSERT_TRUE(dateIn) << "the date byte was never written";
    std::vector<pid_t> program = children_of(tracer);
    ASSERT_EQ(program.size(), 1u);
    kill(program[0], SIGINT);
    int status = wait_for_child_within(tracer, 60000);
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), patched_record0(city));
    // STATUS_CONTROL_C_EXIT, of which the host sees the low byte.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (0xC000013A & 0xFF)) << status;
}

} // namespace
