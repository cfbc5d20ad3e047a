// The vertices each effect writes, on the recording device, for the cases whose geometry is known by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "base/math3d.h"
#include "graphics/graph_engine.h"
#include "graphics/transition_mesh.h"
#include "graphics/transition_shapes.h"
#include "transition_fixture.h"

namespace {

using namespace viewtrans;
using transitiontest::Alpha;
using transitiontest::TransitionTest;

// Unused quads of a set have all their vertices at this x and y. They shrink to a point outside
// the screen and draw nothing, so the vertex count can stay the same from frame to frame.
constexpr float kParked = -1024.0f;

// Two opposite corners of an upright rectangle, in pixels.
struct SDrawnQuad {
    float x0, y0, x1, y1;
};

// The quads of a quad-list set, up to the first parked one.
std::vector<SDrawnQuad> Quads(const std::vector<STransformedVertex>& v)
{
    std::vector<SDrawnQuad> quads;
    // A quad is two triangles of six vertices. Adding 5 to i, rather than taking 5 from the size,
    // keeps an empty set from wrapping the unsigned number.
    for (size_t i = 0; i + 5 < v.size(); i += 6) {
        if (v[i].x == kParked && v[i].y == kParked) {
            // Once one quad is parked all later ones must be too; a drawn quad behind a gap would
            // be missed by the callers.
            for (size_t k = i; k < v.size(); ++k) {
                EXPECT_EQ(v[k].x, kParked);
                EXPECT_EQ(v[k].y, kParked);
            }
            break;
        }
        // Vertex 0 and vertex 4 are opposite corners, which is enough to describe the rectangle.
        quads.push_back({v[i].x, v[i].y, v[i + 4].x, v[i + 4].y});
        // The texture shows the new screen at its own place.
        EXPECT_FLOAT_EQ(v[i].u * 800.0f, v[i].x);
        // The factors 800 and 600 are fixed, so this helper only suits runs at that size.
        EXPECT_FLOAT_EQ(v[i + 4].v * 600.0f, v[i + 4].y);
    }
    return quads;
}

// The strips start at q, which is p * (size + 224) + 15 rounded down to a multiple of 16, minus
// 224. Strip k lies at q + 16k and is 15 - k wide. For p = 0 that gives q = -224, and only strip
// 14 reaches the screen, at 0 with width 1.
TEST_F(TransitionTest, BlindsFromNothingToTheWholeWidth)
{
    Run(8, 800, 600, 0.0f);
    auto quads = Quads(First());
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].x0, 0.0f);
    EXPECT_EQ(quads[0].x1, 1.0f);
    EXPECT_EQ(quads[0].y1, 600.0f);

    transition_->SetProgress(1.0f);
    ASSERT_TRUE(transition_->Draw(engine_));
    quads = Quads(First());
    // At p = 1, q = 1024 - 224 = 800. The solid part from 0 to q fills the width and every strip
    // has moved beyond it, so one quad is left.
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].x0, 0.0f);
    EXPECT_EQ(quads[0].x1, 800.0f);
}

TEST_F(TransitionTest, BlindsDownwardsHaveFifteenThinningStripsAndTheSolidPart)
{
    // q = (412 + 15) rounded down to 416, minus 224: 192.
    Run(7, 800, 600, 0.5f);
    const auto quads = Quads(First());
    ASSERT_EQ(quads.size(), 16u);
    // The strips get thinner away from the solid part: strip 0 runs from 192 to 207, strip 14 from
    // 416 to 417.
    for (int k = 0; k < 15; ++k) {
        EXPECT_EQ(quads[k].y0, 192.0f + 16.0f * k);
        EXPECT_EQ(quads[k].y1 - quads[k].y0, 15.0f - k);
        EXPECT_EQ(quads[k].x0, 0.0f);
        EXPECT_EQ(quads[k].x1, 800.0f);
    }
    // The solid part comes last in the set, after the strips.
    EXPECT_EQ(quads[15].y0, 0.0f);
    EXPECT_EQ(quads[15].y1, 192.0f);
}

