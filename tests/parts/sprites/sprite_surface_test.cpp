/*
 * Loads pictures into sprite surfaces, places them and checks the quad, the texture area and the
 * hit tests that follow. Tests that need a CG add it to the archive, start the global state and
 * then load it by name; others create a surface directly. Place turns a draw state into corners
 * and texture coordinates on the engine sprite, and the helpers here read those back as flat
 * lists. HitTest takes no state of its own, so a test must call Place first. Further tests cover
 * sharing with the CG cache, asynchronous loading, mirrored loads, regions and resizing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cgconv/container_writers.h"
#include "sprite_fixture.h"

namespace spritetest {
namespace {

using partsengine::CSpriteSurface;
using partsengine::SPartsDrawState;

constexpr Colour kBlue = {0, 0, 255, 255};
constexpr Colour kClear = {0, 0, 0, 0};

// Multiplies, rounds and divides back, so 6.9996 becomes 7 and can be compared exactly with a
// literal.
float Near(float value)
{
    return std::round(value * 1000.0f) / 1000.0f;
}

// Screen corners rounded to a thousandth: projected positions carry float noise.
std::vector<float> Corners(const CSpriteSurface& surface, bool canvas = false)
{
    // Lists x, y pairs in the order top left, top right, bottom left, bottom right. With canvas
    // set, the corners are those of the whole canvas box, margins included; otherwise those of the
    // picture alone. The surface must already have an engine sprite.
    std::vector<float> out;
    const auto& sprite = *surface.GetEngineSprite();
    for (const auto& c : canvas ? sprite.clipperCorners : sprite.screenCorners) {
        out.push_back(Near(c.x));
        out.push_back(Near(c.y));
    }
    return out;
}

std::vector<float> TexCoords(const CSpriteSurface& surface)
{
    // The values are in texels, not 0 to 1: a 40 x 20 picture drawn whole ends at 40, 20. They are
    // compared unrounded.
    std::vector<float> out;
    for (const auto& t : surface.GetEngineSprite()->texCoords) {
        out.push_back(t.u);
        out.push_back(t.v);
    }
    return out;
}

// A 5 x 5 picture inside a 10 x 8 canvas: margins left 2, top 1, right 3, bottom 2.
Bytes MarginPicture()
{
    return cgconv::MakePCF(10, 8, 32, "margins", 2, 1, 3, 2, cgtest::SolidQNT(5, 5, kRed));
}

TEST_F(CSpriteTest, AnEmptyNameReleasesTheSpriteAndSucceeds)
{
    AddPicture("pic", Pixels(2, 1, {kRed, kBlue}));
    StartGlobal();
    CSpriteSurface surface;
    ASSERT_TRUE(surface.LoadCG("pic", true));
    EXPECT_EQ(surface.Width(), 2);
    // An empty name counts as a request for no picture and returns true, so callers can tell it
    // from the missing CG below, which returns false.
    EXPECT_TRUE(surface.LoadCG("", true));
    EXPECT_FALSE(surface.HasEngineSprite());
    EXPECT_EQ(surface.Width(), 0);
    EXPECT_FALSE(surface.LoadCG("missing", true)) << "a missing CG fails";
}

TEST_F(CSpriteTest, MarginsMakeACanvasOrArePlacedByTheDraw)
{
    archive->Add("margins", MarginPicture());
    StartGlobal();

    CSpriteSurface canvas;
    // With false the margins become real pixels: a 10 x 8 surface that is clear except for columns
    // 2 to 6 and rows 1 to 5.
    ASSERT_TRUE(canvas.LoadCG("margins", false));
    Holder whole = canvas.GetSurface();
    EXPECT_EQ(whole->GetWidth(), 10);
    EXPECT_EQ(whole->GetHeight(), 8);
    EXPECT_EQ(At(whole.Get(), 1, 1), kClear);
    EXPECT_EQ(At(whole.Get(), 2, 1), kRed) << "the picture starts at the leading margins";
    EXPECT_EQ(At(whole.Get(), 6, 5), kRed);
    EXPECT_EQ(At(whole.Get(), 7, 5), kClear);

    CSpriteSurface direct;
    // With true the surface stays 5 x 5 and the margins are kept aside for Place, so the surface's
    // width and the reported Width differ.
    ASSERT_TRUE(direct.LoadCG("margins", true));
    EXPECT_EQ(direct.GetSurface()->GetWidth(), 5);
    EXPECT_EQ(direct.Width(), 10) << "the canvas width is still reported";
    EXPECT_EQ(direct.Height(), 8);
    EXPECT_TRUE(direct.HasCGMargins());
    direct.Place(StateAt(0, 0));
    // The picture is moved by its leading margins, from (2, 1) to (7, 6), while the canvas box
    // starts at the draw position. The texture coordinates stay 0 to 5, as the margins have no
    // texels.
    EXPECT_EQ(Corners(direct), (std::vector<float>{2, 1, 7, 1, 2, 6, 7, 6}));
    EXPECT_EQ(Corners(direct, true), (std::vector<float>{0, 0, 10, 0, 0, 8, 10, 8}));
    EXPECT_EQ(TexCoords(direct), (std::vector<float>{0, 0, 5, 0, 0, 5, 5, 5}));
}

// The size and margins a placement reads are the CG's now on the surface, never those of the one before.
TEST_F(CSpriteTest, AnotherCGBringsItsOwnSizeAndMargins)
{
    archive->Add("margins", MarginPicture());
    AddPicture("pic", Pixels(2, 1, {kRed, kBlue}));
    StartGlobal();
    CSpriteSurface surface;
    ASSERT_TRUE(surface.LoadCG("margins", true));
    // Loads over a CG with margins, without releasing it first. Left-over margins would move the 2
    // x 1 picture to (2, 1), and a left-over size would report 10 x 8.
    ASSERT_TRUE(surface.LoadCG("pic", true));
    EXPECT_EQ(surface.Width(), 2);
    EXPECT_EQ(surface.Height(), 1);
    EXPECT_FALSE(surface.HasCGMargins());
    surface.Place(StateAt(0, 0));
    EXPECT_EQ(Corners(surface), (std::vector<float>{0, 0, 2, 0, 0, 1, 2, 1}));

    // Goes back the other way, so the margins must also return after a CG that had none.
    ASSERT_TRUE(surface.LoadCG("margins", true));
    EXPECT_EQ(surface.Width(), 10);
    EXPECT_EQ(surface.Height(), 8);
    EXPECT_TRUE(surface.HasCGMargins());
    surface.Place(StateAt(0, 0));
    EXPECT_EQ(Corners(surface), (std::vector<float>{2, 1, 7, 1, 2, 6, 7, 6}));
}

TEST_F(CSpriteTest, SurfaceAreasCutTheTextureOrAreIgnored)
{
    AddPicture("pic", cgtest::SolidSurface(40, 20, kRed));
    StartGlobal();
    CSpriteSurface surface;
    ASSERT_TRUE(surface.LoadCG("pic", true));
    struct Case {
        partsengine::SIntRect area;
        std::vector<float> tex;
        std::vector<float> corners;
    };
    // An area of zero size means the whole picture. A valid one moves the texture window but not
    // the draw position: {10, 5, 8, 4} reads texels 10 to 18 and 5 to 9 and draws 8 x 4 at the
    // origin. An area that runs over the edge is cut: 50 wide from x 30 leaves 10.
    const Case cases[] = {
        {{0, 0, 0, 0}, {0, 0, 40, 0, 0, 20, 40, 20}, {0, 0, 40, 0, 0, 20, 40, 20}},
        {{10, 5, 8, 4}, {10, 5, 18, 5, 10, 9, 18, 9}, {0, 0, 8, 0, 0, 4, 8, 4}},
        {{30, 0, 50, 50}, {30, 0, 40, 0, 30, 20, 40, 20}, {0, 0, 10, 0, 0, 20, 10, 20}},
        // Starting right of or below the canvas: the whole picture.
        {{40, 0, 5, 5}, {0, 0, 40, 0, 0, 20, 40, 20}, {0, 0, 40, 0, 0, 20, 40, 20}},
        {{0, 25, 5, 5}, {0, 0, 40, 0, 0, 20, 40, 20}, {0, 0, 40, 0, 0, 20, 40, 20}},
    };
    // One surface serves all cases, so each Place must work from the full picture and not from the
    // area that the case before cut.
    for (const Case& c : cases) {
        SPartsDrawState state = StateAt(0, 0);
        state.displayArea = c.area;
        surface.Place(state);
        EXPECT_EQ(TexCoords(surface), c.tex) << c.area.x << "," << c.area.y;
        EXPECT_EQ(Corners(surface), c.corners) << c.area.x << "," << c.area.y;
    }
}

TEST_F(CSpriteTest, TheSameDrawTwiceGivesTheSameQuad)
{
    AddPicture("pic", cgtest::SolidSurface(40, 20, kRed));
    StartGlobal();
    CSpriteSurface surface;
    ASSERT_TRUE(surface.LoadCG("pic", true));
    SPartsDrawState state = StateAt(13, 7);
    state.displayArea = {5, 2, 20, 10};
    surface.Place(state);
    // A copy, not a reference: the second Place writes to the same engine sprite and would
    // otherwise change the values to compare with.
    const auto sprite = *surface.GetEngineSprite();
    surface.Place(state);
    // If the area were applied to an already cut quad, the second draw would shift or shrink the
    // texture window and fail here.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sprite.corners[i].x, surface.GetEngineSprite()->corners[i].x);
        EXPECT_EQ(sprite.corners[i].y, surface.GetEngineSprite()->corners[i].y);
        EXPECT_EQ(sprite.texCoords[i].u, surface.GetEngineSprite()->texCoords[i].u);
        EXPECT_EQ(sprite.texCoords[i].v, surface.GetEngineSprite()->texCoords[i].v);
    }
}

TEST_F(CSpriteTest, AlignmentFiveCentresTheAnchorTruncatingTowardZero)
{
    CSpriteSurface surface;
    ASSERT_TRUE(surface.CreateSurface(101, 51, 1, 2, 3, 255));
    SPartsDrawState state = StateAt(100, 50);
    // Half of 101 x 51 is 50.5 x 25.5, cut to 50 and 25. The left edge is then 100 - 50 = 50 and
    // the right 50 + 101 = 151; the top is 50 - 25 = 25 and the bottom 76.
    state.originMode = 5;
    surface.Place(state);
    EXPECT_EQ(Corners(surface), (std::vector<float>{50, 25, 151, 25, 50, 76, 151, 76}));
}

TEST_F(CSpriteTest, DrawCarriesTheStateToTheEngineSprite)
{
    CSpriteSurface surface;
    ASSERT_TRUE(surface.CreateSurface(4, 4, 1, 2, 3, 255));
    SPartsDrawState state = StateAt(0, 0);
    // Multiply components are clamped to a byte: 300 becomes 255 and -4 becomes 0.
    state.multiply[0] = 300;
    state.multiply[1] = -4;
    state.multiply[2] = 128;
    // With no component above 0, the colour is stored as positive amounts to subtract: -20 gives
    // 20 and -300 is limited to 255.
    state.add[0] = -20;
    state.add[1] = -300;
    state.add[2] = 0;
    state.alpha = 90;
    state.drawFilter = 1;
    state.textureFiltering = 0;
    state.textureAddressing = 1;
    state.clipOn = true;
    state.clip = {1, 2, 3, 4};
    surface.Place(state);
    // A reference on purpose: the checks after the later Place calls read the new values through
    // it.
    const vosket::CSprite& sprite = *surface.GetEngineSprite();
    EXPECT_EQ(std::vector<int>(sprite.multiplyColour, sprite.multiplyColour + 4),
              (std::vector<int>{255, 0, 128, 255}));
    EXPECT_EQ(sprite.subtract, 1) << "every add component below 1 subtracts";
    EXPECT_EQ(std::vector<int>(sprite.addColour, sprite.addColour + 4), (std::vector<int>{20, 255, 0, 0}));
    EXPECT_EQ(sprite.alpha, 90);
    EXPECT_EQ(sprite.blendType, 1);
    EXPECT_EQ(sprite.filter, 0);
    EXPECT_EQ(sprite.repeat, 1);
    EXPECT_EQ(sprite.clip, 1);
    EXPECT_EQ(sprite.clipRect, common::CRect(1, 2, 3, 4));

    // One positive component switches the sprite back to adding. The -20 in red can then no longer
    // be expressed and becomes 0.
    state.add[1] = 40;
    surface.Place(state);
    EXPECT_EQ(sprite.subtract, 0);
    EXPECT_EQ(std::vector<int>(sprite.addColour, sprite.addColour + 4), (std::vector<int>{0, 40, 0, 0}));
    state.visible = false;
    surface.Place(state);
    EXPECT_EQ(sprite.use, 0);
}

TEST_F(CSpriteTest, TheFirstWriteCopiesAPictureSharedWithTheCache)
{
    AddPicture("pic", cgtest::SolidSurface(4, 4, kRed));
    StartGlobal();
    CSpriteSurface surface;
    ASSERT_TRUE(surface.LoadCG("pic", true));
    // Holds on to the surface from before the write. This keeps it alive, so the new surface
    // cannot get the same address and the comparison below means something.
    Holder cached = surface.GetSurface();
    ASSERT_TRUE(surface.FillColor(0, 0, 2, 2, 0, 255, 0));
    EXPECT_NE(surface.GetSurface().Get(), cached.Get());
    EXPECT_EQ(At(surface.GetSurface().Get(), 1, 1), (Colour{0, 255, 0, 255}));
    EXPECT_EQ(At(surface.GetSurface().Get(), 3, 3), kRed);
    EXPECT_EQ(At(cached.Get(), 1, 1), kRed) << "the cached picture is untouched";
    // Loading the name again shows what other users of the picture would get: still red at (1, 1),
    // where this sprite is now green.
    Holder again = cgmanager::LoadCGSurface("pic");
    EXPECT_EQ(At(again.Get(), 1, 1), kRed);

    // Lets go of the test's references so that the sprite's private surface is not held by
    // anything here when the next write comes.
    cached.Reset();
    again.Reset();
    Holder own = surface.GetSurface();
    own.Reset();
    // A raw pointer, because a Holder would be one more reference to the surface during the write.
    // It is used only for comparing addresses.
    ISurface* before = surface.GetSurface().Get();
    ASSERT_TRUE(surface.FillColor(0, 0, 1, 1, 0, 0, 255));
    EXPECT_EQ(surface.GetSurface().Get(), before) << "a private surface is written in place";
}

TEST_F(CSpriteTest, AnAsynchronousLoadJoinsTheFrameOnlyOnceItHasItsSize)
{
    AddPicture("slow", cgtest::SolidSurface(6, 3, kRed));
    StartGlobal();
    CSpriteSurface surface;
    ASSERT_TRUE(surface.LoadCGAsync("slow"));
    // Waits until the load has begun and stands at the gate. Until the gate opens the picture
    // cannot arrive, so the two checks below do not depend on timing.
    ASSERT_TRUE(gated->entered.Wait(30000));
    EXPECT_FALSE(surface.QueueSprites()) << "no size yet";
    EXPECT_FALSE(surface.QueueSprites());
    gated->gate.Set();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(surface.GetSurface()->GetWidth(), 6);
    // The first call after the arrival still returns false and the next one returns true, so the
    // order of these two lines matters.
    EXPECT_FALSE(surface.QueueSprites()) << "the frame the picture arrives in is skipped";
    EXPECT_TRUE(surface.QueueSprites());
    EXPECT_TRUE(surface.LoadCGAsync("")) << "an empty name releases";
    EXPECT_FALSE(surface.HasEngineSprite());
}

TEST_F(CSpriteTest, PixelHitTestsReadTheTexelsAlpha)
{
    AddPicture("pic", Pixels(2, 2, {kRed, kClear, kRed, kRed}));
    StartGlobal();
    CSpriteSurface surface;
    ASSERT_TRUE(surface.LoadCG("pic", true));
    SPartsDrawState state = StateAt(20, 10);
    // The scale of 10 is combined into a state that already has the position 20, 10, so the 2 x 2
    // picture grows but its corner stays put.
    partsengine::SPartsDrawParameters twice;
    twice.scaleX = 10;
    twice.scaleY = 10;
    state.Combine(twice);
    surface.Place(state);
    // The picture covers 20..40 x 10..30, each texel 10 pixels.
    EXPECT_TRUE(surface.HitTest(25, 15, true));
    // The point maps back to ((35 - 20) / 10, (15 - 10) / 10) = (1.5, 0.5), which is texel (1, 0),
    // the clear one. At y 25 the row becomes 1 and the texel is red.
    EXPECT_FALSE(surface.HitTest(35, 15, true)) << "a transparent texel";
    EXPECT_TRUE(surface.HitTest(35, 15, false)) << "without the pixel test the box hits";
    EXPECT_TRUE(surface.HitTest(35, 25, true));
    EXPECT_FALSE(surface.HitTest(45, 15, false));
    EXPECT_FALSE(surface.HitTest(25, 35, false));
}

TEST_F(CSpriteTest, AZeroSizedPictureBoxMissesThePixelTest)
{
    archive->Add("margins", MarginPicture());
    StartGlobal();
    CSpriteSurface surface;
    ASSERT_TRUE(surface.LoadCG("margins", true));
    // An area over the left margin alone: the canvas box keeps 2 pixels, the picture box none.
    SPartsDrawState state = StateAt(10, 10);
    // Columns 0 and 1 of the canvas are margin and the picture starts at column 2, so cutting to
    // width 2 leaves the picture box with no width.
    state.displayArea = {0, 0, 2, 8};
    surface.Place(state);
    EXPECT_EQ(Corners(surface, true), (std::vector<float>{10, 10, 12, 10, 10, 18, 12, 18}));
    EXPECT_TRUE(surface.HitTest(10, 13, false));
    // The canvas box contains the point, but a box without width has no texel to map it to. The
    // answer must be a miss.
    EXPECT_FALSE(surface.HitTest(10, 13, true));
}

TEST_F(CSpriteTest, RotatedQuadsMapBackPerspectiveCorrect)
{
    // Opaque left half, transparent right half.
    std::vector<Colour> pixels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 64; ++x) {
            pixels.push_back(x < 32 ? kRed : kClear);
        }
    }
    AddPicture("half", Pixels(64, 4, pixels));
    StartGlobal();
    CSpriteSurface surface;
    ASSERT_TRUE(surface.LoadCG("half", true));
    SPartsDrawState state;
    partsengine::SPartsDrawParameters p;
    // The anchor is the picture's centre, so the turn about the vertical axis moves one side
    // nearer and the other further away. Scaled by 3 and 10, the picture is 192 x 40 before the
    // turn.
    p.x = 100;
    p.y = 50;
    p.scaleX = 3;
    p.scaleY = 10;
    p.rotationY = 70;
    p.originMode = 5;
    state.Combine(p);
    surface.Place(state);
    // Without a real rotation the quad would be flat, the linear and the true mapping would agree,
    // and the test would prove nothing.
    ASSERT_TRUE(state.transform.rotated);
    const auto& c = surface.GetEngineSprite()->screenCorners;
    ASSERT_GT(std::fabs(c[0].z - c[1].z), 1e-4f) << "the turn must leave the corners at different depths";

    // Where the texture's middle column lands on screen, and where a linear
    // mapping would put it.
    const partsengine::SPoint2 middle[4] = {{0, -2}, {0.001f, -2}, {0, 2}, {0.001f, 2}};
    partsengine::SVertex4 projected[4];
    partsengine::ProjectQuad(state.transform.matrix, middle, state.transform.centreX, state.transform.centreY,
                             projected, state.GetProjection());
    // Dividing by w applies the perspective, and half the screen width turns the result into
    // pixels, the unit of screenCorners.
    const float trueMiddle = projected[0].x / projected[0].w * kScreenWidth / 2;
    const float linearMiddle = (c[0].x + c[1].x) / 2;
    // Over 3 pixels apart, the point halfway is more than 1.5 from either middle. Rounding moves
    // it by at most 0.5, so it stays strictly between them.
    ASSERT_GT(std::fabs(trueMiddle - linearMiddle), 3.0f);
    const int y = 50;
    const bool leftIsLower = c[0].x < c[1].x;
    auto inside = [&](float x) { return static_cast<int>(std::lround(x)); };
    const int between = inside((trueMiddle + linearMiddle) / 2);
    // The opaque half runs from corner 0 to the true middle. The point hits if it lies on that
    // side, whichever way round the turn has put the quad on screen. A linear mapping would give
    // the opposite answer here.
    const bool expectHit = leftIsLower ? between < trueMiddle : between > trueMiddle;
    EXPECT_EQ(surface.HitTest(between, y, true), expectHit) << "between the linear and the true middle";
    // Halfway from corner 0 to the middle is well inside the red half; the matching point from
    // corner 1 is in the clear half, where only the box test hits.
    EXPECT_TRUE(surface.HitTest(inside(c[0].x + (trueMiddle - c[0].x) * 0.5f), y, true));
    EXPECT_FALSE(surface.HitTest(inside(c[1].x + (trueMiddle - c[1].x) * 0.5f), y, true));
    EXPECT_TRUE(surface.HitTest(inside(c[1].x + (trueMiddle - c[1].x) * 0.5f), y, false));
}

TEST_F(CSpriteTest, MirroredLoadsByMode)
{
    AddPicture("pic", Pixels(2, 2, {kRed, kBlue, kClear, kRed}));
    StartGlobal();
    struct Case {
        int mode;
        bool result;
        std::vector<Colour> pixels;
    };
    // Pixels are listed row by row. From red, blue over clear, red, mode 1 swaps the columns and
    // gives blue, red over red, clear; mode 2 swaps the rows and gives clear, red over red, blue.
    const Case cases[] = {
        {0, true, {kRed, kBlue, kClear, kRed}},
        {1, true, {kBlue, kRed, kRed, kClear}},
        {2, true, {kClear, kRed, kRed, kBlue}},
        // Mode 3 asks for an impossible size and 4 is unknown: both fail with the CG loaded as it is.
        {3, false, {kRed, kBlue, kClear, kRed}},
        {4, false, {kRed, kBlue, kClear, kRed}},
    };
    for (const Case& c : cases) {
        // A new surface for each case, so the pixels seen after a failing mode come from its own
        // load and not from an earlier case.
        CSpriteSurface surface;
        EXPECT_EQ(surface.LoadCGMirrored("pic", c.mode), c.result) << c.mode;
        Holder s = surface.GetSurface();
        ASSERT_TRUE(s) << c.mode;
        EXPECT_EQ(
            (std::vector<Colour>{At(s.Get(), 0, 0), At(s.Get(), 1, 0), At(s.Get(), 0, 1), At(s.Get(), 1, 1)}),
            c.pixels)
            << c.mode;
    }
}

TEST_F(CSpriteTest, RegionsCutTheCanvas)
{
    AddPicture("strip", Pixels(4, 1, {kRed, kBlue, {0, 255, 0, 255}, {9, 9, 9, 255}}));
    archive->Add("margins", MarginPicture());
    StartGlobal();
    CSpriteSurface surface;
    // Columns 1 and 2 are cut out. The height 65535 is far more than the picture has and is
    // limited to the single row there is.
    ASSERT_TRUE(surface.LoadCGRegion("strip", common::CRect(1, 0, 2, 65535)));
    Holder cut = surface.GetSurface();
    ASSERT_EQ(cut->GetWidth(), 2);
    EXPECT_EQ(cut->GetHeight(), 1);
    EXPECT_EQ(At(cut.Get(), 0, 0), kBlue);
    EXPECT_EQ(At(cut.Get(), 1, 0), (Colour{0, 255, 0, 255}));

    // The area is in canvas coordinates. Cutting from (1, 0) puts the picture's first pixel,
    // canvas (2, 1), at (1, 1) of the result; row 0 and column 0 are margin.
    ASSERT_TRUE(surface.LoadCGRegion("margins", common::CRect(1, 0, 4, 3)));
    cut = surface.GetSurface();
    ASSERT_EQ(cut->GetWidth(), 4);
    ASSERT_EQ(cut->GetHeight(), 3);
    EXPECT_EQ(At(cut.Get(), 0, 0), kClear);
    EXPECT_EQ(At(cut.Get(), 0, 1), kClear) << "column 1 of the canvas is margin";
    EXPECT_EQ(At(cut.Get(), 1, 1), kRed);
    EXPECT_EQ(At(cut.Get(), 3, 2), kRed);

    // The area starts at x 9 of a picture 4 wide, so the load succeeds with all 4 columns. Only a
    // missing CG makes it fail.
    ASSERT_TRUE(surface.LoadCGRegion("strip", common::CRect(9, 0, 2, 2)))
        << "an area beyond the canvas is ignored";
    EXPECT_EQ(surface.GetSurface()->GetWidth(), 4);
    EXPECT_FALSE(surface.LoadCGRegion("missing", common::CRect(0, 0, 1, 1)));
}

TEST_F(CSpriteTest, CreatedSurfacesRefuseSidesBelowOne)
{
    CSpriteSurface surface;
    // A refused size must not leave a half-made sprite behind, hence the check that no engine
    // sprite exists.
    EXPECT_FALSE(surface.CreateSurface(0, 5, 0, 0, 0, 0));
    EXPECT_FALSE(surface.CreatePixelOnlySurface(5, -1));
    EXPECT_FALSE(surface.HasEngineSprite());
    // 257 is 256 + 1, so the red byte becomes 1; creation wraps where SetPixel clamps.
    ASSERT_TRUE(surface.CreateSurface(2, 1, 257, 2, 3, 4));
    EXPECT_EQ(At(surface.GetSurface().Get(), 1, 0), (Colour{1, 2, 3, 4})) << "each byte takes the low 8 bits";
    ASSERT_TRUE(surface.CreatePixelOnlySurface(3, 2));
    EXPECT_FALSE(surface.HasAlphaMap());
    EXPECT_EQ(surface.Width(), 3);
    // Resizing also changes the reported Width. A side of 0 is refused, as it is for creation.
    ASSERT_TRUE(surface.ResizeNearest(6, 4));
    EXPECT_EQ(surface.Width(), 6);
    EXPECT_FALSE(surface.ResizeBilinear(0, 4));
}

}  // namespace
}  // namespace spritetest
