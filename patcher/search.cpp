#include "patcher/city_window.h"
#include "patcher/misc_stream.h"
#include "patcher/patcher.h"

namespace {

// How far into MISC's data the table's records look.
uint16_t table_reach(const OffsetTable& table) {
    int reach = 0;
    for (int i = 0; i <= table.lastIndex && i < kRecordCount; ++i) {
        const OffsetRecord& r = table.records[i];
        int ends[3] = {r.sigOffset + r.sigLength, r.moneyOffset + 1, r.dateOffset + 1};
        for (int end : ends) {
            reach = end - kTableMiscData > reach ? end - kTableMiscData : reach;
        }
    }
    return static_cast<uint16_t>(reach);
}

// The file byte at a table offset, or -1 where the file or MISC's data does not hold it.
int record_byte(const CityWindow& w, int16_t tableOffset) {
    uint16_t length = 0;
    misc_stream(w, length);
    if (tableOffset < kTableMiscData || tableOffset - kTableMiscData >= length) {
        return -1;
    }
    return window_byte(w, static_cast<uint32_t>(w.shift + tableOffset));
}

bool signature_matches(const CityWindow& w, const OffsetRecord& r) {
    for (int i = 0; i < r.sigLength; ++i) {
        if (record_byte(w, static_cast<int16_t>(r.sigOffset + i)) != r.sigBytes[i]) {
            return false;
        }
    }
    return true;
}

StreamByte role_of(const CityWindow& w, int16_t tableOffset) {
    uint16_t length = 0;
    const uint8_t* stream = misc_stream(w, length);
    if (tableOffset < kTableMiscData) {
        return {kUnknownByte, 0, 0};
    }
    return stream_byte(stream, length, static_cast<uint16_t>(tableOffset - kTableMiscData));
}

// The money byte must stand for the money's top byte and nothing past the money; the date byte
// must be a plain byte of the founding year or the days elapsed. Anything else would write into
// the stream's coding or into another figure.
bool record_fits_stream(const CityWindow& w, const OffsetRecord& r) {
    StreamByte money = role_of(w, r.moneyOffset);
    bool moneyFits = money.first == kMoneyFirst &&
                     (money.kind == kLiteralByte ||
                      (money.kind == kRunValueByte && money.first + money.count <= kMoneyEnd));
    StreamByte date = role_of(w, r.dateOffset);
    bool dateFits =
        date.kind == kLiteralByte && date.first >= kFoundedFirst && date.first < kDaysEnd;
    return moneyFits && dateFits;
}

bool record_accepted(const CityWindow& w, const OffsetRecord& r, int strictFlag) {
    if (!signature_matches(w, r)) {
        return false;
    }
    int money = record_byte(w, r.moneyOffset);
    if (money < 0 || (strictFlag && money != 0)) {
        return false;
    }
    return record_fits_stream(w, r);
}

} // namespace

SearchResult find_record(int file, const OffsetTable& table, int strictFlag) {
    SearchResult none = {-1, 0};
    CityWindow window;
    if (table.lastIndex < 0 || !read_city_window(file, table_reach(table), window)) {
        return none;
    }
    for (int16_t i = 0; i <= table.lastIndex && i < kRecordCount; ++i) {
        if (record_accepted(window, table.records[i], strictFlag)) {
            return {i, window.shift};
        }
    }
    return none;
}
