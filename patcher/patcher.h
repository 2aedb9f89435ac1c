// What the program knows of a SimCity 2000 city file: the table of known arrangements of its
// opening bytes, the search for the arrangement that fits an open file, and the two-byte patch.
#pragma once

#include <stdint.h>

enum {
    kSigRoom = 4,
    kRecordCount = 10,
    // Where the table's offsets expect MISC's data: right after the FORM header.
    kTableMiscData = 20,
    // The search's answer when no record fit but MISC's own stream showed the two bytes.
    kFoundInStream = kRecordCount,
};

struct OffsetRecord {
    int16_t sigLength;
    int16_t sigOffset;
    uint8_t sigBytes[kSigRoom];
    int16_t moneyOffset;
    int16_t dateOffset;
};

struct OffsetTable {
    int16_t lastIndex; // the index of the last record, not the number of records
    OffsetRecord records[kRecordCount];
};

// How far into MISC's data the built-in records look: one past their furthest byte.
extern const uint16_t kTableReach;

// Fills a table with the built-in records.
void fill_offset_table(OffsetTable& table);
// Takes one block of memory for the table and fills it; nullptr when no memory can be had.
OffsetTable* build_offset_table();

// The record that fits a file, and where its two bytes lie in that file: the table's offsets
// moved to where this file's MISC data begins, or the bytes MISC's stream shows.
struct SearchResult {
    int16_t index; // the accepted record, kFoundInStream, or -1 when nothing fits
    uint32_t datePosition;
    uint32_t moneyPosition;
};

// Finds the first record that fits the open file, or failing that the two bytes from MISC's
// stream. With strictFlag on, a money byte that is not zero is refused. Reads the file; writes
// nothing.
SearchResult find_record(int file, const OffsetTable& table, int strictFlag);

// Writes dateByte at the found record's date byte (when dateFlag is on), then moneyByte at its
// money byte (when moneyFlag is on). False if a write failed; a failed date write stops it
// there.
bool patch_file(int file, const SearchResult& found, int dateFlag, int moneyFlag, uint8_t dateByte,
                uint8_t moneyByte);
