// Builds city files for the tests the way the game lays them out: an IFF FORM/SCDH container
// whose MISC chunk holds the city's figures, run-length coded.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

enum class Layout {
    MiscFirst, // MISC's data at offset 20, as in the earliest saves
    NameFirst, // a 32-byte CNAM chunk before MISC, as in the later editions
};

// How a test shows a layout: by its name.
void PrintTo(Layout layout, std::ostream* os);

// How far MISC's data lies behind offset 20 in each layout.
int shift_of(Layout layout);

// Two or more equal bytes become a run (count 129..255 and the byte); the rest are literal
// stretches (count 1..127 and the bytes).
Bytes compress(const Bytes& decoded);

// A city whose MISC chunk holds these big-endian integers; a short chunk of other data follows.
// In the name-first layout the CNAM chunk holds nameRoom bytes.
Bytes city_file(Layout layout, const std::vector<std::int32_t>& figures,
                const std::string& name = "Testville", std::size_t nameRoom = 32);
