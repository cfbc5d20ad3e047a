/*
 * Checks how single characters are drawn and measured, for Windows faces and for glyphs read from
 * a font pack, together with the 8-bit work bitmap and the dash bar. The fixture points the game
 * folder at a scratch directory and gives the creator a factory, pixel operations and a pack path;
 * a pack exists there only once a test writes one. Drawing happens at four times the final size in
 * both directions, so a pixel's alpha counts the ink in a 4 x 4 block. Weight and edge widen the
 * cell on both sides, which explains many of the expected sizes.
 */
#include "images/text_surface_creater.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "images/dash_text_surface_creater.h"
#include "images/surface_8bpp.h"
#include "text_fixture.h"

namespace {

using fontpack::SFont;
using fontpack::SSize;
using textsurface::CTextSurfaceProperty;
using texttest::kPackFont;

// Text colour 10, 20, 30 and edge colour 200, 210, 220 share no value, so byte 0 of a pixel is
// enough to tell which of the two was drawn there.
CTextSurfaceProperty Property(int32_t fontType, int32_t size, float weight = 0, float edge = 0)
{
    return CTextSurfaceProperty(fontType, size, 10, 20, 30, weight, edge, 200, 210, 220);
}

class TextSurfaceCreaterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_creater.SetSurfaceFactory(texttest::NewFactory());
        m_creater.SetGraph(texttest::NewGraph());
        // The file need not exist yet: tests write it after this call, and one of them renders
        // before it is there.
        m_creater.SetFontPackPath("codeFont.fnl");
    }

    void WritePack(const std::vector<SFont>& fonts)
    {
        m_folder.Write("codeFont.fnl", fontpack::WritePack(fonts));
    }

    // A refused render becomes (-1, -1), a size no surface can have, so refusals and sizes are
    // compared the same way.
    std::pair<int, int> SizeOf(const CTextSurfaceProperty& property, const std::string& text)
    {
        auto s = m_creater.Render(property, text);
        return s ? std::make_pair(s->GetWidth(), s->GetHeight()) : std::make_pair(-1, -1);
    }

    // Declared before the creator so that the base folder is redirected first and, as members are
    // destroyed in reverse, the folder is removed only after the creator is gone.
    texttest::CGameFolder m_folder;
    textsurface::CTextSurfaceCreater m_creater;
};

TEST_F(TextSurfaceCreaterTest, CellSizesOfTheWindowsFaces)
{
    // Both dimensions grow by twice the larger of weight and edge, rounded up: weight 1.5 gives 16
    // + 2 x 2 = 20, edge 2.5 gives 8 + 2 x 3 = 14, weight 2 with edge 3 gives 22. A weight of 40
    // is held to the size: 8 + 2 x 16 = 40. A single-byte character takes half the size rounded
    // up, so 15 gives 8.
    const struct {
        int32_t fontType;
        int32_t size;
        float weight;
        float edge;
        // Only the first character counts here, so "AB" has the size of "A". Empty text has a 0 x
        // 0 cell, which weight 1 turns into 2 x 2.
        const char* text;
        int width;
        int height;
    } cases[] = {
        {0, 15, 0, 0, "A", 8, 15},
        {0, 15, 0, 0, "あ"_sj, 15, 15},
        {1, 16, 0, 0, "A", 8, 16},
        {2, 16, 1.5f, 0, "漢"_sj, 20, 20},
        {3, 16, 0, 2.5f, "A", 14, 22},
        {0, 16, 40, 0, "A", 40, 48},
        {0, 16, 2, 3, "あ"_sj, 22, 22},
        {7, 24, 0, 0, "A", 12, 24},
        {255, 24, 0, 0, "\x82\xA0", 24, 24},
        {0, 16, 0, 0, "AB", 8, 16},
        {0, 16, 1, 0, "", 2, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SizeOf(Property(c.fontType, c.size, c.weight, c.edge), c.text),
                  std::make_pair(c.width, c.height))
            << c.fontType << " " << c.size << " " << c.text;
    }
}

