// Header figures of sample cities, as integers 0 to 8 of MISC: 3 is the year founded, 4 the
// days elapsed, 5 the money. Each was chosen so that one record of the table fits it.
#pragma once

#include "support/city_builder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using Figures = std::vector<std::int32_t>;

inline const Figures kRecord0 = {64245, 219, 4, 1902, 64788, 58110, 0, 0, 56596};
inline const Figures kRecord1 = {146, 32724, 4, 1900, 12854473, 34908, 0, 0, 8917688};
inline const Figures kRecord2 = {62011, 10102696, 335367150, 2000, 413203430, 1681245, 0, 0, 0};
inline const Figures kRecord3 = {3533, 358724982, 1875486484, 2050, 1716252141, 5750395, 0, 0, 6};
inline const Figures kRecord5 = {12048, 10429927, 0, 2000, 2933, 8511, 0, 670073120, 34197};
inline const Figures kRecord6 = {0, 59434, 2467572, 1900, 11097604, 100000, 0, 18683, 0};
inline const Figures kRecord7 = {4, 0, 47651, 2000, 8936751, 20000, 0, 28374, 0};
inline const Figures kRecord8 = {1888668915, 2, 0, 1900, 3, 50000, 2822548, 4, 0};
inline const Figures kRecord9 = {5738898, 0, 2, 2050, 3967448, 50000, 0, 0, 0};
// A new city, rotated: the signature of records 0 and 4, but byte 44 is a count byte, so only
// record 4 (money at 43) fits, with or without the money check.
inline const Figures kRotated = {1, 256,        0x12345678, 1900,      1,
                                 0, 0x11111111, 0x22222222, 0x33333333};
inline const Figures kRichFigures = {1219132519, 12386751, 1861394405, 2000, 7806655,
                                     1069074105, 0,        0,          0};
inline const Figures kInDebt = {26591, 122, 4, 2000, 1062433667, -150817, 0, 0, 0};
// Exactly $0: one run of zeros covers the money and the integers after it.
inline const Figures kBroke = {64245, 219, 4, 1902, 64788, 0, 0, 0, 0};

// Cities as the game saves them, integer 0 being 0x122 and integer 1 being 1, whose opening
// integers compress so that no record fits: the stream itself shows where their two bytes are.
// The first three are the layouts of three real cities (rotation, year founded, days, money).
inline const Figures kStream2050 = {0x122, 1, 0, 2050, 11, 901983, 0, 0, 0};
inline const Figures kStream1900 = {0x122, 1, 0, 1900, 40971, 2208137, 0, 0, 0};
inline const Figures kStreamRotated = {0x122, 1, 2, 1950, 6, 85000, 0, 0, 0};
// Over $16 million in the first layout; and, after 70,000 days, $50,015 whose two zero bytes
// are one run.
inline const Figures kStreamRich = {0x122, 1, 0, 2050, 11, 34456415, 0, 0, 0};
inline const Figures kStreamMoneyRun = {0x122, 1, 0, 1900, 70000, 50015, 0, 0, 0};
// Like the first, but no city's: integer 0 is 0x123; the days end in a zero byte, so one run
// stands for it and the money's top byte; exactly $0, whose run goes on past the money.
inline const Figures kStreamOtherOpening = {0x123, 1, 0, 2050, 11, 901983, 0, 0, 0};
inline const Figures kStreamRunFromDays = {0x122, 1, 0, 2050, 256, 901983, 0, 0, 0};
inline const Figures kStreamBroke = {0x122, 1, 0, 2050, 11, 0, 0, 0, 0};

// Where a city of kStream2050 with a 32-byte name gets its two bytes: the year's third byte
// and the money's top byte.
inline constexpr std::size_t kStream2050Date = 72;
inline constexpr std::size_t kStream2050Money = 78;

// Where a city of kRecord0 with a 32-byte name (Layout::NameFirst, as city_file makes it by
// default) gets its two bytes: record 0's date byte and the money's top byte, moved 40 on.
inline constexpr std::size_t kRecord0Date = 76;
inline constexpr std::size_t kRecord0Money = 84;

// Such a city as a patch of both bytes leaves it.
inline Bytes patched_record0(Bytes city) {
    city.at(kRecord0Date) = 0x0F;
    city.at(kRecord0Money) = 0x7F;
    return city;
}
