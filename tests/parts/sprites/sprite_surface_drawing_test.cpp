/*
 * Draws on sprite surfaces through fills, per-pixel effects, lines, copies, ellipses, polygons and
 * coverage, and checks the pixels that result. A test usually makes a surface of one known colour,
 * runs one operation, then reads single pixels or a whole row back from the surface itself. Return
 * values are checked as well, because an operation may succeed without writing anything, or refuse
 * and leave the pixels alone. Some tests also read the dirty rectangle, which must cover what was
 * written and no more. The line test draws the same lines on a plain canvas and compares the two
 * pixel by pixel.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "images/shape_canvas.h"
#include "images/shape_lines.h"
#include "sprite_fixture.h"

namespace spritetest {
namespace {

using partsengine::CSpriteSurface;

constexpr Colour kGrey = {100, 100, 100, 255};

// A 10 x 6 surface of one colour with an alpha map.
class CDrawingTest : public CSpriteTest {
protected:
    // Replaces the whole surface, so a table-driven test calls it once per case to drop what the
    // case before drew. The assertion inside returns only from this helper; the calling test
    // carries on after a failure.
    void Fill(Colour c, int width = 10, int height = 6)
    {
        ASSERT_TRUE(surface().CreateSurface(width, height, c[0], c[1], c[2], c[3]));
    }
    // Asks for the surface again on each read instead of keeping a pointer, since a write or a new
    // CreateSurface may put another surface behind the sprite.
    Colour Px(int x, int y) { return At(surface().GetSurface().Get(), x, y); }
    // The columns of a row whose pixel differs from the colour.
    std::string Row(int y, Colour background)
    {
        // Gives one character per column, '.' for the background and '#' for anything else. The
        // comparison takes in alpha too, so a pixel whose alpha alone changed shows as '#'.
        std::string out;
        for (int x = 0; x < surface().GetSurface()->GetWidth(); ++x) {
            out += Px(x, y) == background ? '.' : '#';
        }
        return out;
    }

    // Made on first use, once the fixture has installed the surface factory.
    CSpriteSurface& surface()
    {
        if (!made) {
            made.emplace();
        }
        return *made;
    }

    // As a member of the derived fixture it is destroyed before the members of CSpriteTest, so the
    // sprite goes before what the base fixture holds.
    std::optional<CSpriteSurface> made;
};

TEST_F(CDrawingTest, RectanglesAreNormalisedAndClipped)
{
    struct Case {
        const char* name;
        int x, y, w, h;
        bool result;
        std::string row2;
    };
    // Row 2 is read because the rectangles that draw all cross it. A width of -5 from x 10 covers
    // columns 5 to 9; x -3 with width 5 covers -3 to 1, of which 0 and 1 are on the surface. In
    // the last case x plus width exceeds the int range, and a refusal is expected, not a rectangle
    // wrapped round onto the surface.
    const Case cases[] = {
        {"inside", 2, 1, 3, 3, true, "..###....."},
        {"negative width fills to the left", 10, 1, -5, 3, true, ".....#####"},
        {"clipped at the left", -3, 2, 5, 1, true, "##........"},
        {"entirely outside", 12, 0, 4, 4, false, ".........."},
        {"zero height", 0, 2, 5, 0, false, ".........."},
        {"far off", INT32_MAX - 1, 0, INT32_MAX, 4, false, ".........."},
    };
    for (const Case& c : cases) {
        Fill(kGrey);
        // The result tells whether anything was left to fill after clipping, so an empty or fully
        // clipped rectangle gives false and an unchanged row.
        EXPECT_EQ(surface().FillColor(c.x, c.y, c.w, c.h, 255, 0, 0), c.result) << c.name;
        EXPECT_EQ(Row(2, kGrey), c.row2) << c.name;
    }
    CSpriteSurface none;
    EXPECT_FALSE(none.FillColor(0, 0, 1, 1, 0, 0, 0)) << "without an engine sprite";
}

TEST_F(CDrawingTest, ColourEffectsPerPixel)
{
    struct Case {
        const char* name;
        Colour before;
        std::function<bool(CSpriteSurface&)> op;
        Colour after;
    };
    // The expected values fix the rounding and the range handling. Alpha 1 times 128 / 255 is
    // about 0.5 and becomes 0, so the product is cut, not rounded up. Red 255 turns into grey 76
    // (0.299 of 255 is 76.2). Adding 300 to 10 stops at 255, while adding -5 leaves 20 as it was.
    // The alpha-only fill wraps 257 to 1, but the colour and alpha fill clamps 300 to 255 and -1
    // to 0.
    const Case cases[] = {
        {"multiply alpha 128 of 255",
         {9, 9, 9, 255},
         [](CSpriteSurface& s) { return s.MultiplyAlpha(0, 0, 10, 6, 128); },
         {9, 9, 9, 128}},
        {"multiply alpha 128 of 1",
         {9, 9, 9, 1},
         [](CSpriteSurface& s) { return s.MultiplyAlpha(0, 0, 10, 6, 128); },
         {9, 9, 9, 0}},
        {"greyscale of red",
         {255, 0, 0, 7},
         [](CSpriteSurface& s) { return s.Greyscale(0, 0, 10, 6); },
         {76, 76, 76, 7}},
        {"add saturates and ignores negatives",
         {10, 20, 250, 255},
         [](CSpriteSurface& s) { return s.AddColor(0, 0, 10, 6, 300, -5, 10); },
         {255, 20, 255, 255}},
        {"multiply through the table",
         {255, 128, 10, 255},
         [](CSpriteSurface& s) { return s.MultiplyColor(0, 0, 10, 6, 128, 255, 0); },
         {128, 128, 0, 255}},
        {"alpha fill takes the low byte",
         {1, 2, 3, 4},
         [](CSpriteSurface& s) { return s.FillAlphaOnly(0, 0, 10, 6, 257); },
         {1, 2, 3, 1}},
        {"colour and alpha fill clamps",
         {1, 2, 3, 4},
         [](CSpriteSurface& s) { return s.FillColorAlpha(0, 0, 10, 6, 300, -1, 5, 6); },
         {255, 0, 5, 6}},
        {"blend fill weight 255 is the colour",
         {0, 0, 0, 9},
         [](CSpriteSurface& s) { return s.BlendFill(0, 0, 10, 6, 200, 100, 50, 255); },
         {200, 100, 50, 9}},
        {"blend fill weight 0 keeps the pixel",
         {7, 8, 9, 9},
         [](CSpriteSurface& s) { return s.BlendFill(0, 0, 10, 6, 200, 100, 50, 0); },
         {7, 8, 9, 9}},
    };
    for (const Case& c : cases) {
        Fill(c.before);
        EXPECT_TRUE(c.op(surface())) << c.name;
        // The operations cover the full 10 x 6 surface, so one inner pixel stands for the rest.
        // Comparing all four channels also shows that colour effects keep alpha and alpha effects
        // keep colour.
        EXPECT_EQ(Px(4, 3), c.after) << c.name;
    }
}

TEST_F(CDrawingTest, BlendWeightsOutsideTheTableAreRefused)
{
    // Weights 0 and 255 are accepted in the test above; -1 and 256 are the first values past
    // either end. A refusal must come before any write, hence the check of the pixel.
    for (int weight : {-1, 256, INT32_MIN, INT32_MAX}) {
        Fill(kGrey);
        EXPECT_FALSE(surface().BlendFill(0, 0, 10, 6, 255, 255, 255, weight)) << weight;
        EXPECT_EQ(Px(0, 0), kGrey) << weight;
    }
}

TEST_F(CDrawingTest, PixelWritersStayOnThePictureAndKeepColourOnlyAlpha)
{
    // A surface made this way has no alpha map, and its pixels read back with alpha 0.
    ASSERT_TRUE(surface().CreatePixelOnlySurface(4, 4));
    EXPECT_TRUE(surface().SetAlpha(1, 1, 200)) << "no alpha map: nothing to write, still true";
    EXPECT_EQ(Px(1, 1)[3], 0);
    EXPECT_EQ(surface().GetDirtyRect().width, 0) << "and the dirty rectangle does not grow";
    // Out-of-range components are clamped: 300 is stored as 255 and -4 as 0. Alpha still reads 0,
    // as there is no map to hold it.
    EXPECT_TRUE(surface().SetPixel(2, 3, 300, 5, -4));
    EXPECT_EQ(Px(2, 3), (Colour{255, 5, 0, 0}));
    EXPECT_FALSE(surface().SetPixel(4, 0, 1, 1, 1));
    EXPECT_FALSE(surface().SetPixelAlpha(-1, 0, 1, 1, 1, 1));
    // Only the write at (2, 3) reached the picture, so the rectangle is that one pixel. The
    // refused writes at x 4 and x -1 must not have widened it.
    const auto dirty = surface().GetDirtyRect();
    EXPECT_EQ((std::vector<int>{dirty.x, dirty.y, dirty.width, dirty.height}),
              (std::vector<int>{2, 3, 1, 1}));
}

TEST_F(CDrawingTest, ACanvasWiderThanItsPictureIsWrittenOnlyWhereThePictureIs)
{
    // The margins add up to the canvas: 2 + 5 + 3 = 10 wide and 1 + 5 + 2 = 8 high. Loaded with
    // true, the surface holds just the 5 x 5 picture although Width reports 10, so writers must
    // take their limits from the surface and not from Width.
    archive->Add("margins", cgconv::MakePCF(10, 8, 32, "margins", 2, 1, 3, 2, cgtest::SolidQNT(5, 5, kGrey)));
    StartGlobal();
    ASSERT_TRUE(surface().LoadCG("margins", true));
    ASSERT_EQ(surface().Width(), 10);
    EXPECT_FALSE(surface().SetPixel(7, 2, 1, 1, 1)) << "inside the canvas, outside the picture's pixels";
    EXPECT_TRUE(surface().FillColor(0, 0, 10, 8, 1, 2, 3));
    // (4, 4) is the last pixel of the 5 x 5 surface. The fill asked for 10 x 8 and was cut to the
    // part that exists.
    EXPECT_EQ(Px(4, 4), (Colour{1, 2, 3, 255}));
    EXPECT_TRUE(surface().DrawThinLinePixel(0, 0, 9, 7, 9, 9, 9));
}

TEST_F(CDrawingTest, ThinLinesClipAndStep)
{
    ASSERT_TRUE(surface().CreateSurface(5, 10, 0, 0, 0, 255));
    // Both ends lie outside the 5 columns, so the line must be clipped to columns 0 to 4 and still
    // stay on row 5.
    ASSERT_TRUE(surface().DrawThinLinePixel(-10, 5, 10, 5, 255, 255, 255));
    EXPECT_EQ(Row(5, {0, 0, 0, 255}), "#####");
    EXPECT_EQ(Row(4, {0, 0, 0, 255}), ".....");
    EXPECT_TRUE(surface().DrawThinLinePixel(-5, -5, -1, -1, 1, 1, 1))
        << "wholly off the surface: nothing, true";

    ASSERT_TRUE(surface().CreateSurface(5, 5, 0, 0, 0, 255));
    ASSERT_TRUE(surface().DrawThinLinePixel(0, 0, 4, 4, 255, 255, 255));
    for (int y = 0; y < 5; ++y) {
        std::string expected(5, '.');
        expected[y] = '#';
        EXPECT_EQ(Row(y, {0, 0, 0, 255}), expected) << "one pixel per row, row " << y;
    }
    // Row 4 is black at column 2, since the diagonal above touched only column 4 there. The alpha
    // line must change 255 to 7 and leave the colour alone.
    ASSERT_TRUE(surface().DrawThinLineAlpha(0, 4, 4, 4, 7));
    EXPECT_EQ(Px(2, 4), (Colour{0, 0, 0, 7}));
}

// A sprite's surface and the plain canvas draw one-pixel lines through the same
// software target: every step direction, reversed ends and clipped ends give the
// same pixels on both, colour and alpha.
TEST_F(CDrawingTest, ThinLinesMatchThePlainCanvas)
{
    struct SLine {
        int x0, y0, x1, y1;
    };
    // On the 12 x 9 surface these are shallow and steep lines with their reversals, lines whose
    // ends are cut off at both sides, a single point, and one line wholly outside.
    const SLine lines[] = {
        {0, 0, 11, 3},  {11, 3, 0, 0},  {2, 0, 4, 8},  {4, 8, 2, 0}, {-6, 9, 14, -2},
        {3, -4, 3, 20}, {-9, 5, 30, 5}, {11, 0, 0, 8}, {5, 5, 5, 5}, {20, 20, 30, 30},
    };
    // Four different channel values, so that two channels swapped by either side would show up as
    // a difference.
    const Colour background = {10, 20, 30, 40};
    for (const SLine& l : lines) {
        SCOPED_TRACE(testing::Message() << l.x0 << "," << l.y0 << " - " << l.x1 << "," << l.y1);
        Fill(background, 12, 9);
        cgtest::SurfacePtr plain = cgtest::SolidSurface(12, 9, background);
        shapedraw::CShapeCanvas canvas(plain.Get());
        EXPECT_EQ(surface().DrawThinLinePixel(l.x0, l.y0, l.x1, l.y1, 300, 128, -5),
                  canvas.DrawThinLinePixel(l.x0, l.y0, l.x1, l.y1, 300, 128, -5));
        // Swapping the x ends gives the other diagonal of the same box, so each entry also tries
        // the opposite slope.
        EXPECT_EQ(surface().DrawThinLineAlpha(l.x1, l.y0, l.x0, l.y1, 77),
                  canvas.DrawThinLineAlpha(l.x1, l.y0, l.x0, l.y1, 77));
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 12; ++x) {
                // An assertion, so the first difference ends the test instead of reporting up to
                // 108 pixels for each line.
                ASSERT_EQ(Px(x, y), At(plain.Get(), x, y)) << "pixel " << x << "," << y;
            }
        }
    }
}

TEST_F(CDrawingTest, CopiesClipOnlyTheDestination)
{
    Fill({0, 0, 0, 0});
    // The four source alphas are 255, 255, 128 and 0, giving opaque, half and fully transparent
    // pixels to tell the copy methods apart.
    Holder source = Pixels(4, 1, {{10, 0, 0, 255}, {20, 0, 0, 255}, {30, 0, 0, 128}, {40, 0, 0, 0}});
    // Only destination column 0 remains after clipping. The source is still read from its own
    // first column, so the pixel is 10 and not the 40 of column 3.
    ASSERT_TRUE(surface().CopySurface(-3, 0, source.Get(), 4, 1));
    EXPECT_EQ(Px(0, 0), (Colour{10, 0, 0, 255})) << "from the source's column 0, not 3";
    EXPECT_EQ(Px(1, 0), (Colour{0, 0, 0, 0}));

    Fill({100, 100, 100, 50});
    // Each method below writes to its own row, so the results do not mix. Where the source alpha
    // is 0, both blends leave the destination as it was.
    ASSERT_TRUE(surface().BlendSurface(0, 1, source.Get(), 0, 0, 4, 1));
    EXPECT_EQ(Px(0, 1), (Colour{10, 0, 0, 50})) << "destination alpha kept";
    EXPECT_EQ(Px(3, 1), (Colour{100, 100, 100, 50}));
    // Unlike BlendSurface this one also updates the destination alpha: 50 becomes 255 under an
    // opaque source pixel and stays 50 under a transparent one.
    ASSERT_TRUE(surface().AlphaBlendSurface(0, 2, source.Get(), 0, 0, 4, 1));
    EXPECT_EQ(Px(0, 2)[3], 255);
    EXPECT_EQ(Px(3, 2)[3], 50);
    // This pair splits the pixel: AlphaPaintSurface takes only the source alpha, 128, and
    // CopySurfaceColor only its colour, 30.
    ASSERT_TRUE(surface().AlphaPaintSurface(0, 3, source.Get(), 4, 1));
    EXPECT_EQ(Px(2, 3), (Colour{100, 100, 100, 128}));
    ASSERT_TRUE(surface().CopySurfaceColor(0, 4, source.Get(), 4, 1));
    EXPECT_EQ(Px(2, 4), (Colour{30, 0, 0, 50}));

    // A source smaller than the rectangle gives what it has.
    Fill(kGrey);
    ASSERT_TRUE(surface().CopySurface(0, 0, source.Get(), 10, 6));
    EXPECT_EQ(Px(3, 0), (Colour{40, 0, 0, 0}));
    EXPECT_EQ(Px(4, 0), kGrey);
    EXPECT_FALSE(surface().BlendSurface(0, 0, source.Get(), 4, 0, 2, 1))
        << "a source rectangle off the source";
    // Columns -1 and 0 are asked for. Column 0 exists, yet the call is refused: the source
    // rectangle is not clipped as the destination is.
    EXPECT_FALSE(surface().BlendSurface(0, 0, source.Get(), -1, 0, 2, 1));
    EXPECT_FALSE(surface().CopySurface(0, 0, nullptr, 2, 1));
}

TEST_F(CDrawingTest, EqualRadiiDrawACircleWhateverTheRotation)
{
    // Draws on a fresh black surface and joins the red values of all 21 x 21 pixels into a string,
    // so two drawings can be compared in one step.
    auto draw = [&](int rx, int ry, int rotation) {
        CSpriteSurface s;
        EXPECT_TRUE(s.CreateSurface(21, 21, 0, 0, 0, 255));
        EXPECT_TRUE(s.DrawEllipsePixel(10, 10, rx, ry, 255, 255, 255, 2, rotation));
        Holder h = s.GetSurface();
        std::string out;
        for (int y = 0; y < 21; ++y) {
            for (int x = 0; x < 21; ++x) {
                out += std::to_string(At(h.Get(), x, y)[0]) + ",";
            }
        }
        return out;
    };
    EXPECT_EQ(draw(8, 8, 0), draw(8, 8, 45));
    // Unequal radii must react to the rotation; without this check the equality above would also
    // hold if the angle were ignored.
    EXPECT_NE(draw(8, 4, 0), draw(8, 4, 45)) << "an ellipse turns";
    CSpriteSurface none;
    EXPECT_FALSE(none.DrawEllipsePixel(1, 1, 2, 2, 1, 1, 1, 1, 0));
}

TEST_F(CDrawingTest, CoverageIsAppliedInThreeModesOnly)
{
    Fill({0, 0, 0, 0});
    ASSERT_TRUE(surface().ResetCoverage());
    shapedraw::CSpanBuffer square;
    shapedraw::RectToPolygon(square, 2, 1, 4, 3, true);
    // The polygon goes into the coverage map only; the surface stays as it was until ApplyCoverage
    // succeeds. The two refused modes below must leave the map usable for the third call.
    ASSERT_TRUE(surface().FillPolygonCoverage(square));
    EXPECT_FALSE(surface().ApplyCoverage(4, 255, 255, 255, 255));
    EXPECT_FALSE(surface().ApplyCoverage(0, 255, 255, 255, 255));
    ASSERT_TRUE(surface().ApplyCoverage(3, 255, 255, 255, 255));
    EXPECT_EQ(Px(3, 2), (Colour{255, 255, 255, 255}));
    EXPECT_EQ(Px(0, 0), (Colour{0, 0, 0, 0}));
    const auto dirty = surface().GetDirtyRect();
    const auto& map = surface().Coverage().Bounds();
    // The dirty rectangle stores a size and the map stores inclusive edges, hence the - 1. A width
    // of 4 from x 2, for example, ends at column 5.
    EXPECT_EQ((std::vector<int>{dirty.x, dirty.y, dirty.x + dirty.width - 1, dirty.y + dirty.height - 1}),
              (std::vector<int>{map.left, map.top, map.right, map.bottom}))
        << "the dirty rectangle grows by the map's box";
    EXPECT_EQ(dirty.x, 2);

    CSpriteSurface none;
    EXPECT_FALSE(none.ResetCoverage());
}

TEST_F(CDrawingTest, ShapesWriteTheirModes)
{
    Fill({0, 0, 0, 255});
    // The list holds x, y pairs: the corners (1, 1), (8, 1), (8, 4) and (1, 4). Pixel (0, 0) lies
    // outside and must stay black.
    ASSERT_TRUE(surface().FillPolygonPixel({1, 1, 8, 1, 8, 4, 1, 4}, 200, 0, 0, false, 0));
    EXPECT_EQ(Px(4, 2), (Colour{200, 0, 0, 255}));
    EXPECT_EQ(Px(0, 0), (Colour{0, 0, 0, 255}));
    // Inside the ellipse the given colour and the alpha 60 replace the red left by the polygon.
    ASSERT_TRUE(surface().FillEllipseRectBlend(0, 0, 9, 5, 0, 0, 90, 60, 0));
    EXPECT_EQ(Px(4, 2), (Colour{0, 0, 90, 60}));
    // Neither earlier shape wrote any green, so green above 0 can come only from the pie. Angles 0
    // to 90 run from the right towards the bottom, because y grows downwards.
    ASSERT_TRUE(surface().FillPieRectPixel(0, 0, 9, 5, 0, 90, 0, 255, 0, 0));
    EXPECT_GT(Px(6, 3)[1], 0) << "the quarter below and right of the centre";
    EXPECT_EQ(Px(1, 1)[1], 0);
}

}  // namespace
}  // namespace spritetest
