#include "patcher/misc_stream.h"

void map_stream(const uint8_t* stream, uint16_t length, StreamMap& map) {
    for (uint16_t& at : map.at) {
        at = 0;
    }
    uint16_t at = 0;
    int decoded = 0;
    while (at < length && decoded < kMapped) {
        uint8_t count = stream[at++];
        if (count == 0 || count == 128) {
            return;
        }
        bool literal = count < 128;
        for (int copies = literal ? count : count - 127; copies > 0 && decoded < kMapped;
             --copies) {
            if (at >= length) {
                return;
            }
            map.at[decoded++] = at;
            at = static_cast<uint16_t>(at + literal);
        }
        at = static_cast<uint16_t>(at + !literal);
    }
}

bool stands_from(const StreamMap& map, uint16_t position, int first, int end) {
    // A run is contiguous: holding neither the byte before first nor the one at end, it holds
    // nothing outside them.
    return position != 0 && map.at[first] == position && map.at[first - 1] != position &&
           map.at[end] != position;
}