TEST_F(TransitionTest, BlindsBothWaysTakeARowStripOnlyBesideAColumnStrip)
{
    // Width 200: qx = 0, columns at 0 .. 192 (k = 0 .. 12); qy = 192, so rows at k = 13 and 14 would fit
    // but have no column beside them.
    Run(9, 200, 600, 0.5f);
    // The vertices are read directly because Quads checks its texture coordinates against a width
    // of 800.
    std::vector<STransformedVertex> v = First();
    // Room for 32 quads: fifteen strips and one solid part in each direction.
    ASSERT_EQ(v.size(), 192u);
    int columns = 0;
    int rows = 0;
    size_t i = 0;
    // The loop leaves i just behind the last drawn quad, and the checks at the end count back from
    // there: i - 6 is its vertex 0 and i - 2 its vertex 4.
    for (; i < v.size() && v[i].x != kParked; i += 6) {
        // A column spans the full height from 0 to 600. The solid row also starts at y = 0 but
        // ends at 192, so it is counted as a row.
        const bool column = v[i].y == 0.0f && v[i + 4].y == 600.0f;
        columns += column ? 1 : 0;
        rows += column ? 0 : 1;
    }
    EXPECT_EQ(columns, 13);
    // Thirteen row strips, one beside each column, and the solid row.
    EXPECT_EQ(rows, 13 + 1);
    // Column k, then row k.
    EXPECT_EQ(v[0].x, 0.0f);
    EXPECT_EQ(v[4].x, 15.0f);
    // The second quad is row 0, starting at qy = 192 and 15 pixels high, which shows that columns
    // and rows alternate.
    EXPECT_EQ(v[6].y, 192.0f);
    EXPECT_EQ(v[10].y, 207.0f);
    // No solid column at qx = 0; the solid row last.
    EXPECT_EQ(v[i - 6].y, 0.0f);
    EXPECT_EQ(v[i - 2].y, 192.0f);
    EXPECT_EQ(v[i - 2].x, 200.0f);
}

TEST_F(TransitionTest, SoftWipesBandAndMirror)
{
    // The edges run from the side where the new screen enters: the start of the opaque part, the
    // start of the fading band, and the front of the band. The alphas belong to the same three
    // edges.
    struct Case {
        int type;
        float p;
        float edges[3];
        int alphas[3];
    };
    // The front lies at a = p * (size + 254), cut to whole pixels. At p = 0.1 that is 1054 * 0.1 =
    // 105 across and 854 * 0.1 = 85 down. The band would begin at a - 254, which is below 0, so it
    // begins at the screen's edge with alpha a. Types 46 and 13 mirror the positions: 800 - 105 =
    // 695 and 600 - 85 = 515.
    const Case cases[] = {
        {45, 0.1f, {0, 0, 105}, {255, 105, 0}},
        {46, 0.1f, {800, 800, 695}, {255, 105, 0}},
        {12, 0.1f, {0, 0, 85}, {255, 85, 0}},
        {13, 0.1f, {600, 600, 515}, {255, 85, 0}},
        // a = 700: opaque to 446, then 254 pixels fading to 0.
        {45, 0.6643f, {0, 446, 700}, {255, 255, 0}},
        // a = 900 beyond the width: the band is cut at 800 and ends at 255 - 154.
        {45, 0.8540f, {0, 646, 800}, {255, 255, 101}},
        // Outside 0 .. 1 the effect draws as at 0 and 1: no wrapped alpha, no band outside the screen.
        {45, -0.1f, {0, 0, 0}, {255, 0, 0}},
        {45, 1.5f, {0, 800, 800}, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " p " << c.p);
        Run(c.type, 800, 600, c.p);
        const auto v = First();
        const bool vertical = c.type == 12 || c.type == 13;
        for (int e = 0; e < 3; ++e) {
            // Each edge is a pair of vertices, 2e and 2e + 1, which must share the coordinate
            // along the wipe or the edge would slant.
            EXPECT_EQ(vertical ? v[2 * e].y : v[2 * e].x, c.edges[e]) << "edge " << e;
            EXPECT_EQ(vertical ? v[2 * e + 1].y : v[2 * e + 1].x, c.edges[e]) << "edge " << e;
            EXPECT_EQ(Alpha(v[2 * e]), c.alphas[e]) << "edge " << e;
        }
        // The next case needs an idle object, because a running transition refuses a new start.
        ASSERT_TRUE(transition_->End());
    }
}

