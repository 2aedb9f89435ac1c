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

// The money byte must stand for the money's top byte and nothing past the money; the date byte
// must be a plain byte of the founding year or the days elapsed. Anything else would write into
// the stream's coding or into another figure. With strictFlag on, the money's top byte must be
// zero. A position past the stream's bytes, or before them (wrapped round), stands for nothing.
bool places_fit(const MiscData& misc, const StreamMap& map, uint16_t dateAt, uint16_t moneyAt,
                int strictFlag) {
    for (int i = kDateFirst; i < kDateEnd; ++i) {
        if (stands_from(map, dateAt, i, i + 1)) {
            return stands_from(map, moneyAt, kMoneyFirst, kMoneyEnd) &&
                   (!strictFlag || misc.bytes[moneyAt] == 0);
        }
    }
    return false;
}

// Whether the data opens as every saved city's MISC does and decodes cleanly to the money's end;
// only then does the stream itself show where the two bytes are.
bool opens_as_a_city(const MiscData& misc, const StreamMap& map) {
    static const uint8_t kOpening[kOpeningLength] = {0x00, 0x00, 0x01, 0x22};
    for (int i = 0; i < kMoneyEnd; ++i) {
        if (map.at[i] == 0 || (i < kOpeningLength && misc.bytes[map.at[i]] != kOpening[i])) {
            return false;
        }
    }
    return true;
}

// Positions in MISC's data as file offsets.
SearchResult found(int16_t index, const CityWindow& window, uint16_t dateAt, uint16_t moneyAt) {
    return {index, static_cast<uint32_t>(window.miscData + dateAt),
            static_cast<uint32_t>(window.miscData + moneyAt)};
}

} // namespace

SearchResult find_record(int file, const OffsetTable& table, int strictFlag) {
    SearchResult none = {-1, 0, 0};
    CityWindow window;
    if (!read_city_window(file, kTableReach, window)) {
        return none;
    }
    MiscData misc = misc_data(window);
    StreamMap map;
    map_stream(misc.bytes, misc.length, map);
    for (int i = 0; i <= table.lastIndex; ++i) {
        const OffsetRecord& r = table.records[i];
        uint16_t dateAt = static_cast<uint16_t>(data_position(r.dateOffset));
        uint16_t moneyAt = static_cast<uint16_t>(data_position(r.moneyOffset));
        if (signature_matches(misc, r) && places_fit(misc, map, dateAt, moneyAt, strictFlag)) {
            // Accepted, so both bytes lie in MISC's data.
            return found(static_cast<int16_t>(i), window, dateAt, moneyAt);
        }
    }
    // Where no record fits: the year's third byte and the money's top byte, as the stream has them.
    uint16_t dateAt = map.at[kYearByte];
    uint16_t moneyAt = map.at[kMoneyFirst];
    if (opens_as_a_city(misc, map) && places_fit(misc, map, dateAt, moneyAt, strictFlag)) {
        return found(kFoundInStream, window, dateAt, moneyAt);
    }
    return none;
}
