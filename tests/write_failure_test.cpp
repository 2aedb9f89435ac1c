// A write or close that the system refuses must not be reported as success. strace makes the
// program's own calls on the city file fail, so the real code paths are exercised.
#include "e2e/expected_text.h"
#include "support/city_builder.h"
#include "support/run_program.h"
#include "support/sample_figures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

const char* const kStrace = "/usr/bin/strace";

struct FailureCase {
    const char* call; // the system call made to fail
    std::vector<std::string> switches;
    const std::string* last; // the message the run must end with
    int status;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.call << " fails";
    for (const std::string& word : c.switches) {
        *os << " " << word;
    }
}

class WriteFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(WriteFailure, IsReportedTruthfully) {
    if (access(kStrace, X_OK) != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    const FailureCase& c = GetParam();
    TempDir dir;
    std::string city = dir.path("CITY.SC2");
    write_file(city, city_file(Layout::NameFirst, kRecord0));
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
                                        std::string("inject=") + c.call + ":error=EIO",
                                        FUNDPOKE_PROGRAM,
                                        city};
    command.insert(command.end(), c.switches.begin(), c.switches.end());
    ProgramRun run = run_program(command, dir.root, "y");
    ASSERT_GE(run.output.size(), c.last->size());
    EXPECT_EQ(run.output.substr(run.output.size() - c.last->size()), *c.last);
    EXPECT_EQ(run.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Calls, WriteFailure,
                         testing::Values(FailureCase{"pwrite64", {}, &expected::kWriteError, 1},
                                         FailureCase{"pwrite64", {"-d"}, &expected::kWriteError, 1},
                                         FailureCase{"close", {}, &expected::kWriteError, 1},
                                         // Nothing was written, so a failed close loses nothing.
                                         FailureCase{
                                             "close", {"-d", "-m"}, &expected::kModified, 0}));

} // namespace
