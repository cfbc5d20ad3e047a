// Debug line figures, and the line list view on the recording device (buffer, colours, passes) and on a real
// OpenGL context (the drawn pixels).
#include "engine3d/rendering/line_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/engine_fixture.h"
#include "graphics/graph_engine.h"
#include "graphics/render_param.h"
#include "graphics/software_surface.h"
#include "graphics/surface_factory.h"
#include "support/gpu_engine_fixture.h"

namespace lumboengine {
namespace {

using math3d::SMatrix44;
using math3d::SQuaternion;
using math3d::SVector3;
using math3d::SVector4;

// The straight-line distance between two points; the tests use it both for closeness checks and
// for measuring radii.
float Distance(const SVector3& a, const SVector3& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Allows 1e-5 of distance in total, not per axis, to leave room for float rounding. A NaN in
// either point fails as well, because a NaN distance is not less than anything. It uses EXPECT, so
// a failing point is reported and the test goes on to the next one.
void ExpectNear(const SVector3& actual, const SVector3& expected, const char* what)
{
    EXPECT_LT(Distance(actual, expected), 1e-5f)
        << what << ": (" << actual.x << ", " << actual.y << ", " << actual.z << ")";
}

// The product is taken per 8-bit channel as a * b / 255 with the fraction dropped. 0x7F x 0x80 is
// 127 * 128 / 255 = 63.7, so 0x3F; rounding would give 0x40. 0xFF x 0x80 must give back 0x80,
// which a shift by 8 in place of the division would turn into 0x7F.
TEST(DebugLine, MultiplyARGBTruncatesEachChannel)
{
    struct Case {
        uint32_t a, b, product;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, 0xFF808080u, 0xFF808080u}, {0xFF7F7F7Fu, 0xFF808080u, 0xFF3F3F3Fu},
        {0x00FFFFFFu, 0xFF123456u, 0x00123456u}, {0x80402010u, 0x80402010u, 0x40100401u},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MultiplyARGB(c.a, c.b), c.product) << std::hex << c.a << " x " << c.b;
        // The factors are also swapped, since the order of the two colours must not matter.
        EXPECT_EQ(MultiplyARGB(c.b, c.a), c.product);
    }
}

// Pins the order of the lines a cone appends: 20 rim segments first, then 20 spokes from the apex,
// spoke i ending at rim point i. The arrow test relies on this order when it looks up the head's
// apex.
TEST(DebugLine, ConeRingsTheBaseAndJoinsTheApex)
{
    // Two lines are already in the list, so the rim starts at index 2 and the spokes at 22. A cone
    // that cleared the list or wrote from index 0 would fail the size check or the lookups.
    std::vector<SDebugLine> lines(2);
    const SVector3 base{1.0f, 2.0f, 3.0f};
    // A quarter turn about X takes the cone's y axis to +z.
    const SMatrix44 turn = SMatrix44::RotationX(90.0f);
    DrawCone(lines, 0.5f, 2.0f, base, {0.0f, 1.0f, 0.0f, 1.0f}, turn);
    ASSERT_EQ(lines.size(), 2u + kConeLines) << "appended to what was there";
    // The height of 2 runs along the turned axis, so the apex is the base's z of 3 plus 2, with x
    // and y unchanged.
    const SVector3 apex{1.0f, 2.0f, 5.0f};
    for (int i = 0; i < 20; ++i) {
        const SDebugLine& rim = lines[2 + i];
        const SDebugLine& spoke = lines[22 + i];
        EXPECT_EQ(rim.startColour, 0xFF00FF00u);
        EXPECT_EQ(spoke.endColour, 0xFF00FF00u);
        EXPECT_NEAR(Distance(rim.start, base), 0.5f, 1e-5f) << "rim point " << i;
        EXPECT_NEAR(rim.start.z, base.z, 1e-5f) << "the rim lies across the turned axis";
        // The modulo joins the ring: segment 19 must end where segment 0 starts, as (19 + 1) % 20
        // is 0.
        ExpectNear(rim.end, lines[2 + (i + 1) % 20].start, "the rim closes");
        ExpectNear(spoke.start, apex, "apex");
        ExpectNear(spoke.end, rim.start, "spoke to its rim point");
    }
    // The turn about X leaves the x axis alone, so the first rim point is the base moved by the
    // radius, 1.0 + 0.5. This fixes where the ring starts, which the radius checks in the loop
    // leave open.
    ExpectNear(lines[2].start, {1.5f, 2.0f, 3.0f}, "rim point 0 along x");
}

TEST(DebugLine, ArrowIsAMagentaShaftUnderAConeHead)
{
    std::vector<SDebugLine> lines;
    const SVector3 base{0.0f, 1.0f, 0.0f};
    // The sine and cosine of 45 degrees; as the x and w parts of the quaternion they make a
    // quarter turn about X, which takes y to +z.
    const float half = std::sqrt(0.5f);
    DrawArrow(lines, base, SQuaternion(half, 0.0f, 0.0f, half));
    ASSERT_EQ(lines.size(), static_cast<size_t>(kArrowLines));
    for (const SDebugLine& line : lines) {
        EXPECT_EQ(line.startColour, 0xFFFF00FFu);
        EXPECT_EQ(line.endColour, 0xFFFF00FFu);
    }
    const SDebugLine& shaft = lines.back();
    ExpectNear(shaft.start, base, "shaft start");
    ExpectNear(shaft.end, {0.0f, 1.0f, 0.75f}, "the shaft follows the turned y axis");
    // Index kConeLines / 2 is the first spoke, and spokes start at the apex.
    ExpectNear(lines[kConeLines / 2].start, {0.0f, 1.0f, 1.0f}, "the head's apex ends the arrow 1.0 out");
    EXPECT_NEAR(Distance(lines[0].start, shaft.end), 0.125f, 1e-5f);
}

// The shaft comes first and the two barbs after it. The tip is 0.4 of the direction away, so for a
// length of 2 it lies at z = 0.8. The barbs end 0.05 to either side along the normalised cross
// product of direction and up, at z = 0.64, which is 0.32 of the direction.
TEST(DebugLine, DirectionArrowHasTwoBarbs)
{
    std::vector<SDebugLine> lines;
    const SVector3 base{1.0f, 0.0f, 0.0f};
    DrawDirectionArrow(lines, base, {0.0f, 0.0f, 2.0f}, {0.0f, 1.0f, 0.0f});
    ASSERT_EQ(lines.size(), static_cast<size_t>(kDirectionArrowLines));
    ExpectNear(lines[0].start, base, "shaft");
    ExpectNear(lines[0].end, {1.0f, 0.0f, 0.8f}, "tip 0.4 of the direction out");
    // (0, 0, 2) x (0, 1, 0) = (-2, 0, 0), normalised to (-1, 0, 0).
    ExpectNear(lines[1].end, {0.95f, 0.0f, 0.64f}, "first barb");
    ExpectNear(lines[2].end, {1.05f, 0.0f, 0.64f}, "second barb");
    for (const SDebugLine& line : lines) {
        EXPECT_EQ(line.startColour, 0xFFFF0000u);
        EXPECT_EQ(line.endColour, 0xFFFF0000u);
    }

    // The draw functions append, so the list is emptied before the second arrow is counted.
    lines.clear();
    // A zero direction also makes the cross product zero, and normalising that must not divide by
    // zero: a NaN would fail ExpectNear. The arrow still has its three lines, all shrunk to the
    // base point.
    DrawDirectionArrow(lines, base, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    ASSERT_EQ(lines.size(), 3u);
    for (const SDebugLine& line : lines) {
        ExpectNear(line.start, base, "zero direction");
        ExpectNear(line.end, base, "zero direction");
    }
}

// Builds count lines side by side, line i at x = i, with the same colour at both ends. A count of
// 0 gives an empty list.
std::vector<SDebugLine> Lines(int count, uint32_t colour = 0xFF808080u)
{
    std::vector<SDebugLine> lines;
    for (int i = 0; i < count; ++i) {
        const float f = static_cast<float>(i);
        lines.push_back(SDebugLine{{f, 1.0f, 2.0f}, colour, {f, -1.0f, -2.0f}, colour});
    }
    return lines;
}

class LineListView : public enginetest::EngineTest {
protected:
    // The base class goes first, then the render parameters get fixed values, so that the view's
    // draws do not depend on whatever they held before.
    void SetUp() override
    {
        enginetest::EngineTest::SetUp();
        render_.SetLightingSwitch(0);
        render_.SetScreenSize(640, 480);
    }

    // The count covers the whole log since the test began, so a test that wants the draws of one
    // step takes the difference before and after it.
    int Draws() { return Count("Draw "); }

    // The bytes of the vertex buffer the last fill wrote.
    const std::vector<uint8_t>* LastFill()
    {
        // Walks back from the newest log line to the last buffer update. The prefix with its space
        // is 13 characters long, and stoul reads the buffer number that follows. Updates of other
        // buffers would match too, so the tests ask right after SetLines, before drawing. The
        // result is null when nothing was filled yet.
        for (auto line = Log().rbegin(); line != Log().rend(); ++line) {
            if (line->rfind("UpdateBuffer ", 0) == 0) {
                return Device().Contents(std::stoul(line->substr(13)));
            }
        }
        return nullptr;
    }

    const SVector4 white_{1.0f, 1.0f, 1.0f, 1.0f};
    CRenderParam render_;
};

// Lines that neither test nor write depth belong to the overlay pass; either flag alone is enough
// to move them to the opaque pass. Draw must return true for the other passes as well, because
// skipping is not a failure.
TEST_F(LineListView, EachPassDrawsOnlyTheLinesItOwns)
{
    struct Case {
        bool depthTest, depthWrite;
        int pass;
    };
    const Case cases[] = {{false, false, kLinePassOverlay},
                          {true, false, kLinePassOpaque},
                          {false, true, kLinePassOpaque},
                          {true, true, kLinePassOpaque}};
    for (const Case& c : cases) {
        auto view = CLineListView::Create();
        ASSERT_TRUE(view->SetLines(Lines(3), white_, c.depthTest, c.depthWrite, engine_));
        for (int pass = 0; pass <= 6; ++pass) {
            const int before = Draws();
            ASSERT_TRUE(view->Draw(pass, &render_, engine_)) << pass;
            EXPECT_EQ(Draws() - before, pass == c.pass ? 1 : 0)
                << "test " << c.depthTest << " write " << c.depthWrite << " pass " << pass;
        }
        // Three lines make six vertices. As the draw is still the newest log entry after pass 6,
        // the later passes that skipped the view left no device call behind.
        EXPECT_EQ(Log().back(), "Draw 6 0") << "two vertices a line";
    }
}

// Clearing a list succeeds without a buffer and drops the count to 0, but does not take over the
// flags passed with it. The buffer is made anew when lines come back, even though the new count of
// 2 equals the one before the clearing.
TEST_F(LineListView, EmptyLinesDrawNothingUntilLinesComeAgain)
{
    auto view = CLineListView::Create();
    EXPECT_TRUE(view->SetLines({}, white_, false, false, engine_)) << "nothing yet, nothing needed";
    EXPECT_EQ(Count("CreateBuffer vertex"), 0);
    ASSERT_TRUE(view->SetLines(Lines(2), white_, false, false, engine_));
    // Passes true for both flags on purpose: the check below must still see the false given with
    // the last real lines.
    ASSERT_TRUE(view->SetLines({}, white_, true, true, engine_));
    EXPECT_EQ(view->GetLineCount(), 0);
    EXPECT_FALSE(view->GetDepthTest()) << "the flags of the last lines stay";
    for (int pass = 0; pass <= 6; ++pass) {
        EXPECT_TRUE(view->Draw(pass, &render_, engine_));
    }
    EXPECT_EQ(Draws(), 0);
    ASSERT_TRUE(view->SetLines(Lines(2), white_, false, false, engine_));
    EXPECT_EQ(Count("CreateBuffer vertex"), 2) << "the count changed from 0";
    ASSERT_TRUE(view->Draw(kLinePassOverlay, &render_, engine_));
    EXPECT_EQ(Draws(), 1);
}

// The buffer fits its line count exactly, so shrinking from 41 to 3 makes a new one just as
// growing does. Equal counts in a row reuse the buffer, but its contents are written again each
// time. The last 40 needs a fourth buffer, because the first was replaced long before.
TEST_F(LineListView, BufferIsMadeAgainOnlyWhenTheCountChanges)
{
    auto view = CLineListView::Create();
    const int sizes[] = {40, 40, 41, 41, 3, 40};
    const int made[] = {1, 1, 2, 2, 3, 4};
    for (size_t i = 0; i < std::size(sizes); ++i) {
        ASSERT_TRUE(view->SetLines(Lines(sizes[i]), white_, true, true, engine_));
        EXPECT_EQ(Count("CreateBuffer vertex"), made[i]) << "after " << sizes[i] << " lines";
        EXPECT_EQ(Count("UpdateBuffer"), static_cast<int>(i) + 1) << "every call fills";
        ASSERT_NE(LastFill(), nullptr);
        EXPECT_EQ(LastFill()->size(), static_cast<size_t>(sizes[i]) * 2 * kLineVertexSize);
    }
}

// The list colour is turned into 8-bit channels and multiplied into both ends of a line. A half
// becomes 0x7F (127.5 cut off), and 0x7F x 0x80 / 255 gives 0x3F, as in the second case. Alpha is
// multiplied like the other channels, which the third case shows.
TEST_F(LineListView, VerticesCarryTheEndsTimesTheListColour)
{
    struct Case {
        SVector4 listColour;
        uint32_t lineColour, written;
    };
    const Case cases[] = {
        {{1.0f, 1.0f, 1.0f, 1.0f}, 0xFF808080u, 0xFF808080u},
        {{0.5f, 0.5f, 0.5f, 1.0f}, 0xFF808080u, 0xFF3F3F3Fu},
        {{1.0f, 0.0f, 1.0f, 0.5f}, 0xFFFFFFFFu, 0x7FFF00FFu},
    };
    for (const Case& c : cases) {
        auto view = CLineListView::Create();
        std::vector<SDebugLine> lines = Lines(1, c.lineColour);
        // The end gets another colour than the start, so that a fill using one colour for both
        // vertices would show in the first two cases.
        lines[0].endColour = 0xFFFFFFFFu;
        ASSERT_TRUE(view->SetLines(lines, c.listColour, true, false, engine_));
        const std::vector<uint8_t>* bytes = LastFill();
        ASSERT_NE(bytes, nullptr);
        ASSERT_EQ(bytes->size(), 2u * kLineVertexSize);
        std::vector<uint8_t> expected(2 * kLineVertexSize);
        WriteLineVertex(expected.data(), lines[0].start, c.written);
        WriteLineVertex(expected.data() + kLineVertexSize, lines[0].end,
                        MultiplyARGB(math3d::ColorToARGB(c.listColour), 0xFFFFFFFFu));
        EXPECT_EQ(*bytes, expected) << std::hex << c.written;
        uint32_t colour0 = 0;
        // Reads the colour straight from its place at byte 36, so this check does not lean on
        // WriteLineVertex, which built the expected bytes.
        std::memcpy(&colour0, bytes->data() + 36, 4);
        EXPECT_EQ(colour0, c.written);
    }
}

// Position takes bytes 0 to 11, normal and tangent 12 to 35, the two colours 36 to 43, and the
// remainder is zero. The second colour is white whatever the line's colour is.
TEST_F(LineListView, VertexLayoutIsTheMeshVertex)
{
    uint8_t vertex[kLineVertexSize];
    // Fills the vertex with a non-zero pattern first, so a byte that WriteLineVertex leaves
    // unwritten cannot pass for a zero.
    std::memset(vertex, 0xAB, sizeof(vertex));
    WriteLineVertex(vertex, {1.0f, -2.0f, 3.5f}, 0x11223344u);
    float position[3];
    std::memcpy(position, vertex, sizeof(position));
    EXPECT_EQ(position[0], 1.0f);
    EXPECT_EQ(position[1], -2.0f);
    EXPECT_EQ(position[2], 3.5f);
    uint32_t colours[2];
    std::memcpy(colours, vertex + 36, sizeof(colours));
    EXPECT_EQ(colours[0], 0x11223344u);
    EXPECT_EQ(colours[1], 0xFFFFFFFFu);
    for (int i = 12; i < 36; ++i) {
        EXPECT_EQ(vertex[i], 0) << "normal and tangent, byte " << i;
    }
    for (int i = 44; i < kLineVertexSize; ++i) {
        EXPECT_EQ(vertex[i], 0) << "coordinates, bones and weights, byte " << i;
    }
}

// A failed SetLines leaves a new view as it was: both depth flags still true although false was
// passed, and a count of 0 although lines were given. Drawing it then succeeds and does nothing.
TEST_F(LineListView, FailuresKeepTheFlagsAndNothingIsDrawn)
{
    auto view = CLineListView::Create();
    EXPECT_FALSE(view->SetLines(Lines(1), white_, false, false, nullptr)) << "no engine to make a buffer";
    Device();
    // From here on the recording device turns down buffers, so the second failure comes from the
    // device and not from a null engine.
    factory_->script->refuse.insert("buffer");
    EXPECT_FALSE(view->SetLines(Lines(2), white_, false, false, engine_));
    EXPECT_TRUE(view->GetDepthTest());
    EXPECT_TRUE(view->GetDepthWrite());
    EXPECT_EQ(view->GetLineCount(), 0);
    for (int pass : {kLinePassOpaque, kLinePassOverlay}) {
        EXPECT_TRUE(view->Draw(pass, &render_, engine_)) << "a buffer that was never made draws nothing";
    }
    EXPECT_EQ(Draws(), 0);
}

// Lines must not inherit the blend state of whatever was drawn before them.
TEST_F(LineListView, DrawSwitchesDepthAndBlendForItsLines)
{
    auto view = CLineListView::Create();
    ASSERT_TRUE(view->SetLines(Lines(1), white_, true, false, engine_));
    ASSERT_TRUE(engine_->SetBlendMode(1));
    // Makes sure blending really is on before the draw; otherwise the check for 0 after it would
    // prove nothing.
    ASSERT_NE(Device().BoundBlend(), 0u);
    ASSERT_TRUE(view->Draw(kLinePassOpaque, &render_, engine_));
    EXPECT_EQ(Device().BoundBlend(), 0u) << "lines are drawn without blending";
    EXPECT_TRUE(engine_->EndShaders());
}

// A real GL context: lines drawn over a known background in the overlay pass.
class LineListGpu : public ::testing::Test {
protected:
    static constexpr int kSize = 32;

    // The surface factory comes before the engine, and the target needs the opened engine. With
    // identity view and projection matrices, line coordinates can be given directly in clip space.
    void SetUp() override
    {
        surfacefactory::CreateSurfaceFactory();
        VEYRA_NEED_GPU(gpu_.Open(kSize, kSize));
        engine_ = gpu_.Engine();
        target_.Reset(engine_->CreateRenderTarget());
        ASSERT_TRUE(target_->Create(kSize, kSize, 1, 1, 0, 1));
        render_.SetLightingSwitch(0);
        render_.SetScreenSize(kSize, kSize);
        render_.SetZMap(nullptr, kSize, kSize);
        render_.SetPlanes(0.1f, 10.0f);
        render_.SetProjectionMatrix(SMatrix44::Identity());
        render_.SetViewMatrix(SMatrix44::Identity());
    }
    // Takes things down in reverse order: the view and the target hold device objects and must go
    // before the context closes. GoogleTest also calls this when SetUp stopped early, so the view
    // and the target may still be empty here.
    void TearDown() override
    {
        view_.reset();
        target_.Reset();
        gpu_.Close();
        surfacefactory::ReleaseSurfaceFactory();
    }

    // The target's RGBA bytes, rows top to bottom.
    std::vector<uint8_t> DrawAndRead(const std::vector<SDebugLine>& lines, const SVector4& colour)
    {
        // Uses EXPECT throughout, because the ASSERT macros return without a value and cannot
        // stand in a function that returns one.
        view_ = CLineListView::Create();
        EXPECT_TRUE(view_->SetLines(lines, colour, false, false, engine_));
        EXPECT_TRUE(engine_->BeginScene());
        EXPECT_TRUE(target_->BeginRender());
        // The background is opaque dark blue: 0x40 in blue, nothing in red or green.
        EXPECT_TRUE(engine_->Clear(0xFF000040u));
        EXPECT_TRUE(view_->Draw(kLinePassOpaque, &render_, engine_)) << "overlay lines skip the opaque pass";
        EXPECT_TRUE(view_->Draw(kLinePassOverlay, &render_, engine_));
        // Shaders, target and scene are closed in the reverse order of their opening, and the
        // pixels are read back after that.
        EXPECT_TRUE(engine_->EndShaders());
        EXPECT_TRUE(target_->EndRender());
        EXPECT_TRUE(engine_->EndScene());
        common::CInterfacePtr<ISurface> surface(new surfacefactory::CSurface());
        // A borrowed pointer to the same surface, for calls the interface type is not used for
        // here; the smart pointer keeps the ownership.
        auto* plain = static_cast<surfacefactory::CSurface*>(surface.Get());
        EXPECT_TRUE(plain->Create(kSize, kSize, surfacefactory::SurfaceKind::ColourAndAlpha));
        EXPECT_TRUE(target_->ReadBack(surface.Get()));
        std::vector<uint8_t> pixels(kSize * kSize * 4);
        for (int y = 0; y < kSize; ++y) {
            // Copies row by row through the surface's own row addresses, so the result is tightly
            // packed whatever the spacing of the surface's rows.
            std::memcpy(pixels.data() + y * kSize * 4, plain->GetPixelAddress(0, y), kSize * 4);
        }
        return pixels;
    }

    testsupport::GpuEngine gpu_;
    // Borrowed from gpu_, so it must not be used after gpu_ is closed.
    graphengined3d11::CGraphEngine* engine_ = nullptr;
    common::CInterfacePtr<IRenderTexture> target_;
    CRenderParam render_;
    // Kept in the fixture rather than in DrawAndRead, so that TearDown can release it while the
    // context is still open.
    std::unique_ptr<CLineListView> view_;
};

TEST_F(LineListGpu, LinesShowTheirColourOverTheBackground)
{
    // If SetUp stopped early, the engine and the target are not there to draw with.
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    // A magenta line through the middle row and a green one down a middle column, in clip space (the
    // matrices are the identity); the list colour halves green. (Both colours read the same whichever way
    // round the red and blue bytes of a vertex colour are taken.)
    const float middle = 1.0f / kSize;
    // Clip space spans 2 units over 32 pixels, so a pixel is 2/32 wide and an offset of 1/32 puts
    // each line through pixel centres instead of along the border between two pixels.
    const std::vector<SDebugLine> lines = {
        {{-1.0f, middle, 0.5f}, 0xFFFF00FFu, {1.0f, middle, 0.5f}, 0xFFFF00FFu},
        {{-middle, -1.0f, 0.5f}, 0xFF00FF00u, {-middle, 1.0f, 0.5f}, 0xFF00FF00u},
    };
    const std::vector<uint8_t> pixels = DrawAndRead(lines, {1.0f, 0.5f, 1.0f, 1.0f});
    auto at = [&](int x, int y) { return pixels.data() + (y * kSize + x) * 4; };
    // Counts the pixels of one row whose red, green and blue are each within 2 of the wanted
    // value; alpha is not compared.
    auto rowHits = [&](int y, uint8_t r, uint8_t g, uint8_t b) {
        int hits = 0;
        for (int x = 0; x < kSize; ++x) {
            const uint8_t* p = at(x, y);
            hits += std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2 ? 1 : 0;
        }
        return hits;
    };
    // Find the row the magenta line took (rasterisation rules pick one of the two middle rows).
    int magentaRows = 0;
    for (int y = 0; y < kSize; ++y) {
        // Asks for 28 of 32 pixels, not all: the green line comes later in the list and covers the
        // pixel where the two cross, and the line's ends may miss a pixel. Demanding exactly one
        // such row also catches a line drawn thicker than one pixel.
        magentaRows += rowHits(y, 255, 0, 255) >= kSize - 4 ? 1 : 0;
    }
    EXPECT_EQ(magentaRows, 1) << "one full magenta row";
    int greenColumns = 0;
    for (int x = 0; x < kSize; ++x) {
        int hits = 0;
        for (int y = 0; y < kSize; ++y) {
            const uint8_t* p = at(x, y);
            hits += std::abs(p[0] - 0) <= 2 && std::abs(p[1] - 0x7F) <= 2 && std::abs(p[2] - 0) <= 2 ? 1 : 0;
        }
        greenColumns += hits >= kSize - 4 ? 1 : 0;
    }
    EXPECT_EQ(greenColumns, 1) << "one column of green at half strength (0xFF x 0x7F / 255)";
    // Far from the middle row and column, so neither line can reach this pixel.
    const uint8_t* corner = at(2, 2);
    EXPECT_EQ(corner[0], 0);
    EXPECT_EQ(corner[1], 0);
    EXPECT_EQ(corner[2], 0x40) << "the background stays where no line runs";
}

}  // namespace
}  // namespace lumboengine
