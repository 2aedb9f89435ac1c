#include "patcher/city_window.h"
#include "patcher/misc_stream.h"
#include "patcher/patcher.h"

namespace {

// A table offset as a position in MISC's data: the table counts from the start of a file whose
// MISC data begins at kTableMiscData. Negative for an offset before the data.
int32_t data_position(int16_t tableOffset) {
    return tableOffset - kTableMiscData;
}

// The byte at a table offset, or -1 where the file or MISC's data does not hold it.
int record_byte(const MiscData& misc, int16_t tableOffset) {
    int32_t at = data_position(tableOffset);
    return at >= 0 && at < misc.length ? misc.bytes[at] : -1;
}

bool signature_matches(const MiscData& misc, const OffsetRecord& r) {
    for (int i = 0; i < r.sigLength; ++i) {
        if (record_byte(misc, static_cast<int16_t>(r.sigOffset + i)) != r.sigBytes[i]) {
            return false;
        }
    }
    return true;
}

StreamByte role_of(const MiscData& misc, int16_t tableOffset) {
    int32_t at = data_position(tableOffset);
    if (at < 0) {
        return {kUnknownByte, 0, 0};
    }
    return stream_byte(misc.bytes, misc.length, static_cast<uint16_t>(at));
}

// The money byte must stand for the money's top byte and nothing past the money; the date byte
// must be a plain byte of the founding year or the days elapsed. Anything else would write into
// the stream's coding or into another figure.
bool record_fits_stream(const MiscData& misc, const OffsetRecord& r) {
    StreamByte money = role_of(misc, r.moneyOffset);
    bool moneyFits = money.first == kMoneyFirst &&
                     (money.kind == kLiteralByte ||
                      (money.kind == kRunValueByte && money.first + money.count <= kMoneyEnd));
    StreamByte date = role_of(misc, r.dateOffset);
    bool dateFits = date.kind == kLiteralByte && date.first >= kDateFirst && date.first < kDateEnd;
    return moneyFits && dateFits;
}

bool record_accepted(const MiscData& misc, const OffsetRecord& r, int strictFlag) {
    if (!signature_matches(misc, r)) {
        return false;
    }
    if (strictFlag && record_byte(misc, r.moneyOffset) != 0) {
        return false;
    }
    return record_fits_stream(misc, r);
}

} // namespace

SearchResult find_record(int file, const OffsetTable& table, int strictFlag) {
    SearchResult none = {-1, 0, 0};
    CityWindow window;
    if (!read_city_window(file, kTableReach, window)) {
        return none;
    }
    MiscData misc = misc_data(window);
    for (int i = 0; i <= table.lastIndex; ++i) {
        const OffsetRecord& r = table.records[i];
        if (record_accepted(misc, r, strictFlag)) {
            // Accepted, so both bytes lie in MISC's data.
            return {static_cast<int16_t>(i),
                    window.miscData + static_cast<uint32_t>(data_position(r.dateOffset)),
                    window.miscData + static_cast<uint32_t>(data_position(r.moneyOffset))};
        }
    }
    return none;
}