TEST_F(TransitionTest, StretchSplitsTheWidth)
{
    // The new screen enters from the right and has a quarter of the width, so the two parts meet
    // at 800 * (1 - 0.25) = 600.
    Run(44, 800, 600, 0.25f);
    const auto left = First();
    const auto right = Second();
    EXPECT_EQ(left[0].x, 0.0f);
    EXPECT_EQ(left[3].x, 600.0f);
    EXPECT_EQ(right[0].x, 600.0f);
    EXPECT_EQ(right[3].x, 800.0f);
    // Both parts reach u = 1 at their right end: each picture is squeezed into its part as a
    // whole, not cut off.
    EXPECT_EQ(right[3].u, 1.0f);
    EXPECT_EQ(left[3].u, 1.0f);
    ASSERT_TRUE(transition_->End());
    Run(43, 800, 600, 0.25f);
    // With the new screen on the left the same progress puts the meeting line at 800 * 0.25 = 200.
    // The first set is the left part in both directions.
    EXPECT_EQ(First()[3].x, 200.0f);
}

TEST_F(TransitionTest, ZoomOutSwellsAndFadesTheOldScreen)
{
    Run(48, 800, 600, 0.5f);
    auto v = Second();
    // The quad reaches 100 pixels beyond the left and right and 75 beyond the top and bottom, so
    // it is 1000 by 750: both axes grow by the same factor of 1.25.
    EXPECT_FLOAT_EQ(v[0].x, -100.0f);
    EXPECT_FLOAT_EQ(v[0].y, -75.0f);
    EXPECT_FLOAT_EQ(v[3].x, 900.0f);
    EXPECT_FLOAT_EQ(v[3].y, 675.0f);
    EXPECT_EQ(Alpha(v[0]), 128);
    transition_->SetProgress(1.0f);
    ASSERT_TRUE(transition_->Draw(engine_));
    // The set has to be fetched again, since v still holds the vertices of the previous draw.
    v = Second();
    EXPECT_FLOAT_EQ(v[0].x, -399.5f);
    EXPECT_FLOAT_EQ(v[3].y, 899.5f);
    EXPECT_EQ(Alpha(v[0]), 0);
    // The new screen in the first set keeps its full size and lies beneath the swelling picture.
    EXPECT_EQ(First()[3].x, 800.0f);
}

// Row g's shift and source row of a wave set: its middle copy starts at the shift.
struct SRow {
    float shift;
    float v0;
};
std::vector<SRow> Rows(const std::vector<STransformedVertex>& v)
{
    std::vector<SRow> rows;
    // Each row takes 18 vertices, three quads side by side: one copy a screen width to the left,
    // the middle one, and one a screen width to the right. Shifting the middle copy then leaves no
    // gap at either side. The distance of 800 ties this helper to runs of that width.
    for (size_t i = 0; i + 17 < v.size(); i += 18) {
        rows.push_back({v[i + 6].x, v[i + 6].v});
        EXPECT_EQ(v[i].x, v[i + 6].x - 800.0f);
        EXPECT_EQ(v[i + 12].x, v[i + 6].x + 800.0f);
    }
    return rows;
}

TEST_F(TransitionTest, WaveEnvelopeAlphaAndRows)
{
    Run(57, 800, 600, 0.5f);
    // The alphas of the two sets add up to 255 at half time, 127 and 128.
    EXPECT_EQ(Alpha(First()[0]), 127);
    EXPECT_EQ(Alpha(Second()[0]), 128);
    auto rows = Rows(Second());
    ASSERT_EQ(rows.size(), 600u);
    float largest = 0.0f;
    for (size_t g = 0; g < rows.size(); ++g) {
        // This wave does not roll, so row g of the screen shows row g of the picture.
        EXPECT_FLOAT_EQ(rows[g].v0, static_cast<float>(g) / 600.0f);
        largest = std::max(largest, std::fabs(rows[g].shift));
    }
    // Envelope 1 at the middle: the shift reaches the full amplitude of 400 pixels.
    EXPECT_GE(largest, 399.0f);
    EXPECT_LE(largest, 400.0f);
    // The 600 rows cover 720 degrees, two full waves. Row 100 is at 720 * 100 / 600 = 120 degrees,
    // turned into radians, and progress adds 0.5 * 8 pi, two whole turns. The sine is 0.866, so
    // the shift is 346 after the cut.
    const float angle = static_cast<float>(720 * 100 / 600) * 0.017453292f + 0.5f * 25.132742f;
    EXPECT_EQ(rows[100].shift, static_cast<float>(static_cast<int>(std::sin(angle) * 400.0f)));

    // At both ends the envelope is 0 and every row must lie exactly in place, otherwise the
    // picture would jump when the transition starts or ends.
    for (float p : {0.0f, 1.0f}) {
        transition_->SetProgress(p);
        ASSERT_TRUE(transition_->Draw(engine_));
        for (const auto& set : {First(), Second()}) {
            for (const SRow& row : Rows(set)) {
                EXPECT_EQ(row.shift, 0.0f) << "p " << p;
            }
        }
    }
}

