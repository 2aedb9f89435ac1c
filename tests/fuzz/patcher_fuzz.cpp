// libFuzzer target: arbitrary file contents and flag combinations through the real search and
// patch, on a real file. The first input byte holds the three flags; the rest is the file.
#include "patcher/patcher.h"
#include "platform/platform.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// mkstemp replaces the X's in place, so the array is writable and static: the name is made on the
// first call and every later input reuses the same file.
const char* city_path() {
    static char path[] = "/tmp/fundpoke-fuzz-XXXXXX";
    static bool made = false;
    if (!made) {
        int fd = mkstemp(path);
        if (fd < 0) {
            std::abort();
        }
        close(fd);
        // Runs on a normal exit only; abort skips atexit handlers, so the file stays behind when
        // an invariant breaks.
        std::atexit([] { unlink(path); });
        made = true;
    }
    return path;
}

// Aborts rather than returning an error, because libFuzzer records an input as failing when the
// process crashes.
void check(bool invariant, const char* what) {
    if (!invariant) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

std::vector<uint8_t> read_back(const char* path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path, "rb");
    // An int, so that a 0xFF byte stays distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        bytes.push_back(static_cast<uint8_t>(c));
    }
    std::fclose(f);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // A first byte of 6 (binary 110) gives strict 0, date 1, money 1; the bits above the third are
    // ignored.
    int strictFlag = data[0] & 1, dateFlag = (data[0] >> 1) & 1, moneyFlag = (data[0] >> 2) & 1;
    // A one-byte input leaves this empty, so the empty file is covered too.
    std::vector<uint8_t> before(data + 1, data + size);
    const char* path = city_path();
    // "wb" truncates, so nothing of a longer earlier input remains.
    FILE* f = std::fopen(path, "wb");
    std::fwrite(before.data(), 1, before.size(), f);
    std::fclose(f);

    static OffsetTable table;
    fill_offset_table(table);
    int file = platform::file_open(path);
    check(file >= 0, "the city opens");
    SearchResult found = find_record(file, table, strictFlag);
    bool written = true;
    // Stays true when no record is found, since patch_file is then not called.
    if (found.index >= 0) {
        written = patch_file(file, found, dateFlag, moneyFlag, 0x0F, 0x7F);
    }
    platform::file_close(file);
    std::vector<uint8_t> after = read_back(path);

    check(written, "the writes succeed");
    check(after.size() == before.size(), "the length never changes");
    if (found.index < 0) {
        check(after == before, "nothing is written when no record is accepted");
        return 0;
    }
    size_t date = found.datePosition;
    size_t money = found.moneyPosition;
    // Must precede the checks that index before[money].
    check(date < before.size() && money < before.size(), "both bytes lie in the file");
    if (found.index == kFoundInStream) {
        // Found from the stream: the year's byte comes before the money's, both past the headers.
        check(date < money && date >= 20, "the stream's two bytes lie in order in MISC's data");
    } else {
        check(found.index <= table.lastIndex, "an accepted record is in the table");
        const OffsetRecord& r = table.records[found.index];
        // The record's offsets all count from one origin in this file, the signature's too.
        int64_t origin = static_cast<int64_t>(date) - r.dateOffset;
        // With dateOffset 10 and the date found at 110 the origin is 100, so a moneyOffset of 30
        // requires the money at 130.
        check(static_cast<int64_t>(money) - r.moneyOffset == origin, "both bytes share one origin");
        for (int i = 0; i < r.sigLength; ++i) {
            size_t at = static_cast<size_t>(origin + r.sigOffset + i);
            // The bounds test comes first, so a position past the end fails the check instead of
            // being read.
            check(at < before.size() && before[at] == r.sigBytes[i],
                  "the signature is in the file");
        }
    }
    // Looks at the contents before the patch, as the money byte may be 0x7F by now.
    check(!strictFlag || before[money] == 0, "with the money check, the money byte was zero");
    for (size_t i = 0; i < before.size(); ++i) {
        if ((dateFlag && i == date) || (moneyFlag && i == money)) {
            // With only one flag set, the other position falls to the branch below and must be
            // unchanged.
            check(after[i] == (i == money && moneyFlag ? 0x7F : 0x0F), "the patched bytes");
        } else {
            check(after[i] == before[i], "at most the two bytes of one record change");
        }
    }
    return 0;
}
