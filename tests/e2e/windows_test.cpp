// The scenarios, run through fundpoke.exe on Windows (under wine here).
#include "e2e/scenarios.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// The program under test: the build's own, unless FUNDPOKE_PROGRAM names a copy.
std::string program() {
    const char* copy = std::getenv("FUNDPOKE_PROGRAM");
    return copy != nullptr ? copy : FUNDPOKE_PROGRAM;
}

class Windows : public testing::TestWithParam<Scenario> {};

TEST_P(Windows, PrintsExitsAndWritesAsExpected) {
    const Scenario& s = GetParam();
    TempDir dir;
    std::string cityName = s.args.empty() ? "" : dir.path(s.args[0]);
    std::filesystem::path city = utf8_path(cityName);
    if (s.kind == CityKind::File || s.kind == CityKind::ReadOnly) {
        write_file(cityName, s.city);
        if (s.kind == CityKind::ReadOnly) {
            std::filesystem::permissions(city, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::remove);
            if (std::ofstream(city, std::ios::binary | std::ios::app)) {
                GTEST_SKIP() << "this system lets a read-only file be written (wine as root)";
            }
        }
    } else if (s.kind == CityKind::Directory) {
        std::filesystem::create_directory(city);
    }
    std::vector<std::string> command = {program()};
    command.insert(command.end(), s.args.begin(), s.args.end());

    ProgramRun run = run_program(command, dir.root, s.keys, s.closed, s.nullInput ? "NUL" : "");

    EXPECT_EQ(run.output, crlf(s.output));
    EXPECT_EQ(run.status, s.status);
    EXPECT_EQ(run.errors, "");
    if (s.kind == CityKind::File || s.kind == CityKind::ReadOnly) {
        EXPECT_EQ(read_file(cityName), expected_city(s));
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Windows, testing::ValuesIn(scenarios(kWindowsOffers)),
                         [](const auto& info) { return test_name(info.param); });

} // namespace
