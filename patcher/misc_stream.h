// MISC's data is run-length coded: a count byte 1..127 is followed by that many literal bytes,
// a count byte 129..255 by one byte that stands for (count - 127) copies of itself. Decoded, it
// is a row of big-endian 32-bit integers.
#pragma once

#include <stdint.h>

enum StreamByteKind : uint8_t { kUnknownByte, kCountByte, kLiteralByte, kRunValueByte };

struct StreamByte {
    StreamByteKind kind;
    uint16_t first; // the decoded position of the first byte this one stands for
    uint16_t count; // how many decoded bytes it stands for
};

// What the byte at position stands for, walking the stream from its start. kUnknownByte when
// the position lies past the bytes given or behind a count byte that cannot occur (0 or 128).
StreamByte stream_byte(const uint8_t* stream, uint16_t length, uint16_t position);

// Decoded byte ranges of the figures the patch may touch.
enum {
    kDateFirst = 12, // integers 3 and 4: the year founded, then the days elapsed
    kDateEnd = 20,
    kMoneyFirst = 20, // integer 5: the money, its top byte first
    kMoneyEnd = 24,
};
