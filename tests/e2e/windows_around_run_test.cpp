// fundpoke.exe under wine on the host's files: what a host tool does to the city while the
// prompt waits. Windows' share modes keep other Windows programs from renaming the open city,
// but not a Linux mv or cp, and players on Linux and macOS run the game, and this program, under
// wine. The rows are those of the native suite; the program runs on a pseudo-terminal, which
// gives it a console, through a starter that shares it (as the Command Prompt would), so that it
// never holds its window.
#include "e2e/expected_text.h"
#include "e2e/meddlings.h"
#include "support/city_builder.h"
#include "support/run_program.h"
#include "support/sample_figures.h"
#include "support/shown_text.h"
#include "support/temp_dir.h"
#include "support/terminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kPrompt = "wish to continue?(Y/N)";

// A run of fundpoke.exe on the city by that name, answered y once act() has been done at the
// prompt: its exit code (-1 for none) and what the console showed after the prompt.
struct Answered {
    int code = -1;
    std::string after;
};

Answered answer_after(const TempDir& dir, const std::string& name,
                      const std::function<void()>& act) {
    Answered answered;
    Terminal term({FUNDPOKE_WINE, FUNDPOKE_STARTER, FUNDPOKE_EXE, name}, dir.root);
    term.patience = 120000; // a first start of wine can take a while
    EXPECT_TRUE(term.wait_for(kPrompt)) << term.seen;
    // wine's console shows the prompt a moment before the program asks for its first key, and
    // a key typed in that moment is thrown away with those typed before the warning.
    term.read_for(300);
    std::size_t asked = term.seen.size();
    act();
    term.type("y");
    for (int i = 0; i < 200 && term.running(); ++i) {
        term.read_for(50); // keeps reading, so the console never blocks on its output
    }
    EXPECT_FALSE(term.running()) << term.seen;
    if (!term.running()) {
        int status = term.wait_exit();
        answered.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    term.read_for(100);
    answered.after = shown_text(term.seen.substr(std::min(asked, term.seen.size())));
    return answered;
}

class WindowsRenamedAtThePrompt : public testing::TestWithParam<Meddling> {};

TEST_P(WindowsRenamedAtThePrompt, OnlyTheFileAtTheNameIsWritten) {
    const Meddling& m = GetParam();
    TempDir dir;
    Bytes city = city_file(Layout::NameFirst, kRecord0);
    write_file(dir.path("CITY.SC2"), city);
    Answered run = answer_after(dir, "CITY.SC2", [&] { m.act(dir); });
    if (m.patched) {
        EXPECT_NE(run.after.find("Happy Gaming!"), std::string::npos) << run.after;
    } else {
        // On a line of its own, after the prompt.
        std::size_t error = run.after.find("Error opening file.");
        EXPECT_NE(error, std::string::npos) << run.after;
        EXPECT_LT(run.after.find('\n'), error) << run.after;
    }
    expect_left_as_promised(m, dir, city, run.code);
}

INSTANTIATE_TEST_SUITE_P(Meddlings, WindowsRenamedAtThePrompt, testing::ValuesIn(meddlings()),
                         [](const auto& info) { return std::string(info.param.id); });

// Under CI every test must run: one that cannot fails there instead of being skipped.
bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

// Two filesystems of their own (tmpfs), mounted where the test says and unmounted after it.
struct Mounts {
    std::vector<std::string> points;
    std::string failure; // why they could not all be mounted; empty when they were

    explicit Mounts(const std::vector<std::string>& at) {
        for (const std::string& point : at) {
            std::filesystem::create_directory(point);
            if (mount("fundpoke-test", point.c_str(), "tmpfs", 0, "size=1m") != 0) {
                failure = "cannot mount a tmpfs: " + std::string(std::strerror(errno));
                return;
            }
            points.push_back(point);
        }
    }

    ~Mounts() {
        for (const std::string& point : points) {
            umount2(point.c_str(), MNT_DETACH);
        }
    }
};

// Under wine the volume serial and file index of a host file are Z:'s and the inode, so a file
// on another filesystem with the same inode (the first file of every fresh tmpfs) looks the same
// by them. Here the name's folder is a link, turned from one such filesystem to the other while
// the prompt waits: the file now at the name is the one written, as the Linux program does.
TEST(WindowsAtThePrompt, AFolderLinkTurnedToAnotherFilesystemWritesTheFileNowAtTheName) {
    if (geteuid() != 0) {
        ASSERT_FALSE(under_ci()) << "needs root, to mount two filesystems";
        GTEST_SKIP() << "needs root, to mount two filesystems";
    }
    TempDir dir;
    Mounts mounts({dir.path("a"), dir.path("b")});
    if (!mounts.failure.empty()) {
        ASSERT_FALSE(under_ci()) << mounts.failure;
        GTEST_SKIP() << mounts.failure;
    }
    Bytes city = city_file(Layout::NameFirst, kRecord0);
    write_file(dir.path("a/CITY.SC2"), city);
    write_file(dir.path("b/CITY.SC2"), city);
    struct stat first, second;
    ASSERT_EQ(stat(dir.path("a/CITY.SC2").c_str(), &first), 0);
    ASSERT_EQ(stat(dir.path("b/CITY.SC2").c_str(), &second), 0);
    ASSERT_EQ(first.st_ino, second.st_ino) << "the case needs the same inode on both";
    std::filesystem::create_directory_symlink("a", dir.path("cur"));
    Answered run = answer_after(dir, "cur\\CITY.SC2", [&] {
        std::filesystem::remove(dir.path("cur"));
        std::filesystem::create_directory_symlink("b", dir.path("cur"));
    });
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.after.find("Happy Gaming!"), std::string::npos) << run.after;
    EXPECT_EQ(read_file(dir.path("a/CITY.SC2")), city) << "the file that left the name";
    EXPECT_EQ(read_file(dir.path("b/CITY.SC2")), patched_record0(city));
}

