// The search and the patch, on real files built like the game's saves.
#include "patcher/misc_stream.h"
#include "patcher/patcher.h"
#include "platform/platform.h"
#include "support/city_builder.h"
#include "support/sample_figures.h"
#include "support/temp_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

Bytes decode(const Bytes& stream) {
    Bytes out;
    for (std::size_t at = 0; at < stream.size();) {
        std::uint8_t count = stream[at];
        if (count < 128) {
            out.insert(out.end(), stream.begin() + at + 1, stream.begin() + at + 1 + count);
            at += 1 + count;
        } else {
            out.insert(out.end(), count - 127, stream[at + 1]);
            at += 2;
        }
    }
    return out;
}

// The MISC figures of a file built by city_file, decoded.
Figures figures_of(const Bytes& file, Layout layout) {
    std::size_t data = 20 + shift_of(layout);
    std::size_t length = (std::size_t{file[data - 4]} << 24) | (file[data - 3] << 16) |
                         (file[data - 2] << 8) | file[data - 1];
    Bytes decoded = decode(Bytes(file.begin() + data, file.begin() + data + length));
    Figures figures;
    for (std::size_t i = 0; i + 4 <= decoded.size(); i += 4) {
        figures.push_back(static_cast<std::int32_t>((std::uint32_t{decoded[i]} << 24) |
                                                    (decoded[i + 1] << 16) | (decoded[i + 2] << 8) |
                                                    decoded[i + 3]));
    }
    return figures;
}

struct Outcome {
    int record;
    std::uint32_t datePosition;
    std::uint32_t moneyPosition;
    Bytes after;
};

OffsetTable built_in_table() {
    OffsetTable table;
    fill_offset_table(table);
    return table;
}

// Searches the file with the given table and, when a record fits, patches it.
Outcome search_and_patch(const Bytes& city, int strictFlag, int dateFlag = 1, int moneyFlag = 1,
                         const OffsetTable& table = built_in_table()) {
    TempDir dir;
    std::string path = dir.path("city.sc2");
    write_file(path, city);
    int file = platform::file_open(path.c_str());
    EXPECT_GE(file, 0);
    SearchResult found = find_record(file, table, strictFlag);
    if (found.index >= 0) {
        EXPECT_TRUE(patch_file(file, found, dateFlag, moneyFlag, 0x0F, 0x7F));
    }
    EXPECT_TRUE(platform::file_close(file));
    return {found.index, found.datePosition, found.moneyPosition, read_file(path)};
}

// The ten known arrangements, written out here on their own: a slip in any number of the
// program's table shows up as a difference.
TEST(OffsetTable, HoldsTheTenKnownArrangementsInOrder) {
    struct Row {
        int sigLength, sigOffset;
        std::vector<int> sigBytes;
        int moneyOffset, dateOffset;
    };
    const Row rows[] = {
        {3, 33, {0x81, 0x00, 0x02}, 44, 36}, {3, 33, {0x81, 0x00, 0x06}, 43, 36},
        {3, 33, {0x81, 0x00, 0x0A}, 42, 36}, {3, 33, {0x81, 0x00, 0x04}, 43, 36},
        {3, 33, {0x81, 0x00, 0x02}, 43, 36}, {2, 34, {0x81, 0x00}, 40, 32},
        {2, 33, {0x6C, 0x00}, 38, 32},       {2, 33, {0xD0, 0x00}, 39, 36},
        {2, 34, {0x82, 0x00}, 39, 32},       {2, 33, {0x02, 0x00}, 39, 32},
    };
    OffsetTable table = built_in_table();
    EXPECT_EQ(table.lastIndex, 9);
    for (int i = 0; i < 10; ++i) {
        const OffsetRecord& r = table.records[i];
        std::vector<int> sig(r.sigBytes, r.sigBytes + std::max<int>(r.sigLength, 0));
        EXPECT_EQ(r.sigLength, rows[i].sigLength) << "record " << i;
        EXPECT_EQ(r.sigOffset, rows[i].sigOffset) << "record " << i;
        EXPECT_EQ(sig, rows[i].sigBytes) << "record " << i;
        EXPECT_EQ(r.moneyOffset, rows[i].moneyOffset) << "record " << i;
        EXPECT_EQ(r.dateOffset, rows[i].dateOffset) << "record " << i;
    }
}