// Faces are kept per name and resized: switching fonts and sizes from one character to
// the next draws as a fresh creator would.
TEST_F(TextSurfaceCreaterTest, SwitchingFontsAndSizesDrawsAsAFreshCreater)
{
    // Faces 0 and 1 both appear at two sizes with other looks in between, so a face left at its
    // previous size would show up as a difference.
    const CTextSurfaceProperty looks[] = {Property(0, 16), Property(1, 24, 1.0f), Property(0, 20),
                                          Property(3, 16), Property(1, 16)};
    // The second round starts with faces already kept from the first: face 0 goes back from size
    // 20 to 16.
    for (int round = 0; round < 2; ++round) {
        for (const CTextSurfaceProperty& look : looks) {
            textsurface::CTextSurfaceCreater fresh;
            fresh.SetSurfaceFactory(texttest::NewFactory());
            fresh.SetGraph(texttest::NewGraph());
            auto expected = fresh.Render(look, "漢"_sj);
            auto actual = m_creater.Render(look, "漢"_sj);
            ASSERT_TRUE(expected);
            ASSERT_TRUE(actual);
            // Must hold before the rows are compared, because memcmp reads the expected width from
            // both surfaces.
            ASSERT_EQ(actual->GetWidth(), expected->GetWidth());
            for (int y = 0; y < expected->GetHeight(); ++y) {
                EXPECT_EQ(std::memcmp(actual->GetPixelAddress(0, y), expected->GetPixelAddress(0, y),
                                      static_cast<std::size_t>(expected->GetWidth()) * 4),
                          0);
            }
        }
    }
}

TEST_F(TextSurfaceCreaterTest, RefusedSizesGiveNoSurface)
{
    // Zero, negative and far too large sizes are refused alike for Windows faces and pack fonts,
    // even though no pack file exists here.
    for (int32_t size : {0, -1, -16, 5000, INT32_MAX}) {
        EXPECT_EQ(SizeOf(Property(0, size), "あ"_sj).first, -1) << size;
        EXPECT_EQ(SizeOf(Property(kPackFont, size), "あ"_sj).first, -1) << size;
    }
    // An empty cell without weight or edge has nothing to show.
    EXPECT_EQ(SizeOf(Property(0, 16), "").first, -1);
    // A thickening far beyond the size stays limited by it.
    EXPECT_EQ(SizeOf(Property(0, 16, 1.0e30f), "A"), std::make_pair(40, 48));
}

TEST_F(TextSurfaceCreaterTest, NegativeOrUndefinedWeightsAddNothing)
{
    // A negative weight once moved the text colour outside the surface.
    EXPECT_EQ(SizeOf(Property(0, 16, -5.0f, 1.0f), "あ"_sj), std::make_pair(18, 18));
    // With both values negative the surface is the bare 16 x 16 cell; neither may shrink it.
    EXPECT_EQ(SizeOf(Property(0, 16, -5.0f, -3.0f), "あ"_sj), std::make_pair(16, 16));
    // Ordered comparisons with NaN are false, so a limit built on them can let NaN through; it has
    // to count as 0 here.
    EXPECT_EQ(SizeOf(Property(0, 16, std::nanf(""), std::nanf("")), "あ"_sj), std::make_pair(16, 16));
}

TEST_F(TextSurfaceCreaterTest, NeedsFactoryAndPixelOperations)
{
    textsurface::CTextSurfaceCreater bare;
    EXPECT_FALSE(bare.Render(Property(0, 16), "A"));
    bare.SetSurfaceFactory(texttest::NewFactory());
    // A factory alone is not enough: Render still answers null until the pixel operations are set
    // too.
    EXPECT_FALSE(bare.Render(Property(0, 16), "A"));
    bare.SetGraph(texttest::NewGraph());
    EXPECT_TRUE(bare.Render(Property(0, 16), "A"));
}

TEST_F(TextSurfaceCreaterTest, WindowsFaceInkIsColouredAndCoverageHas17Levels)
{
    auto s = m_creater.Render(Property(0, 24), "\x81\xA1");  // ■
    ASSERT_TRUE(s);
    int full = 0;
    for (int y = 0; y < s->GetHeight(); ++y) {
        for (int x = 0; x < s->GetWidth(); ++x) {
            const uint8_t* p = s->GetPixelAddress(x, y);
            // The colour is expected in every pixel, also where alpha is 0; only byte 3 carries
            // the shape.
            EXPECT_EQ(p[0], 10);
            EXPECT_EQ(p[1], 20);
            EXPECT_EQ(p[2], 30);
            // 16 samples of 0 or 255 each: one of 17 levels.
            EXPECT_EQ(p[3], ((p[3] * 16 + 254) / 255) * 255 / 16) << int(p[3]);
            // Counts the fully covered pixels. For the level check above, 4 inked samples give 4 x
            // 255 / 16 = 63, and (63 x 16 + 254) / 255 leads back to 4; an alpha of 64 would lead
            // to level 5, which is 79, and fail.
            full += p[3] == 255;
        }
    }
    // A lower bound only, 192 of 576 pixels, since the exact extent of the square depends on the
    // face.
    EXPECT_GT(full, 24 * 24 / 3);
}