TEST_F(TransitionTest, RollingWaveReadsRowsFurtherDown)
{
    Run(39, 800, 600, 0.5f);
    auto rows = Rows(First());
    // Half of 600 rows is an offset of 300. The rows chosen lie on both sides of the wrap: row 299
    // reads row 599, and row 300 starts again at row 0.
    for (int g : {0, 1, 299, 300, 599}) {
        EXPECT_FLOAT_EQ(rows[g].v0, static_cast<float>((g + 300) % 600) / 600.0f) << g;
    }
    // Before 0 and past 1 the rows stay on the screen and the alphas in their byte.
    transition_->SetProgress(-0.1f);
    ASSERT_TRUE(transition_->Draw(engine_));
    rows = Rows(First());
    for (int g : {0, 300, 599}) {
        // A progress of -0.1 used as it stands would move the source by -60 rows, which for row 0
        // lies above the picture. Drawn as at 0, each row reads itself.
        EXPECT_FLOAT_EQ(rows[g].v0, static_cast<float>(g) / 600.0f);
    }
    EXPECT_EQ(Alpha(First()[0]), 0);
    transition_->SetProgress(1.5f);
    ASSERT_TRUE(transition_->Draw(engine_));
    EXPECT_EQ(Alpha(First()[0]), 255);
    EXPECT_EQ(Alpha(Second()[0]), 0);
}

// The three cross products tell on which side of each edge the point lies. Equal signs mean
// inside; both signs are accepted because the winding is not fixed, and a point on an edge counts
// as inside. The triangle must have an area: with all corners in one place every product is 0 and
// any point would pass.
bool Inside(float px, float py, const STransformedVertex& a, const STransformedVertex& b,
            const STransformedVertex& c)
{
    const auto side = [&](const STransformedVertex& p, const STransformedVertex& q) {
        return (q.x - p.x) * (py - p.y) - (q.y - p.y) * (px - p.x);
    };
    const float s0 = side(a, b);
    const float s1 = side(b, c);
    const float s2 = side(c, a);
    return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
}

TEST_F(TransitionTest, SixPointStarGrowsFromNothingToCoverTheScreen)
{
    Run(16, 800, 600, 0.0f);
    // At p = 0 all points sit exactly on the centre, so the triangles have no area and nothing of
    // the new screen shows.
    for (const auto& vertex : First()) {
        EXPECT_EQ(vertex.x, 400.0f);
        EXPECT_EQ(vertex.y, 300.0f);
    }
    transition_->SetProgress(1.0f);
    ASSERT_TRUE(transition_->Draw(engine_));
    const auto v = First();
    ASSERT_EQ(v.size(), 6u);
    // The full radius is 400 * tan 60, about 692.8, so point 0 lies near y = 300 - 692.8 = -392.8,
    // well above the screen.
    const float radius = 400.0f * std::tan(60.0f * 0.017453292f);
    // Point 0 at 270 degrees: straight up.
    EXPECT_NEAR(v[0].x, 400.0f, 1e-3f);
    EXPECT_NEAR(v[0].y, 300.0f - radius, 1e-2f);
    EXPECT_NEAR(v[0].u * 800.0f, v[0].x, 1e-3f);
    // These are the centres of the four corner pixels, the places farthest from the middle. Lying
    // in either of the two triangles is enough.
    for (float x : {0.5f, 799.5f}) {
        for (float y : {0.5f, 599.5f}) {
            EXPECT_TRUE(Inside(x, y, v[0], v[1], v[2]) || Inside(x, y, v[3], v[4], v[5])) << x << " " << y;
        }
    }
}

bool OnSegment(const STransformedVertex& p, const STransformedVertex& a, const STransformedVertex& b)
{
    // The cross product divided by the length is the distance from the line in pixels. Checking
    // only the x range then suffices, as long as the segment is not vertical. The ends a and b
    // must differ, or the length is 0.
    const float cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    return std::fabs(cross) / length < 0.01f && std::min(a.x, b.x) - 0.01f <= p.x &&
           p.x <= std::max(a.x, b.x) + 0.01f;
}

