// The scenarios, run through the built program on this system.
#include "e2e/scenarios.h"
#include "support/run_program.h"
#include "support/sample_figures.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class Native : public testing::TestWithParam<Scenario> {};

TEST_P(Native, PrintsExitsAndWritesAsExpected) {
    const Scenario& s = GetParam();
    TempDir dir;
    std::string city = s.args.empty() ? "" : dir.path(stored_name(s));
    switch (s.kind) {
    case CityKind::File:
        write_file(city, s.city);
        break;
    case CityKind::ReadOnly:
        // Refused for every user, root too, who could write it all the same.
        write_file(city, s.city);
        chmod(city.c_str(), 0444);
        break;
    case CityKind::Directory:
        std::filesystem::create_directory(city);
        break;
    case CityKind::Fifo:
        ASSERT_EQ(mkfifo(city.c_str(), 0600), 0);
        break;
    case CityKind::Missing:
        break;
    }
    std::vector<std::string> command = {FUNDPOKE_PROGRAM};
    command.insert(command.end(), s.args.begin(), s.args.end());

    ProgramRun run = run_program(command, dir.root, s.keys, s.closed,
                                 s.inputDevice == kNullDevice ? "/dev/null" : "");

    EXPECT_EQ(run.output, s.output);
    EXPECT_EQ(run.status, s.status);
    EXPECT_EQ(run.errors, "");
    if (s.kind == CityKind::File || s.kind == CityKind::ReadOnly) {
        EXPECT_EQ(read_file(city), expected_city(s));
    }
    std::size_t files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir.root)) {
        ++files;
    }
    EXPECT_EQ(files, s.kind == CityKind::Missing ? 0u : 1u) << "no other file is made";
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