// A creator whose work bitmaps can be measured: fresh, each holds no more than the largest area it used.
class CMeasuredCreater : public textsurface::CTextSurfaceCreater {
public:
    std::pair<int, int> LargestWorkBitmap()
    {
        // Width and height are maximised separately, so the pair may combine two different
        // bitmaps; that is enough for an upper bound.
        return {std::max({m_glyph.GetWidth(), m_weightMask.GetWidth(), m_edgeMask.GetWidth()}),
                std::max({m_glyph.GetHeight(), m_weightMask.GetHeight(), m_edgeMask.GetHeight()})};
    }
};

// A caller that shows only a corner of a character gets that corner, byte for byte as in the whole
// surface (outlines, thickening, upright and turned faces), and learns the whole width; one that shows
// all of it gets the whole surface.
TEST_F(TextSurfaceCreaterTest, AShownCornerIsTheWholeSurfacesCorner)
{
    const struct {
        CTextSurfaceProperty look;
        const char* text;
    } looks[] = {
        {Property(0, 24), "\x81\xA1"},  // ■
        {Property(0, 33, 2.0f), "A"},           {Property(0, 30, 1.5f, 3.0f), "漢"_sj},
        {Property(1, 30, 0.0f, 2.5f), "あ"_sj}, {Property(2, 28, 4.0f, 1.0f), "漢"_sj},
    };
    // {0, -3} must be raised to 1 x 1, {12, 1000} cuts only the width and {1000, 9} only the
    // height. Each pair is smaller than every look in at least one direction, so none of them
    // shows a whole surface.
    const std::pair<int, int> shown[] = {{5, 7}, {1, 1}, {0, -3}, {12, 1000}, {1000, 9}};
    for (const auto& l : looks) {
        auto whole = m_creater.Render(l.look, l.text);
        ASSERT_TRUE(whole) << l.text;
        for (const auto& [shownWidth, shownHeight] : shown) {
            // A new creator for each cut, so that work bitmaps left from the whole render cannot
            // supply the pixels.
            textsurface::CTextSurfaceCreater creater;
            creater.SetSurfaceFactory(texttest::NewFactory());
            creater.SetGraph(texttest::NewGraph());
            int32_t width = 0;
            // Starts as the opposite of the expected answer, so a flag that Render never writes
            // fails the test.
            bool isWhole = true;
            auto cut = creater.Render(l.look, l.text, shownWidth, shownHeight, width, isWhole);
            ASSERT_TRUE(cut) << l.text << " " << shownWidth;
            EXPECT_EQ(width, whole->GetWidth());
            EXPECT_FALSE(isWhole);
            // A request outside the surface is clamped: 0 becomes 1, and 1000 becomes the whole
            // width.
            ASSERT_EQ(cut->GetWidth(), std::clamp(shownWidth, 1, whole->GetWidth())) << l.text;
            ASSERT_EQ(cut->GetHeight(), std::clamp(shownHeight, 1, whole->GetHeight())) << l.text;
            for (int y = 0; y < cut->GetHeight(); ++y) {
                for (int x = 0; x < cut->GetWidth(); ++x) {
                    ASSERT_EQ(std::memcmp(cut->GetPixelAddress(x, y), whole->GetPixelAddress(x, y), 4), 0)
                        << l.text << " " << shownWidth << " at " << x << " " << y;
                }
            }
        }
        int32_t width = 0;
        bool isWhole = false;
        // Asking for exactly the whole size counts as whole; the limit is inclusive.
        auto all = m_creater.Render(l.look, l.text, whole->GetWidth(), whole->GetHeight(), width, isWhole);
        ASSERT_TRUE(all);
        EXPECT_TRUE(isWhole);
        EXPECT_EQ(std::make_pair(all->GetWidth(), all->GetHeight()),
                  std::make_pair(whole->GetWidth(), whole->GetHeight()));
        EXPECT_EQ(width, whole->GetWidth());
    }
}

