// Parts sprites on a real OpenGL context, through the parts engine's frame:
// parts of every basic kind are made in the engine's main scene, the frame
// runs as "PartsEngine" function 12 runs it, the sprite engine builds and the
// view's capture is read back, against the frame worked out in C++ from each
// part's draw state, its picture and the sprite shader's colour rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graph_engine.h"
#include "graphics/sprite_engine.h"
#include "graphics/sprite_engine_component.h"
#include "graphics/sprite_engine_fixture.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_engine_component.h"
#include "parts/core/gui_parts_view.h"
#include "parts/library/partsengine_library.h"
#include "parts/sprites/cg_detection_sprite.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/gauge_sprite.h"
#include "parts/sprites/ll_parts.h"
#include "parts/sprites/loop_cg_sprite.h"
#include "parts/sprites/numeral_sprite.h"
#include "parts/sprites/rectangle_detection_sprite.h"
#include "reference_composite.h"
#include "sprite_fixture.h"
#include "support/gpu_engine_fixture.h"
#include "support/script_arguments.h"

namespace spritetest {
namespace {

using namespace partsengine;
using Rgb = std::array<int, 3>;
// The screen, the projection, the capture and the reference share this one size, so pixel
// positions mean the same in all of them. The last test also relies on it splitting into four
// cells of 128 x 128.
constexpr int kSpritesScreenSize = 256;
constexpr int kFrameFunction = 12;

// Red tells the column and green the row. For x and y from 0 to 15 they run from 8 to 248 and blue
// falls no lower than 255 - 225 = 30, so nothing wraps in a byte and no texel is black. Larger
// coordinates would wrap.
Colour Mix(int x, int y)
{
    return {static_cast<uint8_t>(x * 16 + 8), static_cast<uint8_t>(y * 16 + 8),
            static_cast<uint8_t>(255 - x * y), 255};
}

// Four blocks of 8 x 8 texels: red, green / blue, white.
Holder Quarters()
{
    std::vector<Colour> pixels;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const bool right = x >= 8, bottom = y >= 8;
            pixels.push_back(!bottom ? (right ? Colour{0, 255, 0, 255} : Colour{255, 0, 0, 255})
                                     : (right ? Colour{255, 255, 255, 255} : Colour{0, 0, 255, 255}));
        }
    }
    return Pixels(16, 16, pixels);
}

// Every texel its own colour, so a misplaced texel shows; alpha falling from
// the top-left corner and never 0, so a part's extent shows against black.
Holder Soft()
{
    std::vector<Colour> pixels;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            Colour c = Mix(x, y);
            // Runs from 255 at (0, 0) down to 255 - 30 * 6 = 75 at (15, 15).
            c[3] = static_cast<uint8_t>(255 - (x + y) * 6);
            pixels.push_back(c);
        }
    }
    return Pixels(16, 16, pixels);
}

// The same colours, opaque.
Holder Opaque()
{
    std::vector<Colour> pixels;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            pixels.push_back(Mix(x, y));
        }
    }
    return Pixels(16, 16, pixels);
}

// SetUp registers the pictures, opens the context and only then makes the parts engine. A test
// sets up its parts, calls Frame, and reads the result through At, which needs the capture that
// Frame leaves in shot_.
class GpuPartsSprites : public CSpriteTest {
protected:
    void SetUp() override
    {
        CSpriteTest::SetUp();
        SetPartsScreenSize(kSpritesScreenSize, kSpritesScreenSize);
        CreateDefaultProjection(kSpritesScreenSize, kSpritesScreenSize);
        pictures_["quarters"] = Quarters();
        pictures_["soft"] = Soft();
        pictures_["opaque"] = Opaque();
        // The glyphs differ in red only, 20 apart, so a captured pixel tells which one was drawn:
        // g5 has red 100 and g7 has 140.
        for (int g = 0; g < kNumeralGlyphCount; ++g) {
            pictures_["g" + std::to_string(g)] =
                cgtest::SolidSurface(4, 6, {static_cast<uint8_t>(g * 20), 100, 200, 255});
        }
        // The parts load these pictures by name, and the reference samples the same surfaces
        // through Picture.
        for (const auto& [name, picture] : pictures_) {
            AddPicture(name, picture);
        }
        StartGlobal();
        VEYRA_NEED_GPU(gpu_.Open(kSpritesScreenSize, kSpritesScreenSize));
        ASSERT_TRUE(gpu_.StartSharedSprites());
        // The factory is in place before the engine, and so before a test asks for its first part.
        InstallLLPartsFactory();
        SetGUIEngine(std::make_unique<CGUIEngine>());
    }
    void TearDown() override
    {
        // The parts engine goes while the factory and the OpenGL context are still there.
        // GoogleTest runs TearDown even when SetUp ended early, so these calls may also come when
        // no engine was made.
        SetGUIEngine(nullptr);
        SetGUIEngineInterface(nullptr);
        SetLLPartsFactory(nullptr);
        gpu_.Close();
        CSpriteTest::TearDown();
    }