TEST_F(TransitionTest, FivePointStarCrossings)
{
    Run(14, 800, 600, 0.7f);
    const auto v = First();
    // Four triangles are built from seven points: the five tips 0 to 4 and the crossings 5 and 6.
    // The first use of each number in the order below gives the index to read it from.
    ASSERT_EQ(v.size(), 12u);
    // Order 0, 2, 5, 3, 0, 5, 6, 1, 3, 4, 1, 6.
    const auto& p0 = v[0];
    const auto& p2 = v[1];
    const auto& p5 = v[2];
    const auto& p3 = v[3];
    const auto& p6 = v[6];
    const auto& p1 = v[7];
    const auto& p4 = v[9];
    EXPECT_TRUE(OnSegment(p5, p1, p3));
    EXPECT_TRUE(OnSegment(p5, p2, p4));
    EXPECT_TRUE(OnSegment(p6, p0, p3));
    EXPECT_TRUE(OnSegment(p6, p2, p4));
    // Points that appear twice in the order have to be the same in both places, or the triangles
    // would not meet.
    EXPECT_EQ(v[4].x, p0.x);
    EXPECT_EQ(v[5].x, p5.x);
    EXPECT_EQ(v[10].x, p1.x);
    EXPECT_EQ(v[11].x, p6.x);

    // A shrinking star at p = 1 has shrunk to its centre: every crossing falls back to its first point.
    ASSERT_TRUE(transition_->End());
    Run(15, 800, 600, 1.0f);
    // Comparing for equality also rules out a NaN, which a crossing worked out from lines without
    // length could give.
    for (const auto& vertex : First()) {
        EXPECT_EQ(vertex.x, 400.0f);
        EXPECT_EQ(vertex.y, 300.0f);
    }
}

TEST_F(TransitionTest, SpinTurnsAndScalesTheQuad)
{
    Run(21, 800, 600, 0.25f);
    const auto v = Second();
    // At a quarter of the way the quad has a quarter of its size, 200 by 150, and has made a
    // quarter turn about (400, 300). The top left corner at (-100, -75) from the centre goes to
    // (-75, 100), which is (325, 400) on the screen.
    const float expected[4][2] = {{325, 400}, {325, 200}, {475, 400}, {475, 200}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(v[i].x, expected[i][0], 1e-3f) << i;
        EXPECT_NEAR(v[i].y, expected[i][1], 1e-3f) << i;
    }
    // Corner 3 keeps its texture coordinate, so the picture turns with the quad.
    EXPECT_EQ(v[3].u, 1.0f);
    // The other screen stays full size behind the spinning one.
    EXPECT_EQ(First()[3].x, 800.0f);
}

platform::gpu::Handle RenderTargetHandle(IRenderTexture* target)
{
    // The engine's interface does not give out the handle, so the concrete class is needed. A null
    // or foreign target gives 0.
    auto* concrete = dynamic_cast<graphengined3d11::CRenderTarget*>(target);
    return concrete != nullptr ? concrete->GetHandle() : 0;
}

// The texture at stage 0 when the last draw was made.
platform::gpu::Handle LastDrawnTexture(const std::vector<std::string>& log)
{
    // Two values are kept because a texture may be bound after the last draw. Only the one bound
    // at the time of a draw is taken over, and other stages are skipped by the prefix.
    platform::gpu::Handle texture = 0;
    platform::gpu::Handle drawn = 0;
    for (const std::string& line : log) {
        if (line.rfind("SetTexture 0 ", 0) == 0) {
            // The prefix "SetTexture 0 " is 13 characters long; the handle follows it.
            texture = static_cast<platform::gpu::Handle>(std::stoul(line.substr(13)));
        } else if (line.rfind("Draw ", 0) == 0) {
            drawn = texture;
        }
    }
    return drawn;
}

// Where a mesh vertex lands on the screen, in pixels.
std::pair<float, float> Project(const SMeshVertex& vertex, const math3d::SMatrix44& projection, float w,
                                float h)
{
    const math3d::SVector3 ndc = math3d::SVector3{vertex.x, vertex.y, vertex.z}.Transform(projection);
    // Projected coordinates run from -1 to 1 with y upwards, while pixels count downwards, hence
    // the turned sign: y = 1 becomes 0 and y = -1 becomes h.
    return {(ndc.x + 1.0f) * w / 2.0f, (1.0f - ndc.y) * h / 2.0f};
}

