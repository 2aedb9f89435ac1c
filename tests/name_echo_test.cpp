// The file name echoed on a real terminal: a pseudo-terminal stands in for the player's console.
#include "support/city_builder.h"
#include "support/sample_figures.h"
#include "support/temp_dir.h"
#include "support/terminal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

// ESC [ 8 m would conceal the warning and the prompt that follow; on a terminal each control
// byte shows as '?', while the city is still opened and patched by its name as typed.
TEST(NameEcho, ControlBytesShowAsQuestionMarksOnATerminal) {
    TempDir dir;
    const std::string name = "\x1b[8mcity\x7f\x01.sc2";
    Bytes city = city_file(Layout::NameFirst, kRecord0);
    write_file(dir.path(name), city);
    Terminal term({FUNDPOKE_PROGRAM, name}, dir.root);
    ASSERT_TRUE(term.wait_for("wish to continue?(Y/N) ")) << term.seen;
    EXPECT_NE(term.seen.find("File: ?[8mcity??.sc2   DateFlag: 1"), std::string::npos) << term.seen;
    EXPECT_EQ(term.seen.find('\x1b'), std::string::npos) << term.seen;
    term.type("y");
    ASSERT_TRUE(term.wait_for("Happy Gaming!")) << term.seen;
    int status = term.wait_exit();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_file(dir.path(name)), patched_record0(city));
}

} // namespace
