// The built 3-D scene sample as a player meets it: the engine program on an X
// server of the test's own. The window is grabbed through X and judged by what
// the sample's layout (scene3d_scene.h) says must be where: the camera, the
// viewport and the models' sizes place every model's box on the screen, and
// each model has colours no other thing in the scene has. Nothing is compared
// with a stored picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/math3d.h"
#include "engine3d/core/camera.h"
#include "engine3d/models/camera_projection.h"
#include "scene3d_scene.h"
#include "support/x_test_desktop.h"

namespace scene3dsample {
namespace {

using testsupport::Near;
using testsupport::XGrab;
using testsupport::XPixel;
using testsupport::XWindow;
using Clock = std::chrono::steady_clock;

// A box of window pixels, edges included.
struct SScreenBox {
    float left = 1e9f;
    float top = 1e9f;
    float right = -1e9f;
    float bottom = -1e9f;

    void Add(float x, float y)
    {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
    bool Contains(float x, float y, float margin = 0.0f) const
    {
        return x >= left - margin && x <= right + margin && y >= top - margin && y <= bottom + margin;
    }
};

// World points to window pixels, as the layer's scene places them.
class CScreen {
public:
    CScreen()
    {
        lumboengine::CCamera camera;
        camera.position = {kCameraPosition.x, kCameraPosition.y, kCameraPosition.z};
        camera.pitch = kCameraPitch;
        lumboengine::SProjection projection;
        lumboengine::SetProjection(projection, kViewport.width, kViewport.height, kNear, kFar, kFieldOfView);
        toClip_ = math3d::SMatrix44::Multiply(camera.GetViewMatrix(), projection.matrix);
    }

    std::array<float, 2> Place(float x, float y, float z) const
    {
        float clip[4];
        for (int c = 0; c < 4; ++c) {
            clip[c] = x * toClip_(0, c) + y * toClip_(1, c) + z * toClip_(2, c) + toClip_(3, c);
        }
        return {kViewport.x + (clip[0] / clip[3] * 0.5f + 0.5f) * kViewport.width,
                kViewport.y + (-clip[1] / clip[3] * 0.5f + 0.5f) * kViewport.height};
    }

