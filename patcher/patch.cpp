#include "patcher/patcher.h"
#include "platform/platform.h"

bool patch_file(int file, const OffsetRecord& record, int32_t shift, int dateFlag, int moneyFlag,
                uint8_t dateByte, uint8_t moneyByte) {
    // The date byte goes first, as it always has, and a failed write stops the patch there:
    // when both are wanted, the money never changes without the date.
    struct Write {
        int wanted;
        int16_t offset;
        uint8_t value;
    };
    const Write writes[] = {{dateFlag, record.dateOffset, dateByte},
                            {moneyFlag, record.moneyOffset, moneyByte}};
    for (const Write& w : writes) {
        if (w.wanted &&
            !platform::file_write_at(file, static_cast<uint32_t>(shift + w.offset), &w.value, 1)) {
            return false;
        }
    }
    return true;
}