// A size far above what its caller shows draws, thickens and outlines only the shown corner: no work
// bitmap passes its scaled size and no surface passes it. A size whose whole work area is too large is
// still refused.
TEST_F(TextSurfaceCreaterTest, AHugeSizeMakesOnlyTheShownCorner)
{
    CMeasuredCreater creater;
    // The raw pointer is kept only to read the recorded sizes and is valid as long as the creator
    // holds the factory.
    auto* recording = new texttest::CSizeRecordingFactory;
    creater.SetSurfaceFactory(common::CInterfacePtr<ISurfaceFactory>(recording));
    creater.SetGraph(texttest::NewGraph());
    int32_t width = 0;
    bool whole = true;
    auto cut = creater.Render(Property(0, 1000, 3.0f, 6.0f), "漢"_sj, 30, 20, width, whole);
    ASSERT_TRUE(cut);
    EXPECT_EQ(std::make_pair(cut->GetWidth(), cut->GetHeight()), std::make_pair(30, 20));
    EXPECT_FALSE(whole);
    // The reported width is that of the uncut character: the size 1000 plus the edge of 6 on both
    // sides, 1012, not the 30 that were made.
    EXPECT_EQ(width, 1000 + 2 * 6);
    EXPECT_LE(recording->widest, 30);
    EXPECT_LE(recording->tallest, 20);
    const auto [workWidth, workHeight] = creater.LargestWorkBitmap();
    // The bound is 30 x 4 = 120 scaled columns and 80 rows, whereas the whole character would need
    // over 4000 of each.
    EXPECT_LE(workWidth, 30 * textsurface::kScale);
    EXPECT_LE(workHeight, 20 * textsurface::kScale);

    // The shown corner is as small as before, yet the size is refused: the limit looks at the
    // whole character, not at the part shown.
    EXPECT_FALSE(creater.Render(Property(0, 1500), "漢"_sj, 30, 20, width, whole));
    EXPECT_FALSE(creater.Render(Property(kPackFont, 1500), "\x82\xA0", 30, 20, width, whole));
}

TEST_F(TextSurfaceCreaterTest, ExternalGlyphRowsRunBottomUp)
{
    // 8 x 16 scaled: ink only in the top 4 rows and the left 4 columns, stored bottom row first.
    std::vector<std::string> art(16, "........");
    for (int y = 0; y < 4; ++y) {
        art[static_cast<std::size_t>(y)] = "####....";
    }
    // Pack sizes are in scaled pixels, so 16 in the pack serves a request for size 4.
    WritePack({SFont{{SSize{16, {}, {texttest::ArtGlyph(0x41, art)}}}}});
    auto s = m_creater.Render(Property(kPackFont, 4), "A");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->GetWidth(), 2);
    ASSERT_EQ(s->GetHeight(), 4);
    // The 4 x 4 ink block fills exactly one final pixel. If the stored row order were not undone,
    // the 255 would appear in the last row instead.
    const int expected[4][2] = {{255, 0}, {0, 0}, {0, 0}, {0, 0}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(texttest::Alpha(*s.Get(), x, y), expected[y][x]) << x << "," << y;
        }
    }
}

TEST_F(TextSurfaceCreaterTest, ExternalGlyphWidthSetsTheCell)
{
    // The glyph code is the two text bytes with the lead byte high: "\x81\x40" is looked up as
    // 0x8140.
    WritePack({SFont{{SSize{40, {}, {texttest::SolidGlyph(0x8140, 37, 40)}}}}});
    auto s = m_creater.Render(Property(kPackFont, 10), "\x81\x40");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetWidth(), 10);
    EXPECT_EQ(s->GetHeight(), 10);
    // 37 of 40 columns: the last pixel holds one scaled column.
    EXPECT_EQ(texttest::Alpha(*s.Get(), 8, 5), 255);
    // Columns 0 to 35 fill pixels 0 to 8; column 36 alone reaches pixel 9 and covers 4 of its 16
    // samples, giving 63.
    EXPECT_EQ(texttest::Alpha(*s.Get(), 9, 5), 255 * 4 / 16);
}

