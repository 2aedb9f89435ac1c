#include "e2e/meddlings.h"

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
    static const std::vector<Meddling> all = {
        {"CopiedBack", "renamed to a backup and copied back: the copy at the name is patched",
         copiedBack, true},
        {"NothingAtTheName", "renamed to a backup, nothing at the name", renamed, false},
        {"FifoAtTheName", "renamed to a backup, a FIFO at the name",
         [renamed](const TempDir& d) {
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