    // A part of the main scene at (x, y), point-sampled unless asked.
    static CGUIComponent& Part(int32_t number, float x, float y)
    {
        // The returned reference does not own the part: it is good only as long as the main scene
        // keeps it. Tests number their parts from 1 and use a number once.
        CGUIComponent& part = *GetGUIEngine()->MainScene().GetComponent(number);
        part.SetPos(x, y);
        // With point sampling and no scaling each pixel shows exactly one texel. Tests that want
        // filtering switch it on after this call.
        part.Model().textureFiltering = 0;
        return part;
    }
    // Sprite has to be the class that belongs to kind. The smart pointer ends with this function,
    // so the reference counts on the part's view to hold the sprite.
    template <class Sprite>
    static Sprite& Slot(CGUIComponent& part, int32_t kind)
    {
        auto sprite = part.GetPartsView()->GetSlotSprite<Sprite>(kind, 1);
        EXPECT_TRUE(sprite);
        return *sprite.Get();
    }

    // The program's frame, then the sprite engine's build, and the view's capture.
    void Frame(int32_t elapsed)
    {
        // The arguments go in the order the function expects them, the elapsed time twice. The
        // dispatcher answers with the result slot it was given, which is what the check below
        // compares.
        std::vector<ryn3vm::ScriptArgument> frame;
        frame.push_back(scriptargs::Int(elapsed));
        frame.push_back(scriptargs::Int(elapsed));
        frame.push_back(scriptargs::Bool(true));
        frame.push_back(scriptargs::Float(1.0f));
        frame.push_back(scriptargs::Float(1.0f));
        ryn3vm::ScriptValue result;
        ASSERT_EQ(PartsEngineDispatch(&result, kFrameFunction, &frame), &result);
        vosket::CSpriteEngine& sprites = *vosket::GetSpriteEngine();
        // The build comes before the capture, so that the capture shows what this frame changed.
        ASSERT_TRUE(sprites.Update());
        // Starts from 0x55 and not 0, so that pixels the capture failed to write do not pass for
        // the black background.
        shot_ = MakeSurface(kSpritesScreenSize, kSpritesScreenSize, 0x55);
        ASSERT_TRUE(sprites.CaptureScreen(shot_.Get()));
    }

    ISurface* Picture(const std::string& name) { return pictures_.at(name).Get(); }

    // The part's picture box at its origin, showing the texels (u, v) to (u + w, v + h).
    SReferenceQuad Box(const CGUIComponent& part, const std::string& picture, float left, float top, int u,
                       int v, int w, int h)
    {
        // The origin is worked out from the w x h texels shown, not from the whole picture, so a
        // part cut to 9 x 11 turns about the middle of the cut. left and top then move the box
        // within the part, as a gauge filled from its far end needs.
        const SPartsDrawState& state = part.GetDrawState();
        const float ox = static_cast<float>(OriginOffsetX(state.originMode, w));
        const float oy = static_cast<float>(OriginOffsetY(state.originMode, h));
        return QuadOf(state, Picture(picture), left + ox, top + oy, static_cast<float>(w),
                      static_cast<float>(h), static_cast<float>(u), static_cast<float>(v),
                      static_cast<float>(u + w), static_cast<float>(v + h));
    }

    // Red, green and blue as ints, so that they compare with plain numbers; the fourth byte is
    // left out.
    Rgb At(int x, int y) const
    {
        const uint8_t* p = shot_->GetPixelAddress(x, y);
        return {p[0], p[1], p[2]};
    }

    // Owns the surfaces for the whole test, since Picture hands out bare pointers to them.
    std::map<std::string, Holder> pictures_;
    testsupport::GpuEngine gpu_;
    Holder shot_;
};