TEST_F(TextSurfaceCreaterTest, MissingExternalGlyphIsABlankCell)
{
    // The pack holds one glyph, at scaled size 64, so size 16 can find it while size 12 looks for
    // 48 and finds nothing.
    WritePack({SFont{{SSize{64, {}, {texttest::SolidGlyph(0x41, 20, 64)}}}}});
    const struct {
        int32_t fontType;
        int32_t size;
        // "AB" comes out blank although the pack has "A": for a pack font the second byte is not
        // simply ignored.
        const char* text;
        int width;
        int height;
    } cases[] = {
        {kPackFont, 16, "B", 8, 16}, {kPackFont, 16, "\x82\xA0", 16, 16}, {kPackFont + 1, 16, "A", 8, 16},
        {kPackFont, 12, "A", 6, 12}, {kPackFont, 16, "AB", 8, 16},
    };
    for (const auto& c : cases) {
        auto s = m_creater.Render(Property(c.fontType, c.size), c.text);
        ASSERT_TRUE(s) << c.text;
        EXPECT_EQ(std::make_pair(s->GetWidth(), s->GetHeight()), std::make_pair(c.width, c.height)) << c.text;
        for (int y = 0; y < s->GetHeight(); ++y) {
            for (int x = 0; x < s->GetWidth(); ++x) {
                EXPECT_EQ(texttest::Alpha(*s.Get(), x, y), 0);
            }
        }
    }
    // Proves that the pack was really in use, so the blanks above come from failed lookups. The
    // found glyph sets its own width, 20 / 4 = 5, instead of the blank cell's 8.
    auto found = m_creater.Render(Property(kPackFont, 16), "A");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetWidth(), 5);
}

TEST_F(TextSurfaceCreaterTest, WithoutAPackEveryExternalCellIsBlank)
{
    auto s = m_creater.Render(Property(kPackFont, 16, 1.0f), "\x82\xA0");
    ASSERT_TRUE(s);
    // The blank cell still receives its weight: 16 + 2 x 1.
    EXPECT_EQ(s->GetWidth(), 18);
    EXPECT_FALSE(m_creater.GetFontPack().IsOpen());
    // The next request tries the file again.
    WritePack({SFont{{SSize{64, {}, {}}}}});
    // The surface is dropped on purpose; the call is made only because rendering opens the pack.
    m_creater.Render(Property(kPackFont, 16), "A");
    EXPECT_TRUE(m_creater.GetFontPack().IsOpen());
}

// A 4 x 4 scaled block as the glyph: with weight 2 and edge 3 the text colour sits
// inset by one pixel inside a three-pixel edge.
TEST_F(TextSurfaceCreaterTest, OutlineDrawnOnlyWhereWiderThanTheWeight)
{
    WritePack({SFont{{SSize{16, {}, {texttest::SolidGlyph(0x41, 16, 16)}}}}});
    auto same = m_creater.Render(Property(kPackFont, 4, 2.0f, 2.0f), "A");
    ASSERT_TRUE(same);
    EXPECT_EQ(same->GetWidth(), 8);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(same->GetPixelAddress(x, 4)[0], 10) << "no outline: text colour everywhere";
    }
    auto edged = m_creater.Render(Property(kPackFont, 4, 2.0f, 3.0f), "A");
    ASSERT_TRUE(edged);
    ASSERT_EQ(edged->GetWidth(), 10);
    // The corner is transparent because the edge is round: with radius 12 and ink starting at
    // scaled (12, 12), the nearest sample (3, 3) is 9 away in both directions, and 81 + 81 exceeds
    // 144.
    const uint8_t* edgeCorner = edged->GetPixelAddress(0, 0);
    EXPECT_EQ(edgeCorner[0], 200);
    EXPECT_EQ(edgeCorner[3], 0);
    // Column 0 is outside the text colour's area, column 1 is its rim, 5 its middle.
    EXPECT_EQ(edged->GetPixelAddress(0, 5)[0], 200);
    // Full coverage, as column 0 lies at most 12 scaled pixels straight left of the ink, just
    // within the radius.
    EXPECT_EQ(edged->GetPixelAddress(0, 5)[3], 255);
    EXPECT_EQ(edged->GetPixelAddress(5, 5)[0], 10);
    EXPECT_EQ(edged->GetPixelAddress(5, 5)[3], 255);
}

