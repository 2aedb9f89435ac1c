// The few bytes of a city file that the search looks at: the IFF header, the chunk that may
// stand before MISC, and the opening of MISC's compressed data. One read brings them in, or two
// when a long city name pushes MISC past the first.
#pragma once

#include <stdint.h>

enum {
    // Room for the headers, a CNAM of the usual 32-byte name, and the opening of MISC's data
    // that the table looks at, so that one read serves nearly every city.
    kWindowRoom = 128,
    // The game's city names are a few dozen bytes. A longer CNAM is no city of a known layout,
    // and the bound keeps every file offset here far from overflowing.
    kMaxNameChunk = 1000,
};

struct CityWindow {
    uint32_t start;  // file offset of bytes[0]
    uint16_t length; // bytes delivered
    uint8_t bytes[kWindowRoom];
    uint32_t miscData;   // file offset of MISC's data
    uint32_t miscLength; // length of MISC's data, as its chunk header gives it
};

// Reads the window. False unless the file is a FORM/SCDH container whose first chunk is MISC,
// or whose first chunk is a CNAM of at most kMaxNameChunk bytes followed by MISC. reach says
// how many bytes of MISC's data the caller wants to see.
bool read_city_window(int file, uint16_t reach, CityWindow& window);

// MISC's data as far as the window holds it, once read_city_window has read it.
struct MiscData {
    const uint8_t* bytes;
    uint16_t length;
};

MiscData misc_data(const CityWindow& window);