// Each of the first parts changes one thing or a few, and the last puts many together. They stand
// apart on the screen without overlapping, so the place of a wrong pixel tells which case broke,
// and the drawing order does not matter.
TEST_F(GpuPartsSprites, CGPartsOfTheFrameEqualTheReference)
{
    // The defaults change nothing: full multiply, no add, full alpha, scale 1. A case therefore
    // names only what it tries out.
    struct Case {
        const char* name;
        const char* picture;
        float x, y;
        int originMode = 1;
        // Width 0: the whole picture.
        int area[4] = {0, 0, 0, 0};
        int multiply[3] = {255, 255, 255};
        int add[3] = {0, 0, 0};
        bool subtract = false;
        int alpha = 255;
        bool flipH = false, flipV = false;
        bool clipOn = false;
        int clip[4] = {0, 0, 0, 0};
        bool filtered = false;
        float scale = 1;
    };
    std::vector<Case> cases(16);
    cases[0] = {"plain", "quarters", 8, 8};
    cases[1] = {"origin 5", "quarters", 96, 32, 5};
    cases[2] = {"origin 9", "quarters", 184, 56, 9};
    cases[3] = {"origin 3", "soft", 248, 8, 3};
    // The area is x, y, width, height: the right half of the picture, green above white.
    cases[4] = {"surface area", "quarters", 8, 72, 1, {8, 0, 8, 16}};
    cases[5] = {"multiply", "quarters", 72, 72};
    // Arrays cannot be assigned, so the values are copied in. Here red falls to 128, green stays
    // and blue goes out, which turns the white quarter into 128, 255, 0.
    std::copy_n(std::array{128, 255, 0}.data(), 3, cases[5].multiply);
    cases[6] = {"add", "quarters", 136, 72};
    std::copy_n(std::array{0, 60, 20}.data(), 3, cases[6].add);
    cases[7] = {"subtract", "quarters", 200, 72};
    std::copy_n(std::array{100, 0, 255}.data(), 3, cases[7].add);
    // The add colour is now taken away: the red quarter becomes 255 - 100 = 155 with green and
    // blue at 0, the value checked by hand below.
    cases[7].subtract = true;
    cases[8] = {"mixed add", "soft", 8, 136};
    // A negative amount and one beyond a byte, so that both ends of the colour range are met in
    // one part.
    std::copy_n(std::array{60, -40, 300}.data(), 3, cases[8].add);
    cases[9] = {"alpha", "soft", 72, 136};
    // Works together with the texels' own alpha, which already differs from texel to texel.
    cases[9].alpha = 128;
    cases[10] = {"flip horizontal", "soft", 136, 136};
    cases[10].flipH = true;
    cases[11] = {"flip vertical", "soft", 200, 136};
    cases[11].flipV = true;
    cases[12] = {"both flips at the centre", "quarters", 16, 216, 5};
    // Flipped both ways, the white quarter comes to the top left and the red one to the bottom
    // right.
    cases[12].flipH = cases[12].flipV = true;
    cases[13] = {"clipped", "quarters", 72, 200};
    cases[13].clipOn = true;
    // In the part's own pixels.
    std::copy_n(std::array{4, 3, 7, 9}.data(), 4, cases[13].clip);
    cases[14] = {"filtered and scaled", "soft", 136, 200};
    cases[14].filtered = true;
    // 16 texels over 24 pixels, so that most pixels fall between texel centres and filtering has
    // something to blend.
    cases[14].scale = 1.5f;
    cases[15] = {"everything on a cut", "soft",          220,           220,   5,
                 {4, 2, 9, 11},         {200, 128, 255}, {-20, -90, 0}, false, 192};
    cases[15].flipH = true;

    std::vector<CGUIComponent*> parts;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        CGUIComponent& part = Part(static_cast<int32_t>(i + 1), c.x, c.y);
        CGUIModel& m = part.Model();
        m.originMode = static_cast<uint8_t>(c.originMode);
        std::copy_n(c.multiply, 3, m.multiply);
        std::copy_n(c.add, 3, m.add);
        m.subtractMode = c.subtract;
        m.alpha = c.alpha;
        m.flipHorizontal = c.flipH;
        m.flipVertical = c.flipV;
        m.clipOn = c.clipOn;
        std::copy_n(c.clip, 4, m.clip);
        m.textureFiltering = c.filtered ? 1 : 0;
        m.scaleX = m.scaleY = c.scale;
        auto& cg = Slot<CCGSprite>(part, kSpriteKindCG);
        ASSERT_TRUE(cg.SetCG(c.picture, 0)) << c.name;
        if (c.area[2] != 0) {
            cg.SetSurfaceArea(c.area[0], c.area[1], c.area[2], c.area[3]);
        }
        parts.push_back(&part);
    }
    Frame(16);

    CReferenceComposite reference(kSpritesScreenSize, kSpritesScreenSize);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const bool cut = c.area[2] != 0;
        reference.Draw(Box(*parts[i], c.picture, 0, 0, cut ? c.area[0] : 0, cut ? c.area[1] : 0,
                           cut ? c.area[2] : 16, cut ? c.area[3] : 16));
    }
    // Compare's answer has to pass 32768, half of the 65536 pixels; a result that is merely above
    // 0 is not enough.
    EXPECT_GT(reference.Compare(shot_.Get(), "CG parts"), kSpritesScreenSize * kSpritesScreenSize / 2);
    // Checks that need no reference: the subtracted red, and the clip's window
    // of 7 x 9 pixels inside the part.
    EXPECT_EQ(At(202, 74), (Rgb{155, 0, 0}));
    // Counts the pixels that are not black on a line from (x0, y0), stopping before x 90 or y 218.
    // The window starts at (72 + 4, 200 + 3), so the row at y 206 should show x 76 to 82 and the
    // column at x 79 should show y 203 to 211.
    const auto shown = [&](int x0, int y0, int dx, int dy) {
        int count = 0;
        for (int x = x0, y = y0; x < 90 && y < 218; x += dx, y += dy) {
            count += At(x, y) != Rgb{0, 0, 0} ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(shown(70, 206, 1, 0), 7);
    EXPECT_EQ(shown(79, 198, 0, 1), 9);
}

TEST_F(GpuPartsSprites, EachBasicKindOfTheFrameEqualsTheReference)
{
    CGUIComponent& loop = Part(1, 8, 8);
    // Three pictures from g5 on, g5 to g7, for 10 ms each.
    ASSERT_TRUE(Slot<CLoopCGSprite>(loop, kSpriteKindLoopCG).SetSequence("g%d", 5, 3, 10));

    CGUIComponent& reversed = Part(2, 40, 8);
    auto& h = Slot<CHGaugeSprite>(reversed, kSpriteKindHGauge);
    ASSERT_TRUE(h.SetCG("quarters"));
    // A quarter of 16 columns is 4. Reversed, the gauge keeps the right end, columns 12 to 15.
    h.SetFraction(1, 4);
    h.SetReverse(true);
    CGUIComponent& half = Part(3, 72, 8);
    auto& h2 = Slot<CHGaugeSprite>(half, kSpriteKindHGauge);
    ASSERT_TRUE(h2.SetCG("soft"));
    h2.SetFraction(50, 100);
    // Filtered, yet unscaled: pixel centres still fall on texel centres, so the half should come
    // out as sharp as it does unfiltered.
    half.Model().textureFiltering = 1;
    CGUIComponent& vertical = Part(4, 104, 8);
    auto& v = Slot<CVGaugeSprite>(vertical, kSpriteKindVGauge);
    ASSERT_TRUE(v.SetCG("quarters"));
    v.SetFraction(25, 80);

    CGUIComponent& numeral = Part(5, 40, 60);
    auto& n = Slot<CNumeralSprite>(numeral, kSpriteKindNumeral);
    n.SetCG("g%d");
    // The minus sign is glyph 10, so -70 is drawn as g10, g7, g0. Each glyph is 4 wide and the
    // space is 2, which puts them 6 pixels apart.
    n.SetValue(-70);
    n.SetCharSpace(2);
    numeral.Model().alpha = 200;

    // Hit areas over the gauges: they are hit but never drawn.
    CGUIComponent& cgArea = Part(6, 40, 8);
    ASSERT_TRUE(Slot<CCGDetectionSprite>(cgArea, kSpriteKindCGDetection).SetCG("quarters"));
    // Above the gauges, so that a hit area drawn by mistake would cover them and fail the
    // comparison.
    cgArea.Model().z = 10;
    CGUIComponent& rectangle = Part(7, 100, 4);
    Slot<CRectangleDetectionSprite>(rectangle, kSpriteKindRectangleDetection).SetRectangle(30, 20);
    rectangle.Model().z = 10;

    Frame(16);
    // The first tick after the series is set does not count: its first frame.
    const int loopFrame = 5;
    CReferenceComposite reference(kSpritesScreenSize, kSpritesScreenSize);
    reference.Draw(Box(loop, "g" + std::to_string(loopFrame), 0, 0, 0, 0, 4, 6));
    // The right quarter of the width, where it stands in the whole gauge.
    reference.Draw(Box(reversed, "quarters", 12, 0, 12, 0, 4, 16));
    reference.Draw(Box(half, "soft", 0, 0, 0, 0, 8, 16));
    // 25 of 80 of 16 rows is 5, filled from the bottom.
    reference.Draw(Box(vertical, "quarters", 0, 11, 0, 11, 16, 5));
    const int glyphs[3] = {10, 7, 0};
    for (int i = 0; i < 3; ++i) {
        reference.Draw(
            Box(numeral, "g" + std::to_string(glyphs[i]), static_cast<float>(i * 6), 0, 0, 0, 4, 6));
    }
    EXPECT_GT(reference.Compare(shot_.Get(), "basic kinds"), kSpritesScreenSize * kSpritesScreenSize / 2);
    // Pixel (45, 12) is column 5 of the reversed gauge, which shows only columns 12 to 15, so
    // nothing drawn is needed for a hit. The rectangle covers x 100 to 129: 125 is inside and 131
    // past its end.
    EXPECT_TRUE(cgArea.HitTest(45, 12, 1));
    EXPECT_TRUE(rectangle.HitTest(125, 20, 1));
    EXPECT_FALSE(rectangle.HitTest(131, 20, 1));

    // The next frame moves the loop on by its elapsed time: two frames of 10 ms.
    Frame(20);
    CReferenceComposite next(kSpritesScreenSize, kSpritesScreenSize);
    next.Draw(Box(loop, "g7", 0, 0, 0, 0, 4, 6));
    EXPECT_EQ(At(10, 10), next.At(10, 10));
}

// Every part turns about its centre in the middle of its own 128 x 128 cell. The largest is 16 * 4
// = 64 pixels before turning, which leaves room around it, so that the search below meets one part
// per cell.
TEST_F(GpuPartsSprites, TurnedAndPerspectivePartsMatchInsideAndAtTheirBounds)
{
    struct Case {
        const char* name;
        const char* picture;
        float x, y;
        float scale;
        float rotation[3];
        bool filtered;
    };
    // Both pictures are opaque and have no black texel, so a part's edge can be told from the
    // background.
    const Case cases[] = {
        {"quarter turn", "quarters", 64, 64, 2, {0, 0, 90}, false},
        {"perspective", "quarters", 192, 64, 4, {20, 50, 0}, false},
        {"turned and filtered", "opaque", 64, 192, 3, {0, 0, 30}, true},
        {"Y-turned and filtered", "opaque", 192, 192, 4, {0, -60, 0}, true},
    };
    std::vector<CGUIComponent*> parts;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        CGUIComponent& part = Part(static_cast<int32_t>(i + 1), c.x, c.y);
        part.Model().originMode = 5;
        part.Model().scaleX = part.Model().scaleY = c.scale;
        std::copy_n(c.rotation, 3, part.Model().rotation);
        part.Model().textureFiltering = c.filtered ? 1 : 0;
        ASSERT_TRUE(Slot<CCGSprite>(part, kSpriteKindCG).SetCG(c.picture, 0));
        parts.push_back(&part);
    }
    Frame(16);
    CReferenceComposite reference(kSpritesScreenSize, kSpritesScreenSize);
    for (size_t i = 0; i < std::size(cases); ++i) {
        reference.Draw(Box(*parts[i], cases[i].picture, 0, 0, 0, 0, 16, 16));
    }
    EXPECT_GT(reference.Compare(shot_.Get(), "turned parts"), kSpritesScreenSize * kSpritesScreenSize / 2);

    // Each part's drawn pixels reach its bounds and stay inside them.
    for (size_t i = 0; i < std::size(cases); ++i) {
        int32_t top, bottom, left, right;
        // The bounds come back as top, bottom, left, right, not in x, y order.
        GetGUIEngine()->GetPartBounds(static_cast<int32_t>(i + 1), top, bottom, left, right, 1);
        // Whole-number division finds the cell's corner: 192 / 128 * 128 is 128, and 64 gives 0.
        const int cellX = static_cast<int>(cases[i].x) / 128 * 128;
        const int cellY = static_cast<int>(cases[i].y) / 128 * 128;
        // The limits start inside out, so a cell in which nothing was drawn leaves 256 and -1 and
        // fails the checks.
        int minX = kSpritesScreenSize, maxX = -1, minY = kSpritesScreenSize, maxY = -1;
        for (int y = cellY; y < cellY + 128; ++y) {
            for (int x = cellX; x < cellX + 128; ++x) {
                if (At(x, y) != Rgb{0, 0, 0}) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
            }
        }
        // minX and maxX are pixels that were drawn, while right and bottom lie one past the last,
        // hence the + 1. The quarter turn at scale 2 fills 48 to 79 against bounds of 48 and 80.
        // Slanted edges cut through pixels, so one pixel of difference is allowed.
        EXPECT_NEAR(minX, left, 1) << cases[i].name;
        EXPECT_NEAR(maxX + 1, right, 1) << cases[i].name;
        EXPECT_NEAR(minY, top, 1) << cases[i].name;
        EXPECT_NEAR(maxY + 1, bottom, 1) << cases[i].name;
    }
}

}  // namespace
}  // namespace spritetest