TEST(Surface8bppTest, DiscOfWeightOneAndAHalf)
{
    textsurface::CSurface8bpp glyph;
    ASSERT_TRUE(glyph.Resize(4, 4));
    glyph.Row(0)[0] = 255;
    textsurface::CSurface8bpp mask;
    // One pixel plus a margin of 2 on each side is 5 pixels, or 20 scaled. The margin also moves
    // the glyph's origin to (8, 8).
    ASSERT_TRUE(mask.Prepare(1, 1, 2));
    ASSERT_EQ(mask.GetUsedWidth(), 20);
    mask.Dilate(glyph, 1.5f);
    // A 17 x 17 disc of radius 6 scaled pixels centred at (8, 8).
    int count = 0;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const int dx = x - 8;
            const int dy = y - 8;
            // The radius is 1.5 x 4 = 6, and points at exactly that distance belong to the disc,
            // hence <= 36.
            EXPECT_EQ(mask.Row(y)[x], dx * dx + dy * dy <= 36 ? 255 : 0) << x << "," << y;
            count += mask.Row(y)[x] != 0;
        }
    }
    EXPECT_EQ(count, 113);
}

TEST(Surface8bppTest, RunsDilateLikeSinglePixels)
{
    textsurface::CSurface8bpp glyph;
    ASSERT_TRUE(glyph.Resize(12, 8));
    // A run of three, then two single pixels whose discs overlap their neighbours', so joining and
    // separate spans are both covered.
    for (int x : {1, 2, 3, 7, 10}) {
        glyph.Row(3)[x] = 255;
    }
    // Any value other than 0 counts as ink, and the result is still written as 255.
    glyph.Row(6)[5] = 1;
    textsurface::CSurface8bpp runs;
    ASSERT_TRUE(runs.Prepare(3, 2, 1));
    runs.Dilate(glyph, 0.75f);
    for (int y = 0; y < runs.GetUsedHeight(); ++y) {
        for (int x = 0; x < runs.GetUsedWidth(); ++x) {
            // The reference answer, by brute force: a point is set if some ink pixel, shifted by
            // the margin of 4, is within 0.75 x 4 = 3 of it.
            bool set = false;
            for (int sy = 0; sy < 8; ++sy) {
                for (int sx = 0; sx < 12; ++sx) {
                    const int dx = x - (sx + 4);
                    const int dy = y - (sy + 4);
                    set = set || (glyph.Row(sy)[sx] != 0 && dx * dx + dy * dy <= 9);
                }
            }
            EXPECT_EQ(runs.Row(y)[x], set ? 255 : 0) << x << "," << y;
        }
    }
}

TEST(Surface8bppTest, WorkAreaIsBounded)
{
    textsurface::CSurface8bpp s;
    EXPECT_FALSE(s.Resize(-1, 4));
    EXPECT_TRUE(s.Resize(0, 0));
    EXPECT_FALSE(s.Resize(int64_t{1} << 20, int64_t{1} << 20));
    // Adding the margins and scaling these values would overflow 32 bits, so the refusal must not
    // depend on a wrapped product.
    EXPECT_FALSE(s.Prepare(INT32_MAX, INT32_MAX, INT32_MAX));
    // Prepare rejects an empty area, unlike Resize, which accepts 0 x 0.
    EXPECT_FALSE(s.Prepare(0, 4, 0));
    EXPECT_TRUE(s.Prepare(4, 4, 1));
    // (4 + 2 x 1) x 4 = 24, from an object that has just refused several sizes and must still be
    // usable.
    EXPECT_EQ(s.GetUsedWidth(), 24);
}

TEST(DashTextSurfaceCreaterTest, BarOfAPlainDash)
{
    textsurface::CDashTextSurfaceCreater dash;
    EXPECT_FALSE(dash.Create(32, 32, Property(0, 16)));
    dash.SetSurfaceFactory(texttest::NewFactory());
    dash.SetGraph(texttest::NewGraph());
    auto s = dash.Create(32, 32, Property(0, 16));
    ASSERT_TRUE(s);
    // Scaled rows 59-68 and columns 8-119 of the 128 x 128 work area.
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            // Pixel row 14 covers scaled rows 56 to 59 and so holds one bar row, row 17 likewise
            // holds only 68, and rows 15 and 16 are full. One bar row gives 1 x 4 x 255 / 16 = 63.
            const int rows = y == 14 || y == 17 ? 1 : (y == 15 || y == 16 ? 4 : 0);
            const int expected = x >= 2 && x <= 29 ? rows * 4 * 255 / 16 : 0;
            EXPECT_EQ(texttest::Alpha(*s.Get(), x, y), expected) << x << "," << y;
            EXPECT_EQ(s->GetPixelAddress(x, y)[0], 10);
        }
    }
}

