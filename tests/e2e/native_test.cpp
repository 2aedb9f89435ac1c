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

// `while read -r c; do fundpoke "$c"; done < list`: each run takes the next line of the list as
// its answer, no more, so no name that holds a y answers for the player, and the loop reads the
// name after it as it would have.
TEST(Loop, ANameThatHoldsAYIsNoAnswer) {
    TempDir dir;
    Bytes city = read_file(FUNDPOKE_EXAMPLE);
    for (const char* name : {"first.sc2", "cityhall.sc2", "third.sc2"}) {
        write_file(dir.path(name), city);
    }
    ProgramRun run =
        run_program({"/bin/sh", "-c", "while read -r c; do \"$0\" \"$c\"; echo \"status $?\"; done",
                     FUNDPOKE_PROGRAM},
                    dir.root, "first.sc2\ncityhall.sc2\nthird.sc2\n");
    for (const char* name : {"first.sc2", "cityhall.sc2", "third.sc2"}) {
        EXPECT_EQ(read_file(dir.path(name)), city) << name;
    }
    EXPECT_NE(run.output.find("File: first.sc2 "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("File: third.sc2 "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("File: cityhall.sc2 "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("File: hall.sc2 "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("status 0"), std::string::npos) << run.output;
}

} // namespace
