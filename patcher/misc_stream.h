// MISC's data is run-length coded: a count byte 1..127 is followed by that many literal bytes,
// a count byte 129..255 by one byte that stands for (count - 127) copies of itself. Decoded, it
// is a row of big-endian 32-bit integers.
#pragma once

#include <stdint.h>

// Decoded byte ranges of the figures the patch may touch.
enum {
    kOpeningLength = 4, // integer 0: 0x00000122 in every saved city
    kDateFirst = 12,    // integers 3 and 4: the year founded, then the days elapsed
    kYearByte = 14,     // the year's third byte, which all but one of the table's records write
    kDateEnd = 20,
    kMoneyFirst = 20, // integer 5: the money, its top byte first
    kMoneyEnd = 24,
    kMapped = kMoneyEnd + 1, // the decoded bytes a StreamMap follows: up to one past the money
};

// Where each of the first decoded bytes comes from: the stream position of the literal that is
// that byte, or of the value byte of the run that holds it. 0, which is always a count byte's
// position, where the bytes given end first or a count byte that cannot occur (0 or 128) comes
// before it.
struct StreamMap {
    uint16_t at[kMapped];
};

void map_stream(const uint8_t* stream, uint16_t length, StreamMap& map);

// True when the byte at position stands for decoded byte first, and for none before it nor for
// decoded byte end or any after it.
bool stands_from(const StreamMap& map, uint16_t position, int first, int end);