    // The box of a world box's eight corners.
    SScreenBox Box(const SPoint3& low, const SPoint3& high) const
    {
        SScreenBox box;
        for (int corner = 0; corner < 8; ++corner) {
            const auto p = Place((corner & 1) != 0 ? high.x : low.x, (corner & 2) != 0 ? high.y : low.y,
                                 (corner & 4) != 0 ? high.z : low.z);
            box.Add(p[0], p[1]);
        }
        return box;
    }

private:
    math3d::SMatrix44 toClip_;
};

// The world boxes of the models, from their placed sizes.
SScreenBox LanternBox(const CScreen& screen)
{
    const SPoint3 p = kLanternPosition;
    const float half = std::max(kLanternGlass, kLanternSignWidth) * 0.5f;
    const float front = kLanternGlass * 0.5f + kLanternSignGap;
    return screen.Box({p.x - half, p.y, p.z - front}, {p.x + half, p.y + kLanternGlass, p.z + half});
}

// Every pose of the walk: the legs swing forward and back by the swing angle.
SScreenBox FigureBox(const CScreen& screen)
{
    const SPoint3 p = kFigurePosition;
    const float half = kFigureBodyWidth * 0.5f;
    const float reach = kFigureHip * std::sin(kFigureSwing * 3.14159265f / 180.0f) + kFigureLegDepth;
    return screen.Box({p.x - half, p.y, p.z - reach},
                      {p.x + half, p.y + kFigureBodyTop + kFigureHead + 0.05f, p.z + reach});
}

SScreenBox BallBox(const CScreen& screen)
{
    const SPoint3 c = kBallCentre;
    const float r = kBallRadius;
    return screen.Box({c.x - r, c.y - r, c.z - r}, {c.x + r, c.y + r, c.z + r});
}

// Where the flames rise: above the base, up to the fire's height.
SScreenBox FireBox(const CScreen& screen)
{
    const SPoint3 f = kFirePosition;
    const float r = kFireRadius + 0.4f;
    return screen.Box({f.x - r, f.y, f.z - r}, {f.x + r, f.y + kFireHeight + 0.6f, f.z + r});
}

int Luma(XPixel p)
{
    return (p.red * 3 + p.green * 6 + p.blue) / 10;
}

// Each model's colours, which nothing else in the scene has.
bool IsLantern(XPixel p)
{
    return p.blue - std::min(p.red, p.green) > 40;
}
bool IsFigure(XPixel p)
{
    return p.green > p.red + 30 && p.green > p.blue + 30;
}
bool IsBall(XPixel p)
{
    return p.red > p.green + 50 && p.red > p.blue + 50 && std::abs(p.green - p.blue) < 20;
}
bool IsFire(XPixel p)
{
    return p.red > 170 && p.green > 80 && p.green > p.blue + 50;
}

bool InCorner(float x, float y)
{
    return x >= kCorner.x && x < kCorner.x + kCorner.width && y >= kCorner.y &&
           y < kCorner.y + kCorner.height;
}

bool InViewport(float x, float y)
{
    return x >= kViewport.x && x < kViewport.x + kViewport.width && y >= kViewport.y &&
           y < kViewport.y + kViewport.height;
}

// The share of the box's pixels (inside the viewport, more than `inset` in,
// not under the corner picture) that `is` accepts.
double Coverage(const XGrab& grab, const SScreenBox& box, float inset, const std::function<bool(XPixel)>& is)
{
    int inside = 0;
    int covered = 0;
    for (int y = static_cast<int>(box.top + inset); y <= static_cast<int>(box.bottom - inset); ++y) {
        for (int x = static_cast<int>(box.left + inset); x <= static_cast<int>(box.right - inset); ++x) {
            if (!InViewport(x, y) || InCorner(x, y)) {
                continue;
            }
            ++inside;
            covered += is(grab.At(x, y)) ? 1 : 0;
        }
    }
    return inside == 0 ? 0.0 : static_cast<double>(covered) / inside;
}

// Pixels of the viewport farther than `margin` from the box that `is` accepts.
int Strays(const XGrab& grab, const SScreenBox& box, float margin, const std::function<bool(XPixel)>& is)
{
    int strays = 0;
    for (int y = kViewport.y; y < kViewport.y + kViewport.height; ++y) {
        for (int x = kViewport.x; x < kViewport.x + kViewport.width; ++x) {
            if (!InCorner(x, y) && !box.Contains(x, y, margin) && is(grab.At(x, y))) {
                ++strays;
            }
        }
    }
    return strays;
}

// Pixels of the box that differ by more than `tolerance` in a channel between two grabs.
int Changed(const XGrab& a, const XGrab& b, const SScreenBox& box, int tolerance)
{
    int changed = 0;
    for (int y = std::max(0, static_cast<int>(box.top));
         y <= std::min(kHeight - 1, static_cast<int>(box.bottom)); ++y) {
        for (int x = std::max(0, static_cast<int>(box.left));
             x <= std::min(kWidth - 1, static_cast<int>(box.right)); ++x) {
            const XPixel p = a.At(x, y);
            const XPixel q = b.At(x, y);
            changed += std::abs(p.red - q.red) > tolerance || std::abs(p.green - q.green) > tolerance ||
                               std::abs(p.blue - q.blue) > tolerance
                           ? 1
                           : 0;
        }
    }
    return changed;
}

// The mean of a 5 x 5 patch around a pixel.
std::array<int, 3> Patch(const XGrab& grab, float cx, float cy)
{
    std::array<int, 3> sum{};
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const XPixel p = grab.At(static_cast<int>(cx) + dx, static_cast<int>(cy) + dy);
            sum[0] += p.red;
            sum[1] += p.green;
            sum[2] += p.blue;
        }
    }
    return {sum[0] / 25, sum[1] / 25, sum[2] / 25};
}

// Whether the line from a ground place towards the light crosses the figure's
// body (above the hips, below the head) shrunk by `inset` on every side.
bool UnderTheBody(float gx, float gz, float inset)
{
    const SPoint3 l = kLightDirection;
    const SPoint3 p = kFigurePosition;
    const float half = kFigureBodyWidth * 0.5f - inset;
    const float depth = kFigureBodyDepth * 0.5f - inset;
    for (float y = kFigureHip + inset; y <= kFigureBodyTop - inset; y += 0.01f) {
        // Back along the light from the ground to height y.
        const float x = gx + l.x * y / l.y;
        const float z = gz + l.z * y / l.y;
        if (std::abs(x - p.x) <= half && std::abs(z - p.z) <= depth) {
            return true;
        }
    }
    return false;
}

class Scene3DSample : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string binary = VEYRA_TEST_BINARY_DIR;
        engine_ = binary + "/bin/VeyraRun";
        game_ = binary + "/samples/scene3d";
        ASSERT_TRUE(std::filesystem::exists(game_ / "code3D.qpa")) << "the build assembles the sample";
    }

    bool WaitFor(XGrab& grab, const std::function<bool(const XGrab&)>& condition, std::chrono::seconds limit)
    {
        return desktop_.WaitForGrab(
            window_, [this](XWindow w) { return desktop_.HasClass(w, "VeyraRun") && !desktop_.IsDialog(w); },
            grab, condition, limit, engineProcess_);
    }

    testsupport::XTestDesktop desktop_;
    std::string engine_;
    std::filesystem::path game_;
    int engineProcess_ = 0;
    XWindow window_ = 0;
    CScreen screen_;
};