// fundpoke.exe from a Linux shell with its standard handles redirected, the commands spelled out
// for sh, and the input a file holding the answer.
ProgramRun run_in_shell(const TempDir& dir, const std::string& redirected,
                        const std::string& keys) {
    write_file(dir.path("keys"), Bytes(keys.begin(), keys.end()));
    return run_program({"/bin/sh", "-c", "exec \"$0\" \"$1\" CITY.SC2 < keys " + redirected,
                        FUNDPOKE_WINE, FUNDPOKE_EXE},
                       dir.root, "");
}

// ">> CITY.SC2" or "1<> CITY.SC2" makes the city the program's output: nothing is written to it,
// not even the banner, and the run ends with status 1, whatever the answer would have been.
TEST(WindowsStandardOutput, ThatIsTheCityIsNeverWritten) {
    for (const char* redirected : {">> CITY.SC2", "1<> CITY.SC2", ">> ./SUB/../CITY.SC2"}) {
        for (const char* keys : {"n", "y"}) {
            SCOPED_TRACE(std::string(redirected) + " answered " + keys);
            TempDir dir;
            std::filesystem::create_directory(dir.path("SUB"));
            Bytes city = city_file(Layout::NameFirst, kRecord0);
            write_file(dir.path("CITY.SC2"), city);
            ProgramRun run = run_in_shell(dir, redirected, keys);
            EXPECT_EQ(run.status, 1) << run.errors;
            EXPECT_EQ(read_file(dir.path("CITY.SC2")), city);
        }
    }
}

// With standard output closed (">&-"), wine hands the program the folder it runs in as its
// output; the program writes to nothing in its place and goes on, as the Linux program does
// with /dev/null there.
TEST(WindowsStandardOutput, ClosedIsNothingToWriteToAndTheRunGoesOn) {
    TempDir dir;
    Bytes city = city_file(Layout::NameFirst, kRecord0);
    write_file(dir.path("CITY.SC2"), city);
    ProgramRun run = run_in_shell(dir, ">&-", "y");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(read_file(dir.path("CITY.SC2")), patched_record0(city));
}

} // namespace