TEST(DashTextSurfaceCreaterTest, WeightAndEdgeShrinkTheBarsArea)
{
    textsurface::CDashTextSurfaceCreater dash;
    dash.SetSurfaceFactory(texttest::NewFactory());
    dash.SetGraph(texttest::NewGraph());
    // The surface keeps the requested 48 x 24; weight and edge are taken out of the bar's area
    // instead of being added outside it.
    auto s = dash.Create(48, 24, Property(0, 8, 1.0f, 2.0f));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetWidth(), 48);
    EXPECT_EQ(s->GetPixelAddress(24, 12)[0], 10);
    EXPECT_EQ(s->GetPixelAddress(24, 12)[3], 255);
    EXPECT_EQ(s->GetPixelAddress(0, 12)[0], 200);
    // Weights that leave no room, and sizes that are not positive.
    EXPECT_FALSE(dash.Create(8, 8, Property(0, 8, 4.0f)));
    EXPECT_FALSE(dash.Create(8, 8, Property(0, 8, 0, 1.0e30f)));
    EXPECT_FALSE(dash.Create(0, 8, Property(0, 8)));
    // Positive, but too wide to be accepted.
    EXPECT_FALSE(dash.Create(20000, 8, Property(0, 8)));
}

TEST_F(TextSurfaceCreaterTest, MeasureFollowsTheCellOrTheGlyph)
{
    // Font 0 has one size, 48, which size 12 matches exactly and size 10 must scale; font 1 has
    // only a size of 0.
    WritePack(
        {SFont{{SSize{48, {}, {texttest::SolidGlyph(0x41, 37, 48), texttest::SolidGlyph(0x8140, 48, 48)}}}},
         SFont{{SSize{0, {}, {texttest::SolidGlyph(0x41, 37, 4)}}}}});
    const struct {
        int32_t fontType;
        int32_t size;
        float edge;
        const char* text;
        // Widths are scaled pixels rounded up to whole ones plus the edge on both sides: 37 gives
        // 10, and 30 with edge 1 gives 8 + 2 = 10.
        int32_t width;
        // Tells whether the width is certain; false marks an estimate from the cell. The INT32_MAX
        // rows check that rounding up the half does not overflow.
        bool exact;
    } cases[] = {
        {0, 24, 2.5f, "\x82\xA0", 30, true},
        {0, 24, 2.5f, "A", 18, true},
        {0, 24, 0, "", 0, true},
        {0, 24, 1, "", 2, true},
        {kPackFont, 12, 0, "A", 10, true},  // 37 scaled pixels at its own size
        {kPackFont, 10, 0, "A", 8, true},   // trunc(40 / 48 x 37) = 30 -> 8
        {kPackFont, 10, 1, "A", 10, true},
        {kPackFont, 12, 0, "\x81\x41", 12, false},  // past the record's glyphs: the cell
        {kPackFont, 12, 0, "B", 0, true},           // an empty slot still has its width
        {kPackFont, 12, 0, "\x82\xA0", 12, false},
        {kPackFont, 12, 0, "AB", 6, false},
        {kPackFont + 1, 12, 0, "A", 6, false},  // the only size is 0: never divided by
        {kPackFont + 2, 12, 0, "A", 6, false},
        {0, INT32_MAX, 0, "\x82\xA0", INT32_MAX, true},
        {kPackFont, INT32_MAX, 0, "A", (INT32_MAX / 2) + 1, false},
    };
    for (const auto& c : cases) {
        // An impossible width, so a call that leaves it untouched is noticed even where 0 is
        // expected.
        int32_t width = -12345;
        EXPECT_EQ(m_creater.Measure(CTextSurfaceProperty(c.fontType, c.size, 0, 0, 0, 0, c.edge, 0, 0, 0),
                                    c.text, width),
                  c.exact)
            << c.fontType << " " << c.size << " " << c.text;
        EXPECT_EQ(width, c.width) << c.fontType << " " << c.size << " " << c.text;
    }
}

TEST_F(TextSurfaceCreaterTest, MeasureWithoutAPackEstimates)
{
    int32_t width = 0;
    // False does not mean that nothing was written: the width still holds the cell estimate, 16 +
    // 2 x 1.
    EXPECT_FALSE(m_creater.Measure(Property(kPackFont, 16, 0, 1.0f), "\x82\xA0", width));
    EXPECT_EQ(width, 18);
    EXPECT_FALSE(m_creater.Measure(Property(kPackFont, 16), "", width));
    EXPECT_EQ(width, 0);
}

}  // namespace