TEST_F(Scene3DSample, ShowsTheLayerBetweenItsPicturesWithModelsShadowBlendingAndAFire)
{
    VEYRA_NEED_DESKTOP(desktop_, desktop_.Start());
    engineProcess_ = desktop_.Launch(desktop_.UserProgram({engine_}, game_));
    ASSERT_NE(engineProcess_, 0);

    const SScreenBox lantern = LanternBox(screen_);
    const SScreenBox figure = FigureBox(screen_);
    const SScreenBox ball = BallBox(screen_);
    const SScreenBox fire = FireBox(screen_);
    // Up once every model shows: the scene's loads run on the engine's job thread.
    // The ceiling is for a machine loaded with other tests under the sanitizers.
    XGrab first;
    const bool shown = WaitFor(
        first,
        [&](const XGrab& g) {
            return g.width == kWidth && g.height == kHeight && Coverage(g, figure, 3.0f, IsFigure) > 0.2 &&
                   Coverage(g, lantern, 3.0f, IsLantern) > 0.2 && Coverage(g, ball, 3.0f, IsBall) > 0.2;
        },
        std::chrono::seconds(240));
    ASSERT_NE(window_, 0u) << "no window of the engine's came up: " << desktop_.UserErrors();
    testsupport::XTestDesktop::KeepShot(first, "scene3d_first");
    ASSERT_TRUE(shown) << "the models never all showed; " << first.width << " x " << first.height << ": "
                       << desktop_.UserErrors();

    // The picture behind shows round the layer, the front picture over its corner.
    for (int y = 0; y < kHeight; y += 7) {
        for (int x = 0; x < kWidth; x += 7) {
            if (InCorner(x, y)) {
                const int cx = x - kCorner.x;
                const int cy = y - kCorner.y;
                const bool frameEdge = std::abs(cx - kCornerFrame) < 2 || std::abs(cy - kCornerFrame) < 2 ||
                                       std::abs(kCorner.width - kCornerFrame - cx) < 2 ||
                                       std::abs(kCorner.height - kCornerFrame - cy) < 2;
                if (!frameEdge) {
                    EXPECT_TRUE(Near(first.At(x, y), CornerColourAt(cx, cy), 8))
                        << "the front picture at " << x << ", " << y;
                }
            } else if (!InViewport(x, y)) {
                EXPECT_TRUE(Near(first.At(x, y), BackColourAt(x, y), 8))
                    << "the picture behind at " << x << ", " << y;
            }
        }
    }

    // Both checker colours on the ground: the centres of the cells of the rows
    // nearest the camera fall into two groups by the cells' parity.
    std::vector<int> even;
    std::vector<int> odd;
    for (int row = -3; row <= -2; ++row) {
        for (int column = -5; column <= 4; ++column) {
            const auto p = screen_.Place(column + 0.5f, 0.0f, row + 0.5f);
            if (!InViewport(p[0], p[1]) || ball.Contains(p[0], p[1], 12.0f)) {
                continue;
            }
            const std::array<int, 3> c = Patch(first, p[0], p[1]);
            EXPECT_LT(std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}), 30)
                << "the ground is grey at cell " << column << ", " << row;
            ((column + row) % 2 == 0 ? even : odd).push_back((c[0] + c[1] + c[2]) / 3);
        }
    }
    ASSERT_GE(even.size(), 6u);
    ASSERT_GE(odd.size(), 6u);
    const bool evenLight =
        *std::min_element(even.begin(), even.end()) > *std::max_element(odd.begin(), odd.end());
    const auto& light = evenLight ? even : odd;
    const auto& dark = evenLight ? odd : even;
    EXPECT_GT(*std::min_element(light.begin(), light.end()), *std::max_element(dark.begin(), dark.end()) + 50)
        << "light and dark cells";

    // Each model covers most of its box, and its colours show nowhere else.
    const struct {
        const char* name;
        SScreenBox box;
        bool (*is)(XPixel);
        double least;
    } models[] = {{"lantern", lantern, IsLantern, 0.55},
                  {"figure", figure, IsFigure, 0.35},
                  {"ball", ball, IsBall, 0.5}};
    for (const auto& model : models) {
        // The depth blur softens every edge by a few pixels.
        EXPECT_GT(Coverage(first, model.box, 6.0f, model.is), model.least) << model.name;
        EXPECT_EQ(Strays(first, model.box, 16.0f, model.is), 0) << model.name << " outside its box";
    }

    // The lit figure: its sides turned to the light and away from it.
    int brightest = 0;
    int darkest = 255;
    for (int y = static_cast<int>(figure.top); y <= static_cast<int>(figure.bottom); ++y) {
        for (int x = static_cast<int>(figure.left); x <= static_cast<int>(figure.right); ++x) {
            const XPixel p = first.At(x, y);
            if (IsFigure(p)) {
                brightest = std::max(brightest, Luma(p));
                darkest = std::min(darkest, Luma(p));
            }
        }
    }
    EXPECT_GT(brightest - darkest, 60)
        << "the figure's brightness runs from " << darkest << " to " << brightest;

    // The ball is blended: inside its middle, where every pixel is the ball's,
    // the light cells behind it lift its green and blue well above the red
    // surface's own (an opaque ball keeps them near 30 wherever the light falls).
    const auto centre = screen_.Place(kBallCentre.x, kBallCentre.y, kBallCentre.z);
    const float inner = (ball.right - ball.left) * 0.5f * 0.6f;
    int middle = 0;
    int showingThrough = 0;
    for (int y = static_cast<int>(centre[1] - inner); y <= static_cast<int>(centre[1] + inner); ++y) {
        for (int x = static_cast<int>(centre[0] - inner); x <= static_cast<int>(centre[0] + inner); ++x) {
            if (std::hypot(x - centre[0], y - centre[1]) > inner) {
                continue;
            }
            const XPixel p = first.At(x, y);
            EXPECT_TRUE(p.red > p.green + 40 && p.red > p.blue + 40) << "red at " << x << ", " << y;
            ++middle;
            showingThrough += (p.green + p.blue) / 2 > 75 ? 1 : 0;
        }
    }
    EXPECT_GT(showingThrough, middle / 7)
        << "the ground shows through the ball at " << showingThrough << " of " << middle << " pixels";

    // The figure's shadow: ground whose line to the light runs well inside the
    // body (which the walk leaves where it is) is darker than the same place of
    // the cell two cells to the left, as far from the camera (the light comes
    // from the left). Only places well inside the shadow and a cell count, so
    // neither the legs' pose nor the softened edges decide it.
    int shadowChecks = 0;
    for (float gz = 1.0f; gz <= 2.6f; gz += 0.05f) {
        for (float gx = 0.0f; gx <= 2.0f; gx += 0.05f) {
            const auto inCell = [](float v) { return std::abs(v - std::floor(v) - 0.5f) < 0.25f; };
            if (!inCell(gx) || !inCell(gz) || !UnderTheBody(gx, gz, 0.1f)) {
                continue;
            }
            const auto shade = screen_.Place(gx, 0.0f, gz);
            const auto lit = screen_.Place(gx - 2.0f, 0.0f, gz);
            if (figure.Contains(shade[0], shade[1], 6.0f) || figure.Contains(lit[0], lit[1], 8.0f) ||
                lantern.Contains(lit[0], lit[1], 8.0f) || fire.Contains(lit[0], lit[1], 8.0f)) {
                continue;
            }
            const std::array<int, 3> s = Patch(first, shade[0], shade[1]);
            const std::array<int, 3> b = Patch(first, lit[0], lit[1]);
            EXPECT_LT(s[0] + s[1] + s[2] + 100, b[0] + b[1] + b[2]) << "shadow at " << gx << ", " << gz;
            ++shadowChecks;
        }
    }
    EXPECT_GT(shadowChecks, 0) << "the shadow falls on no cell's middle";

    // A second or more later the figure has moved inside its box while the
    // lantern's box stays as it was, and the fire above its base has changed.
    const Clock::time_point firstTime = Clock::now();
    int fireFirst = 0;
    for (int y = static_cast<int>(fire.top); y <= static_cast<int>(fire.bottom); ++y) {
        for (int x = static_cast<int>(fire.left); x <= static_cast<int>(fire.right); ++x) {
            fireFirst += IsFire(first.At(x, y)) ? 1 : 0;
        }
    }
    EXPECT_GT(fireFirst, 20) << "the fire's colours above its base";
    XGrab later;
    const bool moved = WaitFor(
        later,
        [&](const XGrab& g) {
            return Clock::now() - firstTime >= std::chrono::seconds(1) && g.width == kWidth &&
                   Changed(first, g, figure, 24) > 100 && Changed(first, g, fire, 24) > 20;
        },
        std::chrono::seconds(60));
    testsupport::XTestDesktop::KeepShot(later, "scene3d_later");
    EXPECT_TRUE(moved) << "the figure and the fire did not change between grabs";
    const int lanternArea = static_cast<int>((lantern.right - lantern.left) * (lantern.bottom - lantern.top));
    EXPECT_LT(Changed(first, later, lantern, 24), lanternArea / 100) << "the still lantern stays";
}

}  // namespace
}  // namespace scene3dsample
