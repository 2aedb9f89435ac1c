// What the user and the system do around a run: the city renamed while the prompt waits, a FIFO
// named as the city, a reader of the output that leaves early. Only the file that the name
// leads to when the answer comes is ever written.
#include "e2e/expected_text.h"
#include "support/city_builder.h"
#include "support/run_program.h"
#include "support/sample_figures.h"
#include "support/spawn.h"
#include "support/temp_dir.h"
#include "support/terminal.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const std::string kPrompt = "wish to continue?(Y/N) ";

struct Meddling {
    const char* id; // the test's name
    const char* name;
    // Done to CITY.SC2 in the folder while the prompt waits.
    std::function<void(const TempDir&)> act;
    const std::string* last; // the run's last message after the answer
    int status;
    bool nameLeadsToPatchedCity; // CITY.SC2 afterwards: the city patched, or left as it is
};

void PrintTo(const Meddling& m, std::ostream* os) {
    *os << m.name;
}

const std::string kOpenErrorAfterAnswer = "\n" + expected::kOpenError;

const Meddling kMeddlings[] = {
    {"CopiedBack", "renamed to a backup and copied back: the copy at the name is patched",
     [](const TempDir& d) {
         std::filesystem::rename(d.path("CITY.SC2"), d.path("CITY.BAK"));
         std::filesystem::copy_file(d.path("CITY.BAK"), d.path("CITY.SC2"));
     },
     &expected::kModified, 0, true},
    {"NothingAtTheName", "renamed to a backup, nothing at the name",
     [](const TempDir& d) { std::filesystem::rename(d.path("CITY.SC2"), d.path("CITY.BAK")); },
     &kOpenErrorAfterAnswer, 1, false},
    {"FifoAtTheName", "renamed to a backup, a FIFO at the name",
     [](const TempDir& d) {
         std::filesystem::rename(d.path("CITY.SC2"), d.path("CITY.BAK"));
         mkfifo(d.path("CITY.SC2").c_str(), 0600);
     },
     &kOpenErrorAfterAnswer, 1, false},
    {"ReadOnlyCopyAtTheName", "renamed to a backup, a read-only copy at the name",
     [](const TempDir& d) {
         std::filesystem::rename(d.path("CITY.SC2"), d.path("CITY.BAK"));
         std::filesystem::copy_file(d.path("CITY.BAK"), d.path("CITY.SC2"));
         chmod(d.path("CITY.SC2").c_str(), 0444);
     },
     &kOpenErrorAfterAnswer, 1, false},
};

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
    EXPECT_TRUE(shown.ends_with(kPrompt + *m.last)) << shown;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == m.status) << status;
    EXPECT_EQ(read_file(dir.path("CITY.BAK")), city) << "the backup is never written";
    if (m.nameLeadsToPatchedCity) {
        EXPECT_EQ(read_file(dir.path("CITY.SC2")), patched_record0(city));
    } else if (std::filesystem::is_regular_file(dir.path("CITY.SC2"))) {
        EXPECT_EQ(read_file(dir.path("CITY.SC2")), city);
    }
}

INSTANTIATE_TEST_SUITE_P(Meddlings, RenamedAtThePrompt, testing::ValuesIn(kMeddlings),
                         [](const auto& info) { return std::string(info.param.id); });

// A FIFO named as the city is never opened: a reader waiting on its other end stays waiting,
// where opening it would release the reader with an end of file.
TEST(NamedFifo, WaitingReaderIsNotReleased) {
    TempDir dir;
    std::string fifo = dir.path("CITY.SC2");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t reader = spawn({"/bin/sh", "-c", "exec cat CITY.SC2 > /dev/null"}, dir.root, [] {});
    // Bounded: until the reader is cat, asleep in its open of the FIFO.
    std::string proc = "/proc/" + std::to_string(reader);
    for (int i = 0; i < 250 && !(read_text(proc + "/comm") == "cat\n" &&
                                 read_text(proc + "/stat").find(") S ") != std::string::npos);
         ++i) {
        std::this_thread::sleep_for(20ms);
    }
    ProgramRun run = run_program({FUNDPOKE_PROGRAM, "CITY.SC2"}, dir.root, "y");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.ends_with(expected::kOpenError)) << run.output;
    // The reader opened the FIFO only if a writer came; give it a moment to show that.
    std::this_thread::sleep_for(200ms);
    int status = 0;
    EXPECT_EQ(waitpid(reader, &status, WNOHANG), 0) << "the waiting reader was released";
    // Release it now: a writer that opens and closes at once.
    int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) {
        close(writer);
    }
    kill(reader, SIGKILL);
    wait_for_child(reader);
}

// `fundpoke CITY | head`: the reader goes before the program is done printing. The run goes on,
// and its status says what became of the city.
TEST(ClosedReader, PatchedCityEndsWithSuccess) {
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
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), patched_record0(city));
}

} // namespace
