#include "patcher/city_window.h"
#include "platform/platform.h"

namespace {

enum { kFormHeader = 12, kChunkHeader = 8 };

// The byte at the file offset, or -1 when the window does not hold it.
int window_byte(const CityWindow& w, uint32_t offset) {
    if (offset < w.start || offset - w.start >= w.length) {
        return -1;
    }
    return w.bytes[offset - w.start];
}

// A big-endian 32-bit word; false when the window does not hold all four bytes.
bool word_at(const CityWindow& w, uint32_t offset, uint32_t& value) {
    value = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        int byte = window_byte(w, offset + i);
        if (byte < 0) {
            return false;
        }
        value = (value << 8) | static_cast<uint32_t>(byte);
    }
    return true;
}

// A chunk's tag, as the big-endian word its four letters make.
constexpr uint32_t tag(const char (&letters)[5]) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<uint8_t>(letters[i]);
    }
    return value;
}

bool tag_is(const CityWindow& w, uint32_t offset, uint32_t expected) {
    uint32_t value = 0;
    return word_at(w, offset, value) && value == expected;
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
    if (!fill(file, 0, w) || !tag_is(w, 0, tag("FORM")) || !tag_is(w, 8, tag("SCDH"))) {
        return false;
    }
    uint32_t misc = kFormHeader;
    if (tag_is(w, misc, tag("CNAM"))) {
        uint32_t nameLength = 0;
        if (!word_at(w, misc + 4, nameLength) || nameLength > kMaxNameChunk) {
            return false;
        }
        misc += kChunkHeader + nameLength;
    }
    // A long city name pushes MISC out of the first window; one more read brings it in.
    bool wholeFileRead = w.length < kWindowRoom;
    if (!wholeFileRead && misc + kChunkHeader + reach > w.start + w.length &&
        !fill(file, misc, w)) {
        return false;
    }
    if (!tag_is(w, misc, tag("MISC")) || !word_at(w, misc + 4, w.miscLength)) {
        return false;
    }
    w.miscData = misc + kChunkHeader;
    return true;
}

MiscData misc_data(const CityWindow& w) {
    uint32_t data = w.miscData;
    uint32_t held = w.start + w.length > data ? w.start + w.length - data : 0;
    uint16_t length = static_cast<uint16_t>(held < w.miscLength ? held : w.miscLength);
    return {length > 0 ? w.bytes + (data - w.start) : w.bytes, length};
}
