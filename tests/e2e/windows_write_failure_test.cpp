// fundpoke.exe under wine, whose writes to the city reach the host as pwrite64 calls: strace
// makes one of them fail, so that the Windows layer's own failed WriteFile is what the run sees.
#include "e2e/expected_text.h"
#include "e2e/scenarios.h"
#include "support/run_program.h"
#include "support/sample_figures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

struct FailedWrite {
    int when;                         // which pwrite64 on the city fails
    std::vector<std::size_t> written; // where the city holds a patched byte afterwards
};

void PrintTo(const FailedWrite& c, std::ostream* os) {
    *os << "write " << c.when << " fails";
}

class WindowsWriteFailure : public testing::TestWithParam<FailedWrite> {};

TEST_P(WindowsWriteFailure, IsReportedWithStatus1) {
    const FailedWrite& c = GetParam();
    TempDir dir;
    std::string city = dir.path("CITY.SC2");
    Bytes before = city_file(Layout::NameFirst, kRecord0);
    write_file(city, before);
    // timeout bounds the run: wine and strace together end within it or are ended.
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

} // namespace
