#include "patcher/patcher.h"
#include "platform/platform.h"

namespace {

// Trial order matters: records 0 and 4 share a signature, and the first accepted one wins.
const OffsetRecord kBuiltInRecords[kRecordCount] = {
    {3, 33, {0x81, 0x00, 0x02}, 44, 36}, {3, 33, {0x81, 0x00, 0x06}, 43, 36},
    {3, 33, {0x81, 0x00, 0x0A}, 42, 36}, {3, 33, {0x81, 0x00, 0x04}, 43, 36},
    {3, 33, {0x81, 0x00, 0x02}, 43, 36}, {2, 34, {0x81, 0x00}, 40, 32},
    {2, 33, {0x6C, 0x00}, 38, 32},       {2, 33, {0xD0, 0x00}, 39, 36},
    {2, 34, {0x82, 0x00}, 39, 32},       {2, 33, {0x02, 0x00}, 39, 32},
};

} // namespace

void fill_offset_table(OffsetTable& table) {
    table.lastIndex = kRecordCount - 1;
    for (int i = 0; i < kRecordCount; ++i) {
        table.records[i] = kBuiltInRecords[i];
    }
}

OffsetTable* build_offset_table() {
    void* block = platform::memory_block(sizeof(OffsetTable));
    if (block == nullptr) {
        return nullptr;
    }
    OffsetTable* table = static_cast<OffsetTable*>(block);
    fill_offset_table(*table);
    return table;
}
