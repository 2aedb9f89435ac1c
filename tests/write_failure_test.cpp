// A write or close that the system refuses must not be reported as success. strace makes the
// program's own calls on the city file fail, so the real code paths are exercised.
#include "e2e/expected_text.h"
#include "support/city_builder.h"
#include "support/run_program.h"
#include "support/sample_figures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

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
                    FailureCase{"pwrite64", 2, {}, &expected::kWriteError, 1, {kRecord0Date}},
                    FailureCase{"pwrite64", 0, {"-d"}, &expected::kWriteError, 1, {}},
                    FailureCase{
                        "close", 0, {}, &expected::kWriteError, 1, {kRecord0Date, kRecord0Money}},
                    // Nothing was written, so a failed close loses nothing.
                    FailureCase{"close", 0, {"-d", "-m"}, &expected::kModified, 0, {}}));

} // namespace