TEST_F(TransitionTest, CardFlipCoversTheScreenThenShowsItsEdgeWithTheNewScreen)
{
    Run(25, 800, 600, 0.0f);
    auto* card = dynamic_cast<CDXTransitionRotate*>(Effect());
    ASSERT_NE(card, nullptr);
    // The card's buffer is plain bytes, seen here as its four mesh vertices.
    const auto* v = reinterpret_cast<const SMeshVertex*>(card->Card().Bytes().data());
    const float corners[4][2] = {{0, 0}, {800, 0}, {0, 600}, {800, 600}};
    for (int i = 0; i < 4; ++i) {
        // At p = 0 the projected card must meet the screen's corners to a hundredth of a pixel, so
        // that the old picture does not jump when the flip begins.
        const auto [x, y] = Project(v[i], card->Projection(), 800.0f, 600.0f);
        EXPECT_NEAR(x, corners[i][0], 0.01f) << i;
        EXPECT_NEAR(y, corners[i][1], 0.01f) << i;
        EXPECT_NEAR(v[i].z, 55.0f, 1e-3f);
    }
    EXPECT_EQ(LastDrawnTexture(Log()), RenderTargetHandle(transition_->OldScreen()));

    transition_->SetProgress(0.5f);
    ASSERT_TRUE(transition_->Draw(engine_));
    // The bytes are fetched again because the draw has written new positions.
    v = reinterpret_cast<const SMeshVertex*>(card->Card().Bytes().data());
    for (int i = 0; i < 4; ++i) {
        // Halfway the card has turned by 90 degrees about the vertical axis, so all its corners
        // are at x = 0 and it is seen edge-on.
        EXPECT_NEAR(v[i].x, 0.0f, 1e-3f) << i;
    }
    // The change of picture belongs to the middle itself: at exactly 0.5 the new screen is already
    // the one bound.
    EXPECT_EQ(LastDrawnTexture(Log()), RenderTargetHandle(transition_->NewScreen()));

    // About the horizontal axis the card is edge-on in y.
    ASSERT_TRUE(transition_->End());
    Run(29, 800, 600, 0.5f);
    // The earlier pointer belonged to the effect that End has removed, so the card must be looked
    // up again.
    card = dynamic_cast<CDXTransitionRotate*>(Effect());
    v = reinterpret_cast<const SMeshVertex*>(card->Card().Bytes().data());
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(v[i].y, 0.0f, 1e-3f) << i;
    }
}

TEST_F(TransitionTest, ExplosionPiecesTileTheScreenWithinTheirRanges)
{
    ASSERT_TRUE(transition_->Init(engine_, 800, 600, 0));
    // The pieces are made when the effect starts, so they can be examined without drawing a frame.
    ASSERT_TRUE(transition_->Start(34));
    auto* explosion = dynamic_cast<CDXTransitionPolyExplosion*>(Effect());
    ASSERT_NE(explosion, nullptr);
    const auto& pieces = explosion->Pieces();
    ASSERT_EQ(pieces.size(), 128u);
    EXPECT_NEAR(explosion->StartDepth(), 500.0f, 1.0f);
    double uvArea = 0.0;
    for (const auto& piece : pieces) {
        // The turns are multiples of 4 from -716 to 720, that is 4 times a whole number from -179
        // to 180. The remainder test holds for negative turns too.
        EXPECT_EQ(piece.turnY % 4, 0);
        EXPECT_EQ(piece.turnX % 4, 0);
        EXPECT_GE(piece.turnY, -716);
        EXPECT_LE(piece.turnY, 720);
        EXPECT_GE(piece.turnX, -716);
        EXPECT_LE(piece.turnX, 720);
        EXPECT_GE(piece.depthSpeed, -2999);
        EXPECT_LE(piece.depthSpeed, -1000);
        EXPECT_EQ(piece.centre[2], 0.0f);
        // The local positions are relative to the piece's centre. Their sum is 0 only if that
        // centre is the mean of the three corners, so a turning piece spins about its own middle.
        float sum[2] = {};
        for (const auto& vertex : piece.vertices) {
            sum[0] += vertex.local[0];
            sum[1] += vertex.local[1];
            EXPECT_GE(vertex.u, 0.0f);
            EXPECT_LE(vertex.u, 1.0f);
        }
        EXPECT_NEAR(sum[0], 0.0f, 1e-3f);
        EXPECT_NEAR(sum[1], 0.0f, 1e-3f);
        const auto& a = piece.vertices[0];
        const auto& b = piece.vertices[1];
        const auto& c = piece.vertices[2];
        // Half the cross product of two sides is the triangle's area in texture units. The
        // absolute value is taken because the pieces may wind either way and would otherwise
        // cancel out.
        uvArea += std::fabs((b.u - a.u) * (c.v - a.v) - (c.u - a.u) * (b.v - a.v)) / 2.0;
    }
    // The pieces share the whole picture between them.
    EXPECT_NEAR(uvArea, 1.0, 1e-4);
}

