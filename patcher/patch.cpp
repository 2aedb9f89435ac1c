#include "patcher/patcher.h"
#include "platform/platform.h"

bool patch_file(int file, const OffsetRecord& record, int32_t shift, int dateFlag, int moneyFlag,
                uint8_t dateByte, uint8_t moneyByte) {
    // The date byte goes first; a failed write stops the patch there.
    if (dateFlag && !platform::file_write_at(file, static_cast<uint32_t>(shift + record.dateOffset),
                                             &dateByte, 1)) {
        return false;
    }
    if (moneyFlag && !platform::file_write_at(
                         file, static_cast<uint32_t>(shift + record.moneyOffset), &moneyByte, 1)) {
        return false;
    }
    return true;
}
