// The scenarios, run through fundpoke.exe on Windows (under wine here), plus a city whose name
// lies outside every ANSI code page.
#include "e2e/expected_text.h"
#include "e2e/scenarios.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

std::vector<Scenario> windows_scenarios() {
    std::vector<Scenario> list;
    for (const Scenario& s : scenarios()) {
        // FIFOs and POSIX device paths have no Windows form; a read-only file does.
        if (s.kind != CityKind::Fifo && (s.args.empty() || s.args[0] != "/dev/null")) {
            list.push_back(s);
        }
    }
    Scenario unicode = list[1];
    unicode.name = "unicode file name";
    unicode.args = {"\xe5\x9f\x8e\xe5\xb8\x82 \xe5\xb0\x8f\xe9\x95\x87.sc2"}; // "城市 小镇.sc2"
    unicode.output = expected::kBanner + expected::echo(unicode.args[0], 1, 1, 1) +
                     expected::kWarning + expected::kModified;
    list.push_back(unicode);
    return list;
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
    std::vector<std::string> command = {FUNDPOKE_PROGRAM};
    command.insert(command.end(), s.args.begin(), s.args.end());

    ProgramRun run = run_program(command, dir.root, s.keys);

    EXPECT_EQ(run.output, crlf(s.output));
    EXPECT_EQ(run.status, s.status);
    EXPECT_EQ(run.errors, "");
    if (s.kind == CityKind::File || s.kind == CityKind::ReadOnly) {
        EXPECT_EQ(read_file(cityName), expected_city(s));
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Windows, testing::ValuesIn(windows_scenarios()),
                         [](const auto& info) { return test_name(info.param); });

} // namespace
