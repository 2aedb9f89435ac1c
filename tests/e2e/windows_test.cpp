// The scenarios, run through fundpoke.exe on Windows (under wine here).
#include "e2e/expected_text.h"
#include "e2e/scenarios.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

class Windows : public testing::TestWithParam<Scenario> {};

TEST_P(Windows, PrintsExitsAndWritesAsExpected) {
    const Scenario& s = GetParam();
    TempDir dir;
    std::string cityName = s.args.empty() ? "" : dir.path(stored_name(s));
    std::filesystem::path city = utf8_path(cityName);
    if (s.kind == CityKind::File || s.kind == CityKind::ReadOnly) {
        write_file(cityName, s.city);
        if (s.kind == CityKind::ReadOnly) {
            // The read-only attribute: refused whoever runs the program.
            std::filesystem::permissions(city, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::remove);
        }
    } else if (s.kind == CityKind::Directory) {
        std::filesystem::create_directory(city);
    }
    std::vector<std::string> command = {FUNDPOKE_PROGRAM};
    command.insert(command.end(), s.args.begin(), s.args.end());

    ProgramRun run =
        run_program(command, dir.root, s.keys, s.closed, s.inputDevice == kNullDevice ? "NUL" : "");

    EXPECT_EQ(run.output, crlf(s.output));
    EXPECT_EQ(run.status, s.status);
    EXPECT_EQ(run.errors, "");
    if (s.kind == CityKind::File || s.kind == CityKind::ReadOnly) {
        EXPECT_EQ(read_file(cityName), expected_city(s));
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Windows, testing::ValuesIn(scenarios(kWindowsOffers)),
                         [](const auto& info) { return test_name(info.param); });

// A pipe named as the city is never opened: opening it would connect to the pipe's server.
TEST(WindowsNames, PipeServerIsNeverConnectedTo) {
    std::string name = "\\\\.\\pipe\\fundpoke-" + std::to_string(GetCurrentProcessId());
    std::wstring wide(name.begin(), name.end());
    HANDLE server = CreateNamedPipeW(wide.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                     PIPE_TYPE_BYTE, 1, 512, 512, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    OVERLAPPED connect = {};
    connect.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_FALSE(ConnectNamedPipe(server, &connect));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    TempDir dir;
    ProgramRun run = run_program({FUNDPOKE_PROGRAM, name}, dir.root, "y");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.ends_with(crlf(expected::kOpenError))) << run.output;
    EXPECT_EQ(WaitForSingleObject(connect.hEvent, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the program connected to the pipe";
    CloseHandle(connect.hEvent);
    CloseHandle(server);
}

} // namespace