TEST_F(TransitionTest, ExplosionSplitsAtFractionsWithinAQuarterOfTheMiddle)
{
    auto* explosion = new CDXTransitionPolyExplosion();
    // The owner frees the effect through its base class, while the plain pointer gives access to
    // SetSeed and Pieces.
    std::unique_ptr<CDXTransitionType> owner(explosion);
    // The seed has to be set before Init, because Init is where the pieces are cut.
    explosion->SetSeed(7);
    ASSERT_TRUE(explosion->Init(engine_, 800, 600));
    // The first piece is the corner of three splits of the top-left corner: its edge along the screen's
    // top is the product of the three first fractions.
    const auto& corner = explosion->Pieces()[0];
    // Vertex 0 lies on the left edge of the picture and vertex 1 on the top edge, which is what
    // lets the u of vertex 1 be read as a length along the top.
    EXPECT_EQ(corner.vertices[0].u, 0.0f);
    EXPECT_EQ(corner.vertices[1].v, 0.0f);
    float smallest = 1.0f;
    float largest = 0.0f;
    for (uint32_t seed = 0; seed < 200; ++seed) {
        explosion->SetSeed(seed);
        ASSERT_TRUE(explosion->Init(engine_, 800, 600));
        // The length is a product of three fractions, so its cube root is their geometric mean and
        // must lie between the smallest and the largest of them. With each between 0.25 and 0.75,
        // the product runs from about 0.016 to 0.42 and the root from 0.25 to 0.75.
        const float f = std::cbrt(std::fabs(explosion->Pieces()[0].vertices[1].u));
        smallest = std::min(smallest, f);
        largest = std::max(largest, f);
    }
    EXPECT_GT(smallest, 0.24f);
    EXPECT_LT(largest, 0.75f);
    // The first two limits only keep the fractions in their range, and a fixed split at 0.5 would
    // pass them. These two ask for a real spread over the 200 seeds.
    EXPECT_LT(smallest, 0.42f);
    EXPECT_GT(largest, 0.58f);
}

TEST_F(TransitionTest, ExplosionWithTheSameSeedMakesTheSamePieces)
{
    CDXTransitionPolyExplosion first;
    CDXTransitionPolyExplosion second;
    first.SetSeed(1234);
    second.SetSeed(1234);
    ASSERT_TRUE(first.Init(engine_, 640, 480));
    ASSERT_TRUE(second.Init(engine_, 640, 480));
    ASSERT_EQ(first.Pieces().size(), second.Pieces().size());
    // Equal seeds must give equal pieces in the same order, so turns, speeds and centres are
    // compared exactly, without a tolerance.
    for (size_t i = 0; i < first.Pieces().size(); ++i) {
        EXPECT_EQ(first.Pieces()[i].turnY, second.Pieces()[i].turnY);
        EXPECT_EQ(first.Pieces()[i].depthSpeed, second.Pieces()[i].depthSpeed);
        EXPECT_EQ(first.Pieces()[i].centre[0], second.Pieces()[i].centre[0]);
    }
    second.SetSeed(99);
    // Init on an effect that is already set up cuts the pieces afresh from the new seed.
    ASSERT_TRUE(second.Init(engine_, 640, 480));
    bool differs = false;
    for (size_t i = 0; i < first.Pieces().size(); ++i) {
        // One different centre is enough, since two seeds may well agree on a single piece by
        // chance.
        differs = differs || first.Pieces()[i].centre[0] != second.Pieces()[i].centre[0];
    }
    EXPECT_TRUE(differs);
    // These effects were made without a transition object to end them, so the test releases them
    // itself.
    first.Release();
    second.Release();
}

}  // namespace
