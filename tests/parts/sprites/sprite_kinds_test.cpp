/*
 * Checks the sprite kinds that show or hit-test CGs, loops, gauges, numerals and plain rectangles,
 * on a 200 x 100 parts screen. A test first writes its pictures into the memory archive, then
 * starts the process-wide CG manager over it, and only then sets CGs on a sprite; the rectangle
 * test needs no pictures and skips both steps. Results are read back from sizes, hit tests and the
 * engine sprites' texture coordinates, corners and use flags, so no frame is rendered. Pictures
 * are given telling widths or colours, so that a size or one pixel shows which picture or part of
 * it was taken.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "parts/sprites/cg_detection_sprite.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/gauge_sprite.h"
#include "parts/sprites/loop_cg_sprite.h"
#include "parts/sprites/numeral_sprite.h"
#include "parts/sprites/rectangle_detection_sprite.h"
#include "sprite_fixture.h"

namespace spritetest {
namespace {

using namespace partsengine;

template <class T>
common::CInterfacePtr<T> New()
{
    return common::CInterfacePtr<T>(new T);
}

TEST_F(CSpriteTest, TheSameCGTwiceLoadsOnce)
{
    AddPicture("pic", cgtest::SolidSurface(4, 2, kRed));
    StartGlobal();
    auto sprite = New<CCGSprite>();
    ASSERT_TRUE(sprite->SetCG("pic", 0));
    // Holding the first surface keeps its address from being reused, so the pointer comparison
    // below really means the same surface.
    Holder first = sprite->Surface().GetSurface();
    // Loading marks the sprite dirty; the flag is cleared so that it would show a second load.
    sprite->ClearDirty();
    EXPECT_TRUE(sprite->SetCG("pic", 0));
    EXPECT_FALSE(sprite->IsDirty()) << "nothing reloaded";
    EXPECT_EQ(sprite->Surface().GetSurface().Get(), first.Get());
    // A failed load leaves the sprite with the CG it had.
    EXPECT_FALSE(sprite->SetCG("missing", 0));
    EXPECT_EQ(sprite->GetCGName(), "pic");
    EXPECT_FALSE(sprite->SetCG("pic", 4)) << "an unknown mode fails after loading";
    EXPECT_EQ(sprite->GetTransformMode(), 0);
    EXPECT_TRUE(sprite->SetCG("", 0));
    EXPECT_FALSE(sprite->HasSprite());
    EXPECT_EQ(sprite->Width(), 0);
}

TEST_F(CSpriteTest, CGSpritesKeepTheirModeInAByteFromVersion39)
{
    AddPicture("pic", cgtest::SolidSurface(4, 2, kRed));
    StartGlobal();
    // 38 and 39 stand on either side of the format change; 45 shows that the newer form still
    // holds later.
    for (int version : {38, 39, 45}) {
        fileimage::CFileImageMaker block;
        block.WriteString("pic");
        if (version < 39) {
            // The older form is a whole integer. 0x102 has a bit above the low byte, so reading
            // mode 2 from it proves that the rest is dropped.
            block.WriteInt(0x102);
        } else {
            block.WriteChar(2);
        }
        // The surface area follows the mode as x, y, width and height.
        for (int v : {1, 0, 2, 0}) {
            block.WriteInt(v);
        }
        auto sprite = New<CCGSprite>();
        fileimage::CFileImageAnalyser in(block.bytes);
        ASSERT_TRUE(sprite->Load(version, in, false)) << version;
        EXPECT_EQ(sprite->GetTransformMode(), 2) << "the low byte, version " << version;
        // Nothing left over means the mode was read at its right size: one byte too many or too
        // few would also shift the area.
        EXPECT_EQ(in.GetRemaining(), 0u) << version;
        EXPECT_EQ(sprite->GetSurfaceArea(), common::CRect(1, 0, 2, 0));
        EXPECT_EQ(sprite->Width(), 4) << "height 0 shows the whole picture";
    }
}

TEST_F(CSpriteTest, AreaWidthZeroIsWholeForCGsAndNothingForHitAreas)
{
    AddPicture("pic", cgtest::SolidSurface(30, 60, kRed));
    StartGlobal();
    auto cg = New<CCGSprite>();
    ASSERT_TRUE(cg->SetCG("pic", 0));
    // The 0 width makes the whole area void, so the height is the picture's 60 and not the 50
    // given.
    cg->SetSurfaceArea(0, 0, 0, 50);
    EXPECT_EQ(cg->Width(), 30);
    EXPECT_EQ(cg->Height(), 60);
    // One negative value refuses the whole call, including the valid 5 x 5.
    cg->SetSurfaceArea(-1, 0, 5, 5);
    EXPECT_EQ(cg->GetSurfaceArea(), common::CRect(0, 0, 0, 50)) << "a negative value is not stored";

    auto area = New<CCGDetectionSprite>();
    ASSERT_TRUE(area->SetCG("pic"));
    // The same area as above, but a hit area takes the 0 literally: it is 0 wide and keeps its
    // height of 50.
    area->SetSurfaceArea(0, 0, 0, 50);
    EXPECT_EQ(area->Width(), 0);
    EXPECT_EQ(area->Height(), 50);
    // From x 25 only 5 of the picture's 30 columns are left, so the width of 10 is cut to 5.
    area->SetSurfaceArea(25, 0, 10, 0);
    EXPECT_EQ(area->Width(), 5) << "held on the right edge";
}

TEST_F(CSpriteTest, TheCGHitAreaHitsButDrawsNothing)
{
    // One opaque and one transparent texel. Scaled by 10 at (10, 10), they cover x 10 to 20 and 20
    // to 30, so x 13 falls on the first and x 25 on the second.
    AddPicture("pic", Pixels(2, 1, {kRed, {0, 0, 0, 0}}));
    StartGlobal();
    auto area = New<CCGDetectionSprite>();
    EXPECT_TRUE(area->HasSprite()) << "even without a CG";
    ASSERT_TRUE(area->SetCG("pic"));
    SPartsDrawState state = StateAt(10, 10);
    SPartsDrawParameters big;
    big.scaleX = 10;
    big.scaleY = 10;
    state.Combine(big);
    EXPECT_TRUE(area->HitTest(13, 13, state, false));
    EXPECT_FALSE(area->HitTest(25, 13, state, false)) << "the pixel test is always on";
    EngineSpriteList list;
    area->CollectSprites(list);
    EXPECT_TRUE(list.empty());
    area->QueueSprites();
    area->SuspendTexture();
    EXPECT_EQ(area->Surface().GetEngineSprite()->textureSuspended, 0) << "suspension is ignored";
}

TEST_F(CSpriteTest, LoopCGsAdvanceByTheirFrameTime)
{
    for (int i = 0; i < 4; ++i) {
        // The widths run from 3 to 6, so the sprite's width tells which frame is showing.
        AddPicture("loop" + std::to_string(i), cgtest::SolidSurface(3 + i, 2, kRed));
    }
    StartGlobal();
    auto loop = New<CLoopCGSprite>();
    ASSERT_TRUE(loop->SetSequence("loop%d", 0, 4, 100));
    loop->Tick(16);
    EXPECT_EQ(loop->GetCurrentFrame(), 0) << "the tick after a new series does not count";
    // Six ticks of 16 ms make 96, short of the 100 ms frame time; the seventh reaches 112 and
    // turns the frame.
    for (int i = 0; i < 6; ++i) {
        loop->Tick(16);
    }
    EXPECT_EQ(loop->GetCurrentFrame(), 0) << "96 ms";
    loop->Tick(16);
    EXPECT_EQ(loop->GetCurrentFrame(), 1) << "the seventh counting tick";
    EXPECT_EQ(loop->Width(), 4);

    ASSERT_TRUE(loop->SetSequence("loop%d", 0, 4, 100));
    EXPECT_EQ(loop->GetCurrentFrame(), 0) << "the same series again restarts";
    // Uses up the tick that is not counted after a new series, so the 450 ms below count in full.
    loop->Tick(1);
    // 400 ms go once round the four frames and back to 0; the 50 ms left over join the next tick's
    // 50 to make one frame.
    loop->Tick(450);
    EXPECT_EQ(loop->GetCurrentFrame(), 0) << "four frames and 50 ms: the same frame";
    loop->Tick(50);
    EXPECT_EQ(loop->GetCurrentFrame(), 1) << "the 50 ms carried";

    loop->Restart();
    // Ten frames' worth of time is dropped whole, since this is the first tick after the restart.
    loop->Tick(1000);
    EXPECT_EQ(loop->GetCurrentFrame(), 1) << "restart keeps the frame and skips a tick";
    loop->Tick(100);
    EXPECT_EQ(loop->GetCurrentFrame(), 2);

    SPartsDrawState state = StateAt(0, 0);
    loop->Place(state);
    EngineSpriteList list;
    // All four frames are handed over, not just the current one; the use flag alone picks frame 2
    // for drawing.
    loop->CollectSprites(list);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ((std::vector<int>{list[0]->use, list[1]->use, list[2]->use, list[3]->use}),
              (std::vector<int>{0, 0, 1, 0}));

    auto still = New<CLoopCGSprite>();
    ASSERT_TRUE(still->SetSequence("loop%d", 0, 4, 0));
    still->Tick(1);
    still->Tick(5000);
    EXPECT_EQ(still->GetCurrentFrame(), 0) << "frame time 0 does not animate";

    auto empty = New<CLoopCGSprite>();
    ASSERT_TRUE(empty->SetSequence("loop%d", 0, 0, 100));
    EXPECT_EQ(empty->GetCount(), 0);
    empty->Tick(1);
    empty->Tick(500);
    EXPECT_FALSE(empty->HitTest(0, 0, state, false));
    EXPECT_EQ(empty->Width(), 0) << "no frame, no size";
    EXPECT_EQ(empty->Height(), 0);

    // The series would need loop2 to loop5, but the archive ends at loop3. One frame that fails to
    // load refuses the whole series.
    EXPECT_FALSE(loop->SetSequence("loop%d", 2, 4, 100)) << "loop4 does not exist";
    EXPECT_EQ(loop->GetStart(), 0) << "the old series values stay";
    EXPECT_FALSE(loop->SetSequence("loop%d", 0, kMaxLoopCGFrames + 1, 100));
}

TEST_F(CSpriteTest, GaugesCutTheirPicture)
{
    AddPicture("bar", cgtest::SolidSurface(200, 80, kRed));
    AddPicture("odd", cgtest::SolidSurface(199, 10, kRed));
    StartGlobal();
    struct Case {
        const char* name;
        bool vertical;
        const char* cg;
        float numerator, denominator;
        bool reverse;
        std::vector<float> tex;  // left, top, right, bottom
        std::vector<float> at;   // screen x, y of the top-left corner
        bool visible;
    };
    // A plain gauge keeps the left or bottom part and a reversed one the right or top. Half of 200
    // is 100, so the reversed half shows texels 100 to 200 and starts at screen x 100; a vertical
    // quarter of 80 is 20, cut from 60 to 80. A third of 199 is 66.33, cut to whole texels as 66.
    // At or below zero the gauge is hidden with its texture uncut, while a denominator of 0 shows
    // it full.
    const Case cases[] = {
        {"half", false, "bar", 50, 100, false, {0, 0, 100, 80}, {0, 0}, true},
        {"half reversed", false, "bar", 50, 100, true, {100, 0, 200, 80}, {100, 0}, true},
        {"above full", false, "bar", 150, 100, false, {0, 0, 200, 80}, {0, 0}, true},
        {"negative", false, "bar", -5, 100, false, {0, 0, 200, 80}, {0, 0}, false},
        {"zero", false, "bar", 0, 100, false, {0, 0, 200, 80}, {0, 0}, false},
        {"denominator 0", false, "bar", 30, 0, false, {0, 0, 200, 80}, {0, 0}, true},
        {"vertical quarter", true, "bar", 25, 100, false, {0, 60, 200, 80}, {0, 60}, true},
        {"vertical quarter reversed", true, "bar", 25, 100, true, {0, 0, 200, 20}, {0, 0}, true},
        {"one third of 199", false, "odd", 1, 3, false, {0, 0, 66, 10}, {0, 0}, true},
    };
    for (const Case& c : cases) {
        // The casts give both branches the one type that the conditional needs.
        common::CInterfacePtr<CGaugeSprite> gauge(c.vertical ? static_cast<CGaugeSprite*>(new CVGaugeSprite)
                                                             : static_cast<CGaugeSprite*>(new CHGaugeSprite));
        ASSERT_TRUE(gauge->SetCG(c.cg)) << c.name;
        gauge->SetFraction(c.numerator, c.denominator);
        gauge->SetReverse(c.reverse);
        gauge->Place(StateAt(0, 0));
        const auto& sprite = *gauge->Surface().GetEngineSprite();
        // Corners 0 and 3 are the top-left and bottom-right. The coordinates are in texels, not 0
        // to 1, and are compared exactly.
        EXPECT_EQ((std::vector<float>{sprite.texCoords[0].u, sprite.texCoords[0].v, sprite.texCoords[3].u,
                                      sprite.texCoords[3].v}),
                  c.tex)
            << c.name;
        if (c.visible) {
            // Rounding takes out the small float error of the projection.
            EXPECT_EQ((std::vector<float>{std::round(sprite.screenCorners[0].x),
                                          std::round(sprite.screenCorners[0].y)}),
                      c.at)
                << c.name;
        }
        EXPECT_EQ(sprite.use, c.visible ? 1 : 0) << c.name;
        EXPECT_EQ(gauge->Width(), c.cg == std::string("bar") ? 200 : 199) << "the whole gauge: " << c.name;
    }
}

TEST_F(CSpriteTest, NumeralGlyphLists)
{
    struct Case {
        int32_t value;
        int32_t digits;
        bool commas;
        std::vector<int32_t> glyphs;
    };
    // The digit count covers digits only: the minus and the commas come on top of it, so -5 with 3
    // digits makes four glyphs.
    const int32_t M = kNumeralMinusGlyph, C = kNumeralCommaGlyph;
    const Case cases[] = {
        {0, 0, false, {0}},
        {0, 4, false, {0, 0, 0, 0}},
        {1234, 6, true, {0, 0, 1, C, 2, 3, 4}},
        {-5, 3, false, {M, 0, 0, 5}},
        {-1234567, 0, true, {M, 1, C, 2, 3, 4, C, 5, 6, 7}},
        {INT32_MIN, 0, false, {M, 2, 1, 4, 7, 4, 8, 3, 6, 4, 8}},
        {7, 1000000000, false, std::vector<int32_t>(kMaxNumeralDigits - 1, 0)},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> expected = c.glyphs;
        // The table row holds just the leading zeros, as many as the limit allows less one; the 7
        // itself is added here.
        if (c.digits == 1000000000) {
            expected.push_back(7);
        }
        EXPECT_EQ(NumeralGlyphs(c.value, c.digits, c.commas), expected) << c.value << " " << c.digits;
    }
}

// Glyph CGs "num0" to "num11": digits 6 wide, the minus and the comma 2, all 8 high.
class CNumeralTest : public CSpriteTest {
protected:
    void SetUp() override
    {
        CSpriteTest::SetUp();
        for (int g = 0; g < kNumeralGlyphCount; ++g) {
            AddPicture("num" + std::to_string(g), cgtest::SolidSurface(g < 10 ? 6 : 2, 8, kRed));
        }
        std::vector<Colour> strip;
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 30; ++x) {
                // Red holds the column number, so a pixel of a cut glyph tells where in the strip
                // the cut began.
                strip.push_back({static_cast<uint8_t>(x), 0, 0, 255});
            }
        }
        AddPicture("strip", Pixels(30, 3, strip));
        // Started last, because the manager runs over the archive as filled so far.
        StartGlobal();
        numeral = New<CNumeralSprite>();
        numeral->SetCG("num%d");
    }

    // One entry per glyph from left to right, 1 where it is drawn; hidden glyphs stay in the list
    // and keep their width.
    std::vector<int> Shown() const
    {
        std::vector<int> out;
        for (const auto& glyph : numeral->GetGlyphSurfaces()) {
            out.push_back(glyph->IsShown() ? 1 : 0);
        }
        return out;
    }

    common::CInterfacePtr<CNumeralSprite> numeral;
};

TEST_F(CNumeralTest, LayoutHidesLeadingZerosAndKeepsTheirPlace)
{
    numeral->SetValue(0);
    EXPECT_EQ(Shown(), (std::vector<int>{1}));
    EXPECT_EQ(numeral->Width(), 6);

    numeral->SetZeroPadding(false);
    numeral->SetDigitCount(4);
    EXPECT_EQ(Shown(), (std::vector<int>{0, 0, 0, 1})) << "only the last 0";
    EXPECT_EQ(numeral->Width(), 24) << "four glyph widths";

    // Padding is still off, so the two leading zeros are hidden, while the comma after the 1 is
    // shown.
    numeral->SetValue(1234);
    numeral->SetDigitCount(6);
    numeral->SetCommaDisplay(true);
    EXPECT_EQ(numeral->GetGlyphIndexes(), (std::vector<int32_t>{0, 0, 1, kNumeralCommaGlyph, 2, 3, 4}));
    EXPECT_EQ(Shown(), (std::vector<int>{0, 0, 1, 1, 1, 1, 1}));

    numeral->SetCommaDisplay(false);
    // Hiding stops at the first glyph that is not a 0. Here that is the minus, so both zeros after
    // it stay visible.
    numeral->SetValue(-5);
    numeral->SetDigitCount(3);
    EXPECT_EQ(Shown(), (std::vector<int>{1, 1, 1, 1})) << "a minus in front keeps the zeros";
    EXPECT_EQ(numeral->Width(), 2 + 18);

    // Four glyphs have three gaps of 3 between them, which adds 9; no space follows the last.
    numeral->SetCharSpace(3);
    EXPECT_EQ(numeral->Width(), 2 + 18 + 9);

    numeral->SetDigitCount(1000000000);
    EXPECT_EQ(numeral->GetDigitCount(), kMaxNumeralDigits);
    // The value is still -5, so the minus makes one glyph more than the digit limit.
    EXPECT_EQ(numeral->GetGlyphSurfaces().size(), static_cast<size_t>(kMaxNumeralDigits + 1));
    // The size of this value, 2147483648, does not fit in an int32_t; its ten digits and the minus
    // make 11 glyphs.
    numeral->SetValue(INT32_MIN);
    numeral->SetDigitCount(0);
    EXPECT_EQ(numeral->GetGlyphSurfaces().size(), 11u);
}

TEST_F(CNumeralTest, GlyphsAreDrawnSideBySideAndAnchoredAsARow)
{
    numeral->SetValue(-12);
    numeral->SetCharSpace(1);
    SPartsDrawState state = StateAt(100, 50);
    state.originMode = 3;
    numeral->Place(state);
    // Widths 2, 6, 6 with two spaces: 16 wide, anchored at its top right.
    std::vector<float> lefts;
    for (const auto& glyph : numeral->GetGlyphSurfaces()) {
        lefts.push_back(std::round(glyph->GetEngineSprite()->screenCorners[0].x));
    }
    // The row ends at x 100 and so starts at 84. The minus and its space take 3, giving 87, and
    // the next digit and its space 7, giving 94.
    EXPECT_EQ(lefts, (std::vector<float>{84, 87, 94}));
    EXPECT_TRUE(numeral->HitTest(90, 52, state, false));
    EXPECT_FALSE(numeral->HitTest(101, 52, state, false));
}

TEST_F(CNumeralTest, StripsAreCutByTheWidthList)
{
    // Only eight widths are given for twelve glyphs; the list is filled up to full length, and the
    // entries added are 0.
    numeral->SetCGStrip("strip", {1, 2, 3, 4, 5, 6, 7, 2});
    EXPECT_EQ(numeral->GetWidths().size(), 12u);
    numeral->SetValue(30);
    ASSERT_EQ(numeral->GetGlyphSurfaces().size(), 2u);
    Holder three = numeral->GetGlyphSurfaces()[0]->GetSurface();
    ASSERT_EQ(three->GetWidth(), 4);
    EXPECT_EQ(At(three.Get(), 0, 0)[0], 6) << "glyph 3 starts after 1 + 2 + 3";
    EXPECT_EQ(numeral->GetGlyphSurfaces()[1]->GetSurface()->GetWidth(), 1);
    // The minus lies beyond the eight given widths, so its own width is 0.
    numeral->SetValue(-1);
    EXPECT_EQ(numeral->GetGlyphSurfaces()[0]->Width(), 30) << "a width of 0 cuts nothing: the whole strip";
}

TEST_F(CSpriteTest, RectangleHitAreas)
{
    auto area = New<CRectangleDetectionSprite>();
    SPartsDrawState state = StateAt(10, 10);
    EXPECT_EQ(area->Width(), 0);
    EXPECT_FALSE(area->HitTest(10, 10, state, false)) << "a new sprite is never hit";

    area->SetRectangle(100, 50);
    // The area's size replaces the rectangle's, but its x of 10 does not move the hit area: it
    // covers x 10 to 40 and y 10 to 30, so x 45 misses.
    area->SetSurfaceArea(10, 0, 30, 20);
    EXPECT_EQ(area->Width(), 30);
    EXPECT_EQ(area->Height(), 20);
    EXPECT_TRUE(area->HitTest(35, 25, state, false));
    EXPECT_FALSE(area->HitTest(45, 25, state, false));
    EXPECT_FALSE(area->HitTest(35, 35, state, false));

    const SPoint2 square[4] = {{0, 0}, {40, 0}, {0, 40}, {40, 40}};
    area->SetQuadrilateral(square);
    // Only the display scale acts on the hit area: 40 becomes 80, covering 10 to 90 on both axes.
    // With the scaleX of 3 or the rotation applied, the misses at (95, 85) and (5, 15) would not
    // both be sure.
    SetPartsDisplayScale(2.0f);
    SPartsDrawState turned = StateAt(10, 10);
    SPartsDrawParameters spin;
    spin.rotationZ = 45;
    spin.scaleX = 3;
    turned.Combine(spin);
    EXPECT_TRUE(area->HitTest(85, 85, turned, false)) << "80 x 80 right of and below the origin";
    EXPECT_FALSE(area->HitTest(95, 85, turned, false));
    EXPECT_FALSE(area->HitTest(5, 15, turned, false));
    // The scale is shared by the whole process, so it is put back before other tests run.
    SetPartsDisplayScale(1.0f);

    // For a free shape the size is that of its bounding box: x from -3 to 45 makes 48, y from 0 to
    // 9 makes 9.
    const SPoint2 free[4] = {{5, 0}, {45, 0}, {-3, 9}, {40, 9}};
    area->SetQuadrilateral(free);
    EXPECT_EQ(area->Width(), 48);
    EXPECT_EQ(area->Height(), 9);
}

}  // namespace
}  // namespace spritetest
