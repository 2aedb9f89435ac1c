/*
 * Builds a save in memory from the inside out, since each length field comes before the bytes it
 * counts. city_file turns the figures into big-endian bytes, compress codes them, and put_chunk
 * sets a tag and length before each chunk's data. The finished body then goes behind FORM and its
 * own size.
 */
#include "support/city_builder.h"

#include <algorithm>

namespace {

void put32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void put_chunk(Bytes& out, const char* tag, const Bytes& data) {
    out.insert(out.end(), tag, tag + 4);
    put32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

} // namespace

void PrintTo(Layout layout, std::ostream* os) {
    *os << (layout == Layout::NameFirst ? "name first" : "MISC first");
}

int shift_of(Layout layout) {
    // An 8-byte chunk header plus the default 32 bytes of name room; another nameRoom shifts MISC
    // by a different amount.
    return layout == Layout::NameFirst ? 40 : 0;
}

Bytes compress(const Bytes& decoded) {
    Bytes out;
    Bytes literal;
    // Pending literals must go out before a run to keep the order. 300 of them become stretches of
    // 127, 127 and 46.
    auto flush = [&] {
        for (std::size_t at = 0; at < literal.size(); at += 127) {
            std::size_t n = std::min<std::size_t>(127, literal.size() - at);
            out.push_back(static_cast<std::uint8_t>(n));
            out.insert(out.end(), literal.begin() + at, literal.begin() + at + n);
        }
        literal.clear();
    };
    for (std::size_t i = 0; i < decoded.size();) {
        std::size_t j = i;
        // The cap of 128 keeps the count byte within 255: five equal bytes give 132, and 130 give
        // a run of 128, then one of 2.
        while (j < decoded.size() && decoded[j] == decoded[i] && j - i < 128) {
            ++j;
        }
        if (j - i >= 2) {
            flush();
            out.push_back(static_cast<std::uint8_t>(127 + (j - i)));
            out.push_back(decoded[i]);
            i = j;
        } else {
            literal.push_back(decoded[i++]);
        }
    }
    flush();
    return out;
}

Bytes city_file(Layout layout, const std::vector<std::int32_t>& figures, const std::string& name,
                std::size_t nameRoom) {
    Bytes decoded;
    for (std::int32_t figure : figures) {
        put32(decoded, static_cast<std::uint32_t>(figure));
    }
    Bytes body = {'S', 'C', 'D', 'H'};
    if (layout == Layout::NameFirst) {
        // The name as the game stores it: a length byte, the letters, then zeros.
        Bytes cityName(nameRoom, 0);
        // The name must fit in nameRoom - 1 bytes, as the length byte takes the first.
        cityName[0] = static_cast<std::uint8_t>(name.size());
        std::copy(name.begin(), name.end(), cityName.begin() + 1);
        put_chunk(body, "CNAM", cityName);
    }
    put_chunk(body, "MISC", compress(decoded));
    put_chunk(body, "ALTM", Bytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC});
    Bytes file = {'F', 'O', 'R', 'M'};
    put32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}
