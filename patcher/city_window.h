// The few bytes of a city file that the search looks at, read in one go: the IFF header, the
// chunk that may stand before MISC, and the opening of MISC's compressed data.
#pragma once

#include "patcher/patcher.h"

#include <stdint.h>

enum {
    kWindowRoom = 128,
    kMaxNameChunk = 1000,
};

struct CityWindow {
    uint32_t start;  // file offset of bytes[0]
    uint16_t length; // bytes delivered
    uint8_t bytes[kWindowRoom];
    int32_t shift;       // file offset of MISC's data, less kTableMiscData
    uint32_t miscLength; // length of MISC's data, as its chunk header gives it
};

// Reads the window. False unless the file is a FORM/SCDH container whose first chunk is MISC,
// or whose first chunk is a CNAM of at most kMaxNameChunk bytes followed by MISC. reach says
// how many bytes of MISC's data the caller wants to see.
bool read_city_window(int file, uint16_t reach, CityWindow& window);

// MISC's data as far as the window holds it.
struct MiscData {
    const uint8_t* bytes;
    uint16_t length;
};

MiscData misc_data(const CityWindow& window);
