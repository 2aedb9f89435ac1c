#include "patcher/patcher.h"
#include "platform/platform.h"

bool patch_file(int file, const SearchResult& found, int dateFlag, int moneyFlag, uint8_t dateByte,
                uint8_t moneyByte) {
    // The date byte goes first, as it always has, and a failed write stops the patch there:
    // when both are wanted, the money never changes without the date.
    if (dateFlag && !platform::file_write_at(file, found.datePosition, &dateByte, 1)) {
        return false;
    }
    return !moneyFlag || platform::file_write_at(file, found.moneyPosition, &moneyByte, 1);
}