// Where the date byte and the money byte lie in a file of one layout.
struct Place {
    std::uint32_t date;
    std::uint32_t money;
};

struct SearchCase {
    const char* what;
    const Figures* figures;
    int strictFlag;
    int record; // -1: none fits
    // Written out as numbers, apart from the table: MISC first, then after a 32-byte name,
    // which puts every byte 40 further on.
    Place miscFirst;
    Place nameFirst;
};

const SearchCase kSearchCases[] = {
    {"record 0", &kRecord0, 1, 0, {36, 44}, {76, 84}},
    {"record 1", &kRecord1, 1, 1, {36, 43}, {76, 83}},
    {"record 2", &kRecord2, 1, 2, {36, 42}, {76, 82}},
    {"record 3", &kRecord3, 1, 3, {36, 43}, {76, 83}},
    {"record 4 after record 0 is refused by the money check", &kRotated, 1, 4, {36, 43}, {76, 83}},
    {"record 4 after record 0 is refused for a count byte", &kRotated, 0, 4, {36, 43}, {76, 83}},
    {"record 5", &kRecord5, 1, 5, {32, 40}, {72, 80}},
    {"record 6", &kRecord6, 1, 6, {32, 38}, {72, 78}},
    {"record 7", &kRecord7, 1, 7, {36, 39}, {76, 79}},
    {"record 8", &kRecord8, 1, 8, {32, 39}, {72, 79}},
    {"record 9", &kRecord9, 1, 9, {32, 39}, {72, 79}},
    {"record 0 without the money check", &kRecord0, 0, 0, {36, 44}, {76, 84}},
    {"over $16 million refused", &kRichFigures, 1, -1, {}, {}},
    {"over $16 million taken with -s", &kRichFigures, 0, 2, {36, 42}, {76, 82}},
    {"debt refused", &kInDebt, 1, -1, {}, {}},
    {"debt taken with -s", &kInDebt, 0, 2, {36, 42}, {76, 82}},
    {"$0 in a run that spills over", &kBroke, 1, -1, {}, {}},
    {"$0 in a run that spills over, -s", &kBroke, 0, -1, {}, {}},
    // No record fits these: the stream shows the year's third byte and the money's top byte.
    {"stream, 2050", &kStream2050, 1, kFoundInStream, {32, 38}, {72, 78}},
    {"stream, 2050", &kStream2050, 0, kFoundInStream, {32, 38}, {72, 78}},
    {"stream, 1900", &kStream1900, 1, kFoundInStream, {32, 39}, {72, 79}},
    {"stream, 1900", &kStream1900, 0, kFoundInStream, {32, 39}, {72, 79}},
    {"stream, rotated", &kStreamRotated, 1, kFoundInStream, {36, 42}, {76, 82}},
    {"stream, rotated", &kStreamRotated, 0, kFoundInStream, {36, 42}, {76, 82}},
    {"stream, over $16 million refused", &kStreamRich, 1, -1, {}, {}},
    {"stream, over $16 million", &kStreamRich, 0, kFoundInStream, {32, 38}, {72, 78}},
    {"stream, the money a run", &kStreamMoneyRun, 1, kFoundInStream, {32, 39}, {72, 79}},
    {"stream that does not open with 0x122", &kStreamOtherOpening, 0, -1, {}, {}},
    {"stream, the money's run begun in the days", &kStreamRunFromDays, 0, -1, {}, {}},
    {"stream, $0 in a run that spills over", &kStreamBroke, 0, -1, {}, {}},
};

void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.what << (c.strictFlag ? "" : " (-s)");
}

class Search : public testing::TestWithParam<std::tuple<SearchCase, Layout>> {};

