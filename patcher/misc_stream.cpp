/*
 * Finds the role of one byte by hopping from count byte to count byte, adding up the decoded bytes
 * passed, until the group that holds the position is reached.
 */
#include "patcher/misc_stream.h"

StreamByte stream_byte(const uint8_t* stream, uint16_t length, uint16_t position) {
    StreamByte unknown = {kUnknownByte, 0, 0};
    if (position >= length) {
        return unknown;
    }
    uint16_t at = 0;
    uint16_t decoded = 0;
    // at never passes position, which is below length, so stream[at] stays inside the bytes given.
    while (at <= position) {
        uint8_t count = stream[at];
        if (count == 0 || count == 128) {
            return unknown;
        }
        if (at == position) {
            return {kCountByte, decoded, 0};
        }
        if (count < 128) {
            if (position <= at + count) {
                // With at 16 and decoded 12, position 18 is decoded byte 13.
                return {kLiteralByte, static_cast<uint16_t>(decoded + (position - at - 1)), 1};
            }
            at = static_cast<uint16_t>(at + 1 + count);
            decoded = static_cast<uint16_t>(decoded + count);
        } else {
            uint16_t copies = static_cast<uint16_t>(count - 127);
            if (position == at + 1) {
                return {kRunValueByte, decoded, copies};
            }
            at = static_cast<uint16_t>(at + 2);
            decoded = static_cast<uint16_t>(decoded + copies);
        }
    }
    return unknown;
}
