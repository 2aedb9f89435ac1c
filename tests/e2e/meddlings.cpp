/*
 * Holds a table of changes to make to a city file behind a waiting prompt, and the check that
 * compares the exit code and the files left in the folder with the same row's patched flag.
 */
#include "e2e/meddlings.h"
#include "support/sample_figures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

void PrintTo(const Meddling& m, std::ostream* os) {
    *os << m.name;
}

const std::vector<Meddling>& meddlings() {
    auto renamed = [](const TempDir& d) {
        std::filesystem::rename(d.path("CITY.SC2"), d.path("CITY.BAK"));
    };
    auto copiedBack = [renamed](const TempDir& d) {
        renamed(d);
        std::filesystem::copy_file(d.path("CITY.BAK"), d.path("CITY.SC2"));
    };
    // Built once and kept for the whole run, so the rows' lambdas capture renamed and copiedBack
    // by value: references to those locals would dangle after the first call returns.
    static const std::vector<Meddling> all = {
        {"CopiedBack", "renamed to a backup and copied back: the copy at the name is patched",
         copiedBack, true},
        {"NothingAtTheName", "renamed to a backup, nothing at the name", renamed, false},
        {"FifoAtTheName", "renamed to a backup, a FIFO at the name",
         [renamed](const TempDir& d) {
             // The rename comes first because mkfifo fails while the name is taken.
             renamed(d);
             mkfifo(d.path("CITY.SC2").c_str(), 0600);
         },
         false},
        {"ReadOnlyCopyAtTheName", "renamed to a backup, a read-only copy at the name",
         [copiedBack](const TempDir& d) {
             copiedBack(d);
             chmod(d.path("CITY.SC2").c_str(), 0444);
         },
         false},
        // The open file could still be written, but its owner has protected it since.
        {"WriteBitsRemoved", "its own write bits removed (chmod -w)",
         [](const TempDir& d) { chmod(d.path("CITY.SC2").c_str(), 0444); }, false},
    };
    return all;
}

void expect_left_as_promised(const Meddling& m, const TempDir& dir, const Bytes& city, int code) {
    EXPECT_EQ(code, m.patched ? 0 : 1);
    if (std::filesystem::exists(dir.path("CITY.BAK"))) {
        EXPECT_EQ(read_file(dir.path("CITY.BAK")), city) << "the backup is never written";
    }
    // Skips a missing file and also the FIFO, where opening for reading would block until some
    // writer appeared.
    if (std::filesystem::is_regular_file(dir.path("CITY.SC2"))) {
        EXPECT_EQ(read_file(dir.path("CITY.SC2")), m.patched ? patched_record0(city) : city);
    }
}
