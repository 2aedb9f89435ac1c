// The search and the patch, on real files built like the game's saves.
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
    int shift;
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
        EXPECT_TRUE(patch_file(file, table.records[found.index], found.shift, dateFlag, moneyFlag,
                               0x0F, 0x7F));
    }
    EXPECT_TRUE(platform::file_close(file));
    return {found.index, found.shift, read_file(path)};
}

struct SearchCase {
    const char* what;
    const Figures* figures;
    int strictFlag;
    int record; // -1: none fits
};

const SearchCase kSearchCases[] = {
    {"record 0", &kRecord0, 1, 0},
    {"record 1", &kRecord1, 1, 1},
    {"record 2", &kRecord2, 1, 2},
    {"record 3", &kRecord3, 1, 3},
    {"record 4 after record 0 is refused by the money check", &kRotated, 1, 4},
    {"record 4 after record 0 is refused for a count byte", &kRotated, 0, 4},
    {"record 5", &kRecord5, 1, 5},
    {"record 6", &kRecord6, 1, 6},
    {"record 7", &kRecord7, 1, 7},
    {"record 8", &kRecord8, 1, 8},
    {"record 9", &kRecord9, 1, 9},
    {"record 0 without the money check", &kRecord0, 0, 0},
    {"over $16 million refused", &kRichFigures, 1, -1},
    {"over $16 million taken with -s", &kRichFigures, 0, 2},
    {"debt refused", &kInDebt, 1, -1},
    {"debt taken with -s", &kInDebt, 0, 2},
    {"$0 in a run that spills over", &kBroke, 1, -1},
    {"$0 in a run that spills over, -s", &kBroke, 0, -1},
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
    EXPECT_EQ(out.shift, shift_of(layout));
    const OffsetRecord& r = built_in_table().records[c.record];
    Bytes expected = city;
    expected[out.shift + r.dateOffset] = 0x0F;
    expected[out.shift + r.moneyOffset] = 0x7F;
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

TEST(Search, FlagsChooseWhichBytesAreWritten) {
    Bytes city = city_file(Layout::NameFirst, kRecord0);
    const OffsetRecord& r = built_in_table().records[0];
    struct {
        int date, money;
    } flagCases[] = {{0, 0}, {1, 0}, {0, 1}};
    for (auto f : flagCases) {
        Outcome out = search_and_patch(city, 1, f.date, f.money);
        ASSERT_EQ(out.record, 0);
        Bytes expected = city;
        if (f.date) {
            expected[40 + r.dateOffset] = 0x0F;
        }
        if (f.money) {
            expected[40 + r.moneyOffset] = 0x7F;
        }
        EXPECT_EQ(out.after, expected) << "date " << f.date << " money " << f.money;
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

// A long city name puts MISC far from the start; it is still found.
TEST(Search, FindsMiscBehindTheLongestName) {
    Bytes city = city_file(Layout::NameFirst, kRecord6, "Testville", 1000);
    Outcome out = search_and_patch(city, 1);
    EXPECT_EQ(out.record, 6);
    EXPECT_EQ(out.shift, 1008);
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

// A record is accepted only when the file holds every byte it names.
TEST(Search, ShortFilesAreNeverWrittenPastTheirEnd) {
    for (Layout layout : {Layout::MiscFirst, Layout::NameFirst}) {
        Bytes city = city_file(layout, kRecord0);
        std::size_t needed = shift_of(layout) + 44 + 1; // up to and including the money byte
        for (std::size_t size = 0; size <= needed; ++size) {
            Bytes shortCity(city.begin(), city.begin() + size);
            Outcome out = search_and_patch(shortCity, 1);
            EXPECT_EQ(out.record, size == needed ? 0 : -1) << "size " << size;
            EXPECT_EQ(out.after.size(), size);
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

TEST(Patch, ReportsAFailedWrite) {
    TempDir dir;
    std::string path = dir.path("city.sc2");
    Bytes city = city_file(Layout::MiscFirst, kRecord0);
    write_file(path, city);
    int readOnly = open(path.c_str(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    OffsetTable table = built_in_table();
    EXPECT_FALSE(patch_file(readOnly, table.records[0], 0, 1, 1, 0x0F, 0x7F));
    EXPECT_FALSE(patch_file(readOnly, table.records[0], 0, 0, 1, 0x0F, 0x7F));
    EXPECT_TRUE(patch_file(readOnly, table.records[0], 0, 0, 0, 0x0F, 0x7F));
    close(readOnly);
    EXPECT_EQ(read_file(path), city);
}

} // namespace
