/*
 * Turns one scenario row into a real run: the city's kind decides what is laid out in a temporary
 * folder, the program runs there, and its output, status, unread input and the folder's contents
 * are held against the row.
 */
#include "e2e/posix_scenario.h"
#include "e2e/expected_text.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

void check_scenario(const Scenario& s, const std::vector<std::string>& program, bool lines) {
    TempDir dir;
    // Without arguments stored_name would throw at args.at(0); the empty path goes unused, as such
    // a row is of kind Missing.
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
    std::vector<std::string> command = program;
    command.insert(command.end(), s.args.begin(), s.args.end());

    ProgramRun run = run_program(command, dir.root, s.keys, s.closed,
                                 s.inputDevice == kNullDevice ? "/dev/null" : "");

    EXPECT_EQ(run.output, s.output);
    EXPECT_EQ(run.status, s.status);
    EXPECT_EQ(run.errors, "");
    bool closedInput = std::ranges::find(s.closed, 0) != s.closed.end();
    // With output closed the expected text is empty and can't show the prompt, so a city file with
    // a closed handle counts as asked. Keys "y\nn\nn\n" must leave "n\nn\n".
    if (lines && s.inputDevice.empty() && !closedInput) {
        // Not a byte after the answer's line is read, and nothing at all without a prompt.
        bool asked = s.output.find(expected::kWarning) != std::string::npos ||
                     (s.kind == CityKind::File && !s.closed.empty());
        EXPECT_EQ(run.unread, asked ? unread_after_line(s) : s.keys) << "left of the input";
    }
    // A FIFO is not read back: opening it with no writer would block.
    if (s.kind == CityKind::File || s.kind == CityKind::ReadOnly) {
        EXPECT_EQ(read_file(city), expected_city(s));
    }
    std::size_t files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir.root)) {
        ++files;
    }
    EXPECT_EQ(files, s.kind == CityKind::Missing ? 0u : 1u) << "no other file is made";
}
