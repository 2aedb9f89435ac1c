// The scenarios, run through the built program on this system.
#include "e2e/posix_scenario.h"
#include "e2e/scenarios.h"
#include "support/run_program.h"
#include "support/sample_figures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

class Native : public testing::TestWithParam<Scenario> {};

TEST_P(Native, PrintsExitsAndWritesAsExpected) {
    check_scenario(GetParam(), {FUNDPOKE_PROGRAM}, true);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Native, testing::ValuesIn(scenarios(kPosixOffers)),
                         [](const auto& info) { return test_name(info.param); });

// The README's first command patches a copy of the bundled example city.
TEST(Example, BundledCityIsPatched) {
    TempDir dir;
    write_file(dir.path("EXAMPLE.SC2"), read_file(FUNDPOKE_EXAMPLE));
    ProgramRun run = run_program({FUNDPOKE_PROGRAM, "EXAMPLE.SC2"}, dir.root, "y");
    EXPECT_EQ(run.status, 0) << run.output;
    // A record-0 city with a 32-byte name chunk, as make_example_city writes it.
    EXPECT_EQ(read_file(dir.path("EXAMPLE.SC2")), patched_record0(read_file(FUNDPOKE_EXAMPLE)));
}

} // namespace
