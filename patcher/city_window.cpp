#include "patcher/city_window.h"
#include "platform/platform.h"

namespace {

enum { kFormHeader = 12, kChunkHeader = 8 };

// An IFF chunk header at the file offset: its four letters, then its big-endian length. False
// unless the window holds all eight bytes and the letters are these.
bool chunk_at(const CityWindow& w, uint32_t offset, const char* letters, uint32_t& length) {
    length = 0;
    for (uint16_t i = 0; i < kChunkHeader; ++i) {
        uint32_t at = offset + i - w.start;
        if (offset + i < w.start || at >= w.length) {
            return false;
        }
        uint8_t byte = w.bytes[at];
        if (i < 4 && byte != static_cast<uint8_t>(letters[i])) {
            return false;
        }
        length = (length << 8) | byte;
    }
    return true;
}

bool fill(int file, uint32_t start, CityWindow& w) {
    int32_t got = platform::file_read_at(file, start, w.bytes, kWindowRoom);
    w.start = start;
    w.length = got > 0 ? static_cast<uint16_t>(got) : 0;
    return got >= 0;
}

} // namespace

bool read_city_window(int file, uint16_t reach, CityWindow& w) {
    w.miscData = 0;
    w.miscLength = 0;
    uint32_t length = 0;
    // The FORM header's own length is of no use here; SCDH's "length" is the next chunk's tag.
    if (!fill(file, 0, w) || !chunk_at(w, 0, "FORM", length) || !chunk_at(w, 8, "SCDH", length)) {
        return false;
    }
    uint32_t misc = kFormHeader;
    if (chunk_at(w, misc, "CNAM", length)) {
        if (length > kMaxNameChunk) {
            return false;
        }
        misc += kChunkHeader + length;
    }
    // A long city name pushes MISC out of the first window; one more read brings it in.
    bool wholeFileRead = w.length < kWindowRoom;
    if (!wholeFileRead && misc + kChunkHeader + reach > w.start + w.length &&
        !fill(file, misc, w)) {
        return false;
    }
    if (!chunk_at(w, misc, "MISC", w.miscLength)) {
        return false;
    }
    w.miscData = misc + kChunkHeader;
    return true;
}

MiscData misc_data(const CityWindow& w) {
    // The window held MISC's whole header, so its data begins within the window or just past it.
    uint16_t first = static_cast<uint16_t>(w.miscData - w.start);
    uint16_t held = static_cast<uint16_t>(w.length - first);
    return {w.bytes + first, held < w.miscLength ? held : static_cast<uint16_t>(w.miscLength)};
}
