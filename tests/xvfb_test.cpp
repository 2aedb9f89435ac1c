// The test suites' Xvfb start (support/xvfb.cpp): a display is taken only from a server that
// this start began and that still holds it.
#include "support/temp_dir.h"
#include "support/xvfb.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

const std::vector<std::string> kScreen = {"-screen", "0", "640x480x24", "-nolisten", "tcp"};

TEST(Xvfb, ADisplayThatAnotherServerHoldsIsNeverTakenAndTheStartIsTriedAgain) {
    TempDir dir;
    Xvfb held = start_xvfb(FUNDPOKE_XVFB, kScreen, dir.path("held.log"));
    ASSERT_TRUE(held.server) << read_text(dir.path("held.log"));
    ASSERT_TRUE(held.server->running());

    // As Xvfb does when it loses a clash: it names the held display on -displayfd, then ends
    // with "server already running". Its second start is a real one.
    std::string standIn = dir.path("clashing-xvfb");
    std::string script = R"(#!/bin/bash
if [ ! -e "$CLASH_MARK" ]; then
    : > "$CLASH_MARK"
    echo "$HELD_DISPLAY" >&$2
    sleep 0.5
    echo 'server already running'
    exit 1
fi
exec "$REAL_XVFB" "$@"
)";
    setenv("CLASH_MARK", dir.path("clashed").c_str(), 1);
    setenv("HELD_DISPLAY", held.display.substr(1).c_str(), 1);
    setenv("REAL_XVFB", FUNDPOKE_XVFB, 1);
    write_file(standIn, Bytes(script.begin(), script.end()));
    std::filesystem::permissions(standIn, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);

    Xvfb own = start_xvfb(standIn, kScreen, dir.path("own.log"));
    ASSERT_TRUE(own.server) << read_text(dir.path("own.log"));
    EXPECT_NE(own.display, held.display);
    EXPECT_TRUE(own.server->running());
    EXPECT_TRUE(std::filesystem::exists(dir.path("clashed"))) << "the clash was never met";
}

} // namespace