// In both layouts the right record is found, and patching it changes only the date figures and
// the money's top byte; every other figure and byte, and the length, stay.
TEST_P(Search, FindsTheFittingRecordAndPatchesOnlyItsTwoBytes) {
    auto [c, layout] = GetParam();
    Bytes city = city_file(layout, *c.figures);
    Outcome out = search_and_patch(city, c.strictFlag);
    ASSERT_EQ(out.record, c.record) << c.what;
    ASSERT_EQ(out.after.size(), city.size());
    if (c.record < 0) {
        EXPECT_EQ(out.after, city);
        return;
    }
    Place place = layout == Layout::MiscFirst ? c.miscFirst : c.nameFirst;
    EXPECT_EQ(out.datePosition, place.date);
    EXPECT_EQ(out.moneyPosition, place.money);
    Bytes expected = city;
    expected.at(place.date) = 0x0F;
    expected.at(place.money) = 0x7F;
    EXPECT_EQ(out.after, expected);

    Figures before = figures_of(city, layout);
    Figures after = figures_of(out.after, layout);
    ASSERT_EQ(after.size(), before.size());
    // The money's top byte becomes 0x7F; a lower byte changes only where one run of the
    // stream stood for it and the top byte together.
    auto moneyByte = [](std::int32_t money, int k) {
        return static_cast<std::uint8_t>(static_cast<std::uint32_t>(money) >> (24 - 8 * k));
    };
    EXPECT_EQ(moneyByte(after[5], 0), 0x7F);
    for (int k = 1; k < 4; ++k) {
        if (moneyByte(after[5], k) != moneyByte(before[5], k)) {
            EXPECT_EQ(moneyByte(after[5], k), 0x7F);
            EXPECT_EQ(moneyByte(before[5], k), moneyByte(before[5], 0));
        }
    }
    EXPECT_TRUE(after[3] != before[3] || after[4] != before[4]);
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (i < 3 || i > 5) {
            EXPECT_EQ(after[i], before[i]) << "figure " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, Search,
                         testing::Combine(testing::ValuesIn(kSearchCases),
                                          testing::Values(Layout::MiscFirst, Layout::NameFirst)));

// Found by a record or by the stream, the flags choose the bytes alike.
TEST(Search, FlagsChooseWhichBytesAreWritten) {
    struct {
        const Figures* figures;
        int record;
        std::size_t date, money;
    } cities[] = {{&kRecord0, 0, kRecord0Date, kRecord0Money},
                  {&kStream2050, kFoundInStream, kStream2050Date, kStream2050Money}};
    struct {
        int date, money;
    } flagCases[] = {{0, 0}, {1, 0}, {0, 1}};
    for (auto c : cities) {
        Bytes city = city_file(Layout::NameFirst, *c.figures);
        for (auto f : flagCases) {
            Outcome out = search_and_patch(city, 1, f.date, f.money);
            ASSERT_EQ(out.record, c.record);
            Bytes expected = city;
            if (f.date) {
                expected[c.date] = 0x0F;
            }
            if (f.money) {
                expected[c.money] = 0x7F;
            }
            EXPECT_EQ(out.after, expected)
                << "record " << c.record << " date " << f.date << " money " << f.money;
        }
    }
}

// Only a FORM/SCDH container with MISC first, or second after a short CNAM, is a city.
TEST(Search, RefusesFilesThatAreNotCitiesOfAKnownLayout) {
    Bytes misc = city_file(Layout::MiscFirst, kRecord0);
    Bytes notForm = misc;
    notForm[0] = 'X';
    Bytes notScdh = misc;
    notScdh[11] = 'X';
    Bytes otherChunk = misc;
    otherChunk[12] = 'A';
    Bytes longName = city_file(Layout::NameFirst, kRecord0, "Testville", 1001);
    for (const Bytes* city : {&notForm, &notScdh, &otherChunk, &longName}) {
        Outcome out = search_and_patch(*city, 0);
        EXPECT_EQ(out.record, -1);
        EXPECT_EQ(out.after, *city);
    }
}

// A long city name puts MISC far from the start; it is still found. Behind an 80-byte name,
// MISC's header ends within the first read of 128 bytes, but record 0's money byte lies past it.
TEST(Search, FindsMiscBehindALongName) {
    struct {
        std::size_t nameRoom;
        const Figures* figures;
        int record;
        std::uint32_t date, money;
    } cases[] = {
        // MISC's data at 12 + 8 + 80 + 8 = 108: record 0's bytes at 36 and 44 of the table.
        {80, &kRecord0, 0, 124, 132},
        // MISC's data at 12 + 8 + 1000 + 8 = 1028: record 6's bytes at 32 and 38 of the table.
        {1000, &kRecord6, 6, 1040, 1046},
    };
    for (const auto& c : cases) {
        Bytes city = city_file(Layout::NameFirst, *c.figures, "Testville", c.nameRoom);
        Outcome out = search_and_patch(city, 1);
        EXPECT_EQ(out.record, c.record) << "a name of " << c.nameRoom;
        EXPECT_EQ(out.datePosition, c.date) << "a name of " << c.nameRoom;
        EXPECT_EQ(out.moneyPosition, c.money) << "a name of " << c.nameRoom;
    }
}

// "Pleasant Hill" puts 6C 00 at offsets 33 and 34, record 6's signature, inside the name. Only
// MISC's own bytes are matched, so the name is never written into.
TEST(Search, NeverMatchesInsideTheCityName) {
    Bytes city = city_file(Layout::NameFirst, kRichFigures, "Pleasant Hill");
    ASSERT_EQ(city[33], 0x6C);
    Outcome out = search_and_patch(city, 1);
    EXPECT_EQ(out.record, -1);
    EXPECT_EQ(out.after, city);
}

// A record is accepted only when the file holds every byte it names; the stream only when it
// holds the money whole (the money's top byte at 38, its last byte at 41).
TEST(Search, ShortFilesAreNeverWrittenPastTheirEnd) {
    struct {
        const Figures* figures;
        int record;
        std::size_t needed; // in the MISC-first layout
    } cities[] = {{&kRecord0, 0, 44 + 1}, {&kStream2050, kFoundInStream, 41 + 1}};
    for (auto c : cities) {
        for (Layout layout : {Layout::MiscFirst, Layout::NameFirst}) {
            Bytes city = city_file(layout, *c.figures);
            std::size_t needed = shift_of(layout) + c.needed;
            for (std::size_t size = 0; size <= needed; ++size) {
                Bytes shortCity(city.begin(), city.begin() + size);
                Outcome out = search_and_patch(shortCity, 1);
                EXPECT_EQ(out.record, size == needed ? c.record : -1) << "size " << size;
                EXPECT_EQ(out.after.size(), size);
            }
        }
    }
}

TEST(Search, TriesNoRecordPastTheLastIndex) {
    Bytes city = city_file(Layout::MiscFirst, kRecord9);
    OffsetTable table = built_in_table();
    table.lastIndex = 8;
    EXPECT_EQ(search_and_patch(city, 1, 1, 1, table).record, -1);
    table.lastIndex = -1;
    EXPECT_EQ(search_and_patch(city, 1, 1, 1, table).record, -1);
    table.lastIndex = 9;
    EXPECT_EQ(search_and_patch(city, 1, 1, 1, table).record, 9);
}

// Where each decoded byte of a small hand-made stream comes from: a stretch of three literals,
// a run of three copies, one more literal, then a count byte that cannot occur.
TEST(MiscStream, MapsEachDecodedByteToTheByteThatStandsForIt) {
    const std::uint8_t stream[] = {0x03, 'a', 'b', 'c', 0x82, 'x', 0x01, 'z', 0x00, 0x01, 'q'};
    auto mapped = [](const std::uint8_t* bytes, std::uint16_t length) {
        StreamMap map;
        map_stream(bytes, length, map);
        std::vector<int> at(map.at, map.at + kMapped);
        while (!at.empty() && at.back() == 0) {
            at.pop_back();
        }
        return at;
    };
    EXPECT_EQ(mapped(stream, sizeof stream), (std::vector<int>{1, 2, 3, 5, 5, 5, 7}));
    // Bytes past the end of what was read stand for nothing, whether literals or a run's value.
    EXPECT_EQ(mapped(stream, 3), (std::vector<int>{1, 2}));
    EXPECT_EQ(mapped(stream, 5), (std::vector<int>{1, 2, 3}));
    const std::uint8_t bad[] = {0x01, 'a', 0x80, 'b', 'c'};
    EXPECT_EQ(mapped(bad, sizeof bad), (std::vector<int>{1})) << "128 is no count";
    // A long run: only the first kMapped decoded bytes are followed.
    const std::uint8_t run[] = {0x01, 'a', 0xFF, 'b'};
    std::vector<int> expected(kMapped, 3);
    expected[0] = 1;
    EXPECT_EQ(mapped(run, sizeof run), expected);
}

// Figures whose bytes all differ: MISC's data is then one stretch of literals, its count byte at
// offset 20 and decoded byte N at offset 21 + N. Integers 3 and 4, the date, are decoded bytes
// 12 to 19; the money's top byte is decoded byte 20, at offset 41.
const Figures kAllLiterals = {0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10, 0x11121314,
                              0x15161718, 0x191A1B1C, 0x1D1E1F20, 0x21222324};
// The same, but the money's four bytes are one run: its count byte at offset 41 and the byte it
// repeats at 42. In the second the run goes on into the first byte of the next figure.
const Figures kMoneyRun = {0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10, 0x11121314,
                           0x7E7E7E7E, 0x15161718, 0x191A1B1C, 0x1D1E1F20};
const Figures kMoneyRunTooLong = {0x01020304, 0x05060708, 0x090A0B0C, 0x0D0E0F10, 0x11121314,
                                  0x7E7E7E7E, 0x7E161718, 0x191A1B1C, 0x1D1E1F20};

// Only a byte of the year founded or the days elapsed is a date byte, and only the money's top
// byte, or a run that stands for no more than the money, is a money byte; a record that names
// any other is refused.
TEST(Search, AcceptsOnlyADateByteAndTheMoneysTopByte) {
    struct Case {
        const Figures* figures;
        std::int16_t dateOffset;
        std::int16_t moneyOffset;
        bool accepted;
    };
    const Case cases[] = {
        {&kAllLiterals, 33, 41, true},
        {&kAllLiterals, 40, 41, true},  // the date's ends
        {&kAllLiterals, 32, 41, false}, // integer 2
        {&kAllLiterals, 41, 41, false}, // just past the date
        {&kAllLiterals, 41, 42, false},
        {&kAllLiterals, 42, 41, false}, // in the money
        {&kAllLiterals, 20, 41, false}, // the count byte
        {&kAllLiterals, 36, 40, false},
        {&kAllLiterals, 36, 42, false},     // the money's neighbours
        {&kMoneyRun, 33, 42, true},         // a run of the money
        {&kMoneyRun, 33, 41, false},        // the run's count byte
        {&kMoneyRunTooLong, 33, 42, false}, // a run one byte past the money
    };
    // The layouts described above: 36 literals; 20 literals, then a run of 4 or of 5.
    ASSERT_EQ(city_file(Layout::MiscFirst, kAllLiterals)[20], 36);
    for (auto [figures, count] : {std::pair{&kMoneyRun, 127 + 4}, {&kMoneyRunTooLong, 127 + 5}}) {
        Bytes city = city_file(Layout::MiscFirst, *figures);
        ASSERT_EQ(city[20], 20);
        ASSERT_EQ(city[41], count);
        ASSERT_EQ(city[42], 0x7E);
    }
    for (const Case& c : cases) {
        Bytes city = city_file(Layout::MiscFirst, *c.figures);
        OffsetTable table = built_in_table();
        table.lastIndex = 0;
        // No signature: only the bytes the record names decide.
        table.records[0] = {0, 0, {}, c.moneyOffset, c.dateOffset};
        Outcome out = search_and_patch(city, 0, 1, 1, table);
        EXPECT_EQ(out.record, c.accepted ? 0 : -1)
            << "date at " << c.dateOffset << ", money at " << c.moneyOffset << " in "
            << (c.figures == &kAllLiterals ? "literals"
                : c.figures == &kMoneyRun  ? "run"
                                           : "long run");
    }
}

TEST(Patch, ReportsAFailedWrite) {
    TempDir dir;
    std::string path = dir.path("city.sc2");
    Bytes city = city_file(Layout::MiscFirst, kRecord0);
    write_file(path, city);
    int readOnly = open(path.c_str(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    SearchResult found = {0, 36, 44};
    EXPECT_FALSE(patch_file(readOnly, found, 1, 1, 0x0F, 0x7F));
    EXPECT_FALSE(patch_file(readOnly, found, 0, 1, 0x0F, 0x7F));
    EXPECT_TRUE(patch_file(readOnly, found, 0, 0, 0x0F, 0x7F));
    close(readOnly);
    EXPECT_EQ(read_file(path), city);
}

} // namespace
