/*
 * Builds small font packs in memory, writes them out as a file and checks what the pack loader
 * makes of them, both intact and damaged at a chosen byte. WritePack turns nested fonts, sizes and
 * glyphs into bytes, PutU32 spoils single fields of the result, and the fixture's Load feeds them
 * to the pack object the test owns. Repeated loads in one test go to that same object, so they
 * also show what is left of an earlier pack. The slot tests need no file and check how character
 * codes map to glyph positions.
 */
#include "images/external_font_pack.h"

#include <gtest/gtest.h>

#include "text_fixture.h"

namespace {

using fontpack::SFont;
using fontpack::SGlyph;
using fontpack::SSize;
using textsurface::CExternalFontPack;

constexpr char kPack[] = "testFont.fnl";

class ExternalFontPackTest : public ::testing::Test {
protected:
    // Overwrites one file name on each call, so a test can load several variants in turn into the
    // same m_pack.
    bool Load(const std::vector<uint8_t>& bytes)
    {
        m_folder.Write(kPack, bytes);
        return m_pack.Load(kPack);
    }

    texttest::CGameFolder m_folder;
    CExternalFontPack m_pack;
};

// Stores the value low byte first: 0x00414E47 at 0 gives the bytes 47 4E 41 00. The vector is not
// grown, so at + 4 must not pass its end.
void PutU32(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

TEST(GlyphSlotTest, SlotTableAtEachRangesEnds)
{
    // Slots run on without gaps: 95 codes from 0x20, 63 from 0xA1, then 188 for each lead byte,
    // with trail bytes 0x40 to 0xFC except 0x7F. So 0x8240 is 158 + 188 = 346, and 0xE040 directly
    // follows 0x9FFC at 158 + 31 * 188 = 5986.
    const struct {
        uint32_t code;
        int32_t slot;
    } cases[] = {
        {0x20, 0},     {0x7E, 94},    {0xA1, 95},    {0xDF, 157},    {0x8140, 158},  {0x817E, 158 + 62},
        {0x8180, 221}, {0x81FC, 345}, {0x8240, 346}, {0x9FFC, 5985}, {0xE040, 5986}, {0xEFFC, 8993},
        {0x1F, -1},    {0x7F, -1},    {0x80, -1},    {0xA0, -1},     {0xE0, -1},     {0x817F, -1},
        {0x81FD, -1},  {0x813F, -1},  {0xA040, -1},  {0xF040, -1},   {0x8040, -1},   {0x10000 + 0x8140, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textsurface::GlyphSlot(c.code), c.slot) << std::hex << c.code;
    }
    EXPECT_EQ(textsurface::GlyphSlot(0xEFFC) + 1, textsurface::kGlyphSlotCount);
}

TEST(GlyphSlotTest, RecordWithFewerGlyphsEndsBeforeTheSlot)
{
    textsurface::CExternalFontBySize size;
    // 159 glyphs cover slots 0 to 158, so 0x8140 at slot 158 is the last one found and 0x8141
    // falls off the end.
    size.glyphs.resize(159);
    EXPECT_NE(textsurface::GlyphIndex(size, 0x8140), nullptr);
    EXPECT_EQ(textsurface::GlyphIndex(size, 0x8141), nullptr);
    EXPECT_EQ(textsurface::GlyphIndex(size, 0x80), nullptr);
}

TEST_F(ExternalFontPackTest, HeadIsChecked)
{
    std::vector<uint8_t> good =
        fontpack::WritePack({SFont{{SSize{48, {}, {texttest::SolidGlyph(0x41, 8, 48)}}}}});
    ASSERT_TRUE(Load(good));
    struct SDamage {
        const char* what;
        std::size_t at;
        uint32_t value;
    };
    // The info block follows the 16-byte head and needs at least the 4-byte font count, so 3 is
    // too small. The whole file's length reaches 16 bytes past the end, and 0xFFFFFFF0 plus 16
    // would wrap to 0 in 32 bits.
    const SDamage damages[] = {
        {"signature", 0, 0x00414E47},
        {"zero field is 1", 4, 1},
        {"info size 3", 12, 3},
        {"info size past the file", 12, static_cast<uint32_t>(good.size())},
        {"info size huge", 12, 0xFFFFFFF0u},
    };
    for (const SDamage& d : damages) {
        std::vector<uint8_t> bytes = good;
        PutU32(bytes, d.at, d.value);
        EXPECT_FALSE(Load(bytes)) << d.what;
        // The pack held size 48 from the good load, so 0 shows that a refused head also drops the
        // fonts loaded before.
        EXPECT_EQ(m_pack.GetNearestSize(0, 48), 0) << d.what;
    }
    EXPECT_FALSE(Load({'F', 'N', 'A', 0, 0, 0}));
    // The field at offset 8 is not read.
    std::vector<uint8_t> bytes = good;
    PutU32(bytes, 8, 0xDEADBEEF);
    EXPECT_TRUE(Load(bytes));
}

TEST_F(ExternalFontPackTest, MissingFileStaysClosedAndIsTriedAgain)
{
    EXPECT_FALSE(m_pack.Load(kPack));
    EXPECT_FALSE(m_pack.IsOpen());
    EXPECT_TRUE(Load(fontpack::WritePack({SFont{{SSize{48, {}, {}}}}})));
    EXPECT_TRUE(m_pack.IsOpen());
}

TEST_F(ExternalFontPackTest, NearestSizeTakesTheFirstLargeEnough)
{
    ASSERT_TRUE(Load(
        fontpack::WritePack({SFont{{SSize{32, {}, {}}, SSize{48, {}, {}}, SSize{64, {}, {}}}}, SFont{}})));
    // 40 passes over 32 and takes 48; 80 is above every size and falls back to 64. Font 1 has no
    // sizes, and fonts 2 and -1 do not exist.
    const struct {
        int32_t font;
        int32_t wanted;
        int32_t nearest;
    } cases[] = {{0, 40, 48}, {0, 64, 64}, {0, 80, 64}, {0, 1, 32}, {1, 40, 0}, {2, 40, 0}, {-1, 40, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(m_pack.GetNearestSize(c.font, c.wanted), c.nearest) << c.font << " " << c.wanted;
    }
}

TEST_F(ExternalFontPackTest, SizesBelowOneAreNeverChosen)
{
    // 0x80000000 is negative as a signed size. In font 1 both unusable sizes come first, so 16 has
    // to be found behind them.
    ASSERT_TRUE(Load(
        fontpack::WritePack({SFont{{SSize{0, {}, {texttest::SolidGlyph(0x41, 8, 4)}}}},
                             SFont{{SSize{0, {}, {}}, SSize{0x80000000u, {}, {}}, SSize{16, {}, {}}}}})));
    EXPECT_EQ(m_pack.GetNearestSize(0, 48), 0);
    EXPECT_EQ(m_pack.GetNearestSize(1, 8), 16);
    EXPECT_EQ(m_pack.GetNearestSize(1, 48), 16);
}

TEST_F(ExternalFontPackTest, GlyphsInflateBottomRowFirst)
{
    const SGlyph a = texttest::ArtGlyph(
        0x8140, {"#........", "##.......", ".........", ".........", ".........", ".........", ".........",
                 ".........", ".........", ".........", ".........", "#########"});
    ASSERT_TRUE(Load(fontpack::WritePack({SFont{{SSize{12, {}, {a}}}}})));
    int32_t width = 0;
    EXPECT_TRUE(m_pack.GetGlyphWidth(0, 12, 0x8140, width));
    EXPECT_EQ(width, 9);
    std::vector<uint8_t> bitmap;
    ASSERT_TRUE(m_pack.ReadGlyph(0, 12, 0x8140, width, bitmap));
    // Width 9 at size 12: 12 rows of 4 bytes, the bottom row first.
    ASSERT_EQ(bitmap.size(), 48u);
    // Nine set pixels fill one byte and the top bit of the next. Rows 10 and 11 from the bottom
    // are the second and first art rows, ## giving 0xC0 and # giving 0x80.
    EXPECT_EQ(bitmap[0], 0xFF);
    EXPECT_EQ(bitmap[1], 0x80);
    EXPECT_EQ(bitmap[10 * 4], 0xC0);
    EXPECT_EQ(bitmap[11 * 4], 0x80);
    // Wrong size, missing slot, code without a slot, unknown font.
    EXPECT_FALSE(m_pack.GetGlyphWidth(0, 16, 0x8140, width));
    EXPECT_FALSE(m_pack.GetGlyphWidth(0, 12, 0x8141, width));
    EXPECT_FALSE(m_pack.ReadGlyph(0, 12, 0x817F, width, bitmap));
    EXPECT_FALSE(m_pack.ReadGlyph(1, 12, 0x8140, width, bitmap));
}

TEST_F(ExternalFontPackTest, StreamsThatDoNotFitFailAndShortOnesArePadded)
{
    // A 9 by 12 bitmap takes 48 bytes: 49 is one too many, while 8 bytes give two full rows and
    // leave the other ten at zero.
    SGlyph tooLong = texttest::SolidGlyph(0x41, 9, 12);
    tooLong.rows.resize(49, 0xFF);
    SGlyph shortOne = texttest::SolidGlyph(0x42, 9, 12);
    shortOne.rows.resize(8);
    SGlyph garbage = texttest::SolidGlyph(0x43, 9, 12);
    garbage.stored = std::vector<uint8_t>{1, 2, 3, 4, 5};
    ASSERT_TRUE(Load(fontpack::WritePack({SFont{{SSize{12, {}, {tooLong, shortOne, garbage}}}}})));
    int32_t width = 0;
    std::vector<uint8_t> bitmap;
    EXPECT_FALSE(m_pack.ReadGlyph(0, 12, 0x41, width, bitmap));
    ASSERT_TRUE(m_pack.ReadGlyph(0, 12, 0x42, width, bitmap));
    ASSERT_EQ(bitmap.size(), 48u);
    EXPECT_EQ(bitmap[4], 0xFF);
    EXPECT_EQ(bitmap[8], 0x00);
    EXPECT_FALSE(m_pack.ReadGlyph(0, 12, 0x43, width, bitmap));
}

// Each bad glyph record fails alone; its neighbours still read.
TEST_F(ExternalFontPackTest, GlyphPastTheEndFailsAlone)
{
    // Offsets and stored sizes this near the top of the 32-bit range can wrap when added, so an
    // end computed in 32 bits could seem to lie inside the file.
    SGlyph pastEnd = texttest::SolidGlyph(0x41, 8, 8);
    pastEnd.offset = 0xFFFFFFF0u;
    SGlyph overlong = texttest::SolidGlyph(0x42, 8, 8);
    overlong.storedSize = 0xFFFFFFFFu;
    SGlyph empty = texttest::SolidGlyph(0x43, 8, 8);
    empty.storedSize = 0;
    SGlyph huge = texttest::SolidGlyph(0x44, 8, 8);
    huge.width = 0xFFFF;
    const SGlyph good = texttest::SolidGlyph(0x45, 8, 8);
    ASSERT_TRUE(Load(fontpack::WritePack({SFont{{SSize{8, {}, {pastEnd, overlong, empty, huge, good}}}}})));
    int32_t width = 0;
    std::vector<uint8_t> bitmap;
    for (uint32_t code : {0x41u, 0x42u, 0x43u}) {
        EXPECT_FALSE(m_pack.ReadGlyph(0, 8, code, width, bitmap)) << code;
    }
    // A wide record asks for far more than its stream gives: the rest reads as 0.
    EXPECT_TRUE(m_pack.ReadGlyph(0, 8, 0x44, width, bitmap));
    EXPECT_EQ(width, 0xFFFF);
    EXPECT_TRUE(m_pack.ReadGlyph(0, 8, 0x45, width, bitmap));
    EXPECT_EQ(width, 8);
    EXPECT_EQ(bitmap.size(), 32u);
}

TEST_F(ExternalFontPackTest, GlyphLargerThanTheBoundIsRefused)
{
    // A row of 65535 pixels takes 8192 bytes, and 65536 such rows come to 512 MiB. The record
    // holds one row only, so the refusal rests on the stated dimensions, not on the amount of
    // data.
    SGlyph tall = texttest::SolidGlyph(0x41, 0xFFFF, 1);
    ASSERT_TRUE(Load(fontpack::WritePack({SFont{{SSize{0x10000, {}, {tall}}}}})));
    int32_t width = 0;
    std::vector<uint8_t> bitmap;
    EXPECT_TRUE(m_pack.GetGlyphWidth(0, 0x10000, 0x41, width));
    EXPECT_FALSE(m_pack.ReadGlyph(0, 0x10000, 0x41, width, bitmap));
}

// The counts are bounded by what is left of the info block: a damaged count neither
// allocates for it nor loses what parsed before it.
TEST_F(ExternalFontPackTest, HalfParsedPackStaysOpen)
{
    const std::vector<uint8_t> good = fontpack::WritePack(
        {SFont{{SSize{16, {}, {texttest::SolidGlyph(0x20, 4, 16)}}}}, SFont{{SSize{32, {}, {}}}}});
    // Info block: font count @16, font 0 size count @20, size @24, unused @28, glyph count @32,
    // glyph record @36 (10 bytes), font 1 size count @46, its size @50.
    struct SDamage {
        const char* what;
        std::size_t at;
        uint32_t value;
        int32_t nearestFont0;
        int32_t nearestFont1;
    };
    // A huge count still lets the real entries parse until the block runs out, while one with the
    // top bit set yields no entries. Damage inside font 0 also costs font 1, because the records
    // follow each other and the parser cannot skip ahead to the next font.
    const SDamage damages[] = {
        {"font count huge", 16, 0x7FFFFFFF, 16, 32},
        {"font count top bit", 16, 0x80000000u, 0, 0},
        {"size count of font 1 huge", 46, 0x7FFFFFFF, 16, 32},
        {"size count top bit", 20, 0x80000001u, 0, 0},
        {"glyph count huge", 32, 0x7FFFFFFF, 16, 0},
        {"glyph count negative", 32, 0xFFFFFFFFu, 16, 0},
    };
    for (const SDamage& d : damages) {
        std::vector<uint8_t> bytes = good;
        PutU32(bytes, d.at, d.value);
        EXPECT_FALSE(Load(bytes)) << d.what;
        EXPECT_TRUE(m_pack.IsOpen()) << d.what;
        EXPECT_EQ(m_pack.GetNearestSize(0, 16), d.nearestFont0) << d.what;
        EXPECT_EQ(m_pack.GetNearestSize(1, 16), d.nearestFont1) << d.what;
    }
    // A glyph read before the damage still inflates.
    std::vector<uint8_t> bytes = good;
    PutU32(bytes, 46, 0x7FFFFFFF);
    EXPECT_FALSE(Load(bytes));
    int32_t width = 0;
    std::vector<uint8_t> bitmap;
    EXPECT_TRUE(m_pack.ReadGlyph(0, 16, 0x20, width, bitmap));
    // The info block cut short.
    bytes = good;
    // Ten bytes end the block inside font 0's size field: 4 for the font count, 4 for the size
    // count, 2 of the size.
    PutU32(bytes, 12, 10);
    EXPECT_FALSE(Load(bytes));
    EXPECT_TRUE(m_pack.IsOpen());
}

}  // namespace
