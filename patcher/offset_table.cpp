/*
 * Keeps the known records as a compile-time constant and copies them into a block obtained from
 * the platform layer, which the search then walks from record 0 through lastIndex. The reach is
 * computed from the same constant, so a changed record also changes how much of MISC's data the
 * search asks for.
 */
#include "patcher/patcher.h"
#include "platform/platform.h"

namespace {

// Trial order matters: records 0 and 4 share a signature, and the first accepted one wins.
// clang-format off
constexpr OffsetTable kBuiltInTable = {kRecordCount - 1, {
    {.sigLength = 3, .sigOffset = 33, .sigBytes = {0x81, 0x00, 0x02}, .moneyOffset = 44, .dateOffset = 36},
    {.sigLength = 3, .sigOffset = 33, .sigBytes = {0x81, 0x00, 0x06}, .moneyOffset = 43, .dateOffset = 36},
    {.sigLength = 3, .sigOffset = 33, .sigBytes = {0x81, 0x00, 0x0A}, .moneyOffset = 42, .dateOffset = 36},
    {.sigLength = 3, .sigOffset = 33, .sigBytes = {0x81, 0x00, 0x04}, .moneyOffset = 43, .dateOffset = 36},
    {.sigLength = 3, .sigOffset = 33, .sigBytes = {0x81, 0x00, 0x02}, .moneyOffset = 43, .dateOffset = 36},
    {.sigLength = 2, .sigOffset = 34, .sigBytes = {0x81, 0x00},      .moneyOffset = 40, .dateOffset = 32},
    {.sigLength = 2, .sigOffset = 33, .sigBytes = {0x6C, 0x00},      .moneyOffset = 38, .dateOffset = 32},
    {.sigLength = 2, .sigOffset = 33, .sigBytes = {0xD0, 0x00},      .moneyOffset = 39, .dateOffset = 36},
    {.sigLength = 2, .sigOffset = 34, .sigBytes = {0x82, 0x00},      .moneyOffset = 39, .dateOffset = 32},
    {.sigLength = 2, .sigOffset = 33, .sigBytes = {0x02, 0x00},      .moneyOffset = 39, .dateOffset = 32},
}};
// clang-format on

constexpr uint16_t reach_of(const OffsetRecord (&records)[kRecordCount]) {
    int reach = 0;
    for (const OffsetRecord& r : records) {
        // Each end is one past the last byte used. Record 0 gives 36, 45 and 37; its 45 is the
        // largest in the table, so the reach is 45 - 20 = 25.
        int ends[3] = {r.sigOffset + r.sigLength, r.moneyOffset + 1, r.dateOffset + 1};
        for (int end : ends) {
            // Table offsets count from the start of the file, the reach from the start of MISC's
            // data, hence the subtraction.
            reach = end - kTableMiscData > reach ? end - kTableMiscData : reach;
        }
    }
    return static_cast<uint16_t>(reach);
}

} // namespace

// Computed while compiling: the DOS program runs no constructors.
constinit const uint16_t kTableReach = reach_of(kBuiltInTable.records);

void fill_offset_table(OffsetTable& table) {
    // This is 9 for ten records, and find_record's loop includes it.
    table.lastIndex = kBuiltInTable.lastIndex;
    for (int i = 0; i < kRecordCount; ++i) {
        table.records[i] = kBuiltInTable.records[i];
    }
}

OffsetTable* build_offset_table() {
    // The DOS layer returns the same static block at each call, so a second table there would
    // overwrite the first.
    void* block = platform::memory_block(sizeof(OffsetTable));
    if (block == nullptr) {
        return nullptr;
    }
    OffsetTable* table = static_cast<OffsetTable*>(block);
    // The block's contents are not relied on: the fill sets lastIndex and all the records.
    fill_offset_table(*table);
    return table;
}
