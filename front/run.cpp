#include "front/run.h"
#include "front/console.h"
#include "front/messages.h"
#include "front/prompt.h"
#include "front/switches.h"
#include "patcher/patcher.h"
#include "platform/platform.h"

#include <stdint.h>

namespace {

const uint8_t kDateByte = 0x0F;
const uint8_t kMoneyByte = 0x7F;

enum { kSuccess = 0, kFailure = 1 };

// Searches the open file, patches it when a record fits, closes it and says how it went.
int search_patch_and_report(int file, const OffsetTable& table, const RunFlags& flags) {
    SearchResult found = find_record(file, table, flags.StrictFlag);
    if (found.index < 0) {
        print(msg::kNoOffset);
        platform::file_close(file);
        return kFailure;
    }
    // Nothing ends the run between the date and the money, nor before the player has been told
    // how the writes went: a signal that comes meanwhile takes effect once that is said.
    platform::endings_hold();
    bool written = patch_file(file, found, flags.DateFlag, flags.MoneyFlag, kDateByte, kMoneyByte);
    // A failed close can lose what was written, so it counts only when something was.
    bool closed = platform::file_close(file);
    bool whole = written && (closed || (!flags.DateFlag && !flags.MoneyFlag));
    print(whole ? msg::kModified : msg::kWriteError);
    platform::endings_release();
    return whole ? kSuccess : kFailure;
}

} // namespace

int run(int argc, char** argv) {
    // Output that is the city itself (`>> city.sc2`) would take the messages into the city:
    // nothing is said, and nothing is done.
    if (argc >= 2 && platform::output_is_file(argv[1])) {
        return kFailure;
    }
    OffsetTable* table = build_offset_table();
    if (table == nullptr) {
        print(msg::kAllocError);
        return kFailure;
    }
    print(msg::kBanner);
    RunFlags flags = {1, 1, 1};
    read_switches(argc, argv, flags);
    if (argc < 2) {
        print(msg::kUsage);
        return kFailure;
    }
    print_echo_line(argv[1], flags);
    int file = platform::file_open(argv[1]);
    if (file < 0) {
        print(msg::kOpenError);
        return kFailure;
    }
    if (!user_confirms()) {
        print(msg::kGoodChoice);
        platform::file_close(file);
        return kFailure;
    }
    // The wait may have been long enough for the city to be renamed, as a backup is often made:
    // only the file that the name leads to now is searched and written, never one that has
    // moved away from it.
    file = platform::file_reopen(file, argv[1]);
    if (file < 0) {
        print(msg::kLineEnd);
        print(msg::kOpenError);
        return kFailure;
    }
    return search_patch_and_report(file, *table, flags);
}
