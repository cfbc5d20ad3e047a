// The built 3-D scene sample as a player meets it: the engine program on an X
// server of the test's own. The window is grabbed through X and judged by what
// the sample's layout (scene3d_scene.h) says must be where: the camera, the
// viewport and the models' sizes place every model's box on the screen, and
// each model has colours no other thing in the scene has. Nothing is compared
// with a stored picture. The layer's first frame already shows every model,
// and the layer comes back whole after the window's size changes and after
// full screen on and off.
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

#include <X11/keysym.h>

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

// A grab of a client area of any size in view pixels: the view is shown scaled
// to fit, keeping its shape, and centred, as the main view draws it.
XGrab ToView(const XGrab& grab)
{
    if (grab.width == kWidth && grab.height == kHeight) {
        return grab;
    }
    XGrab view;
    if (grab.width < 1 || grab.height < 1) {
        return view;
    }
    int shownWidth = grab.width;
    int shownHeight = grab.width * kHeight / kWidth;
    if (grab.height < grab.width * kHeight / kWidth) {
        shownWidth = kWidth * grab.height / kHeight;
        shownHeight = grab.height;
    }
    const int left = std::max(0, (grab.width - shownWidth) / 2);
    const int top = std::max(0, (grab.height - shownHeight) / 2);
    view.width = kWidth;
    view.height = kHeight;
    view.pixels.resize(static_cast<std::size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        const int gy = std::min(grab.height - 1, top + (y * 2 + 1) * shownHeight / (2 * kHeight));
        for (int x = 0; x < kWidth; ++x) {
            const int gx = std::min(grab.width - 1, left + (x * 2 + 1) * shownWidth / (2 * kWidth));
            view.pixels[static_cast<std::size_t>(y) * kWidth + x] = grab.At(gx, gy);
        }
    }
    return view;
}

// The centres of the ground cells of the two rows nearest the camera (those
// the ball leaves free), by the cells' parity, and how many of them are grey.
struct SGroundCells {
    std::vector<int> even;
    std::vector<int> odd;
    int grey = 0;
    // Grey and brighter than a frame not drawn yet.
    int lit = 0;
    std::string notGrey;

    int Count() const { return static_cast<int>(even.size() + odd.size()); }
    // Both checker colours, every light cell well above every dark one.
    bool Checkered() const
    {
        if (even.size() < 6 || odd.size() < 6) {
            return false;
        }
        const bool evenLight =
            *std::min_element(even.begin(), even.end()) > *std::max_element(odd.begin(), odd.end());
        const auto& light = evenLight ? even : odd;
        const auto& dark = evenLight ? odd : even;
        return *std::min_element(light.begin(), light.end()) >
               *std::max_element(dark.begin(), dark.end()) + 50;
    }
};

SGroundCells GroundCells(const XGrab& grab, const CScreen& screen)
{
    const SScreenBox ball = BallBox(screen);
    SGroundCells cells;
    for (int row = -3; row <= -2; ++row) {
        for (int column = -5; column <= 4; ++column) {
            const auto p = screen.Place(column + 0.5f, 0.0f, row + 0.5f);
            if (!InViewport(p[0], p[1]) || ball.Contains(p[0], p[1], 12.0f)) {
                continue;
            }
            const std::array<int, 3> c = Patch(grab, p[0], p[1]);
            const int mean = (c[0] + c[1] + c[2]) / 3;
            if (std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) < 30) {
                ++cells.grey;
                cells.lit += mean > 60 ? 1 : 0;
            } else {
                cells.notGrey += " " + std::to_string(column) + "," + std::to_string(row);
            }
            ((column + row) % 2 == 0 ? cells.even : cells.odd).push_back(mean);
        }
    }
    return cells;
}

// The layer is drawn: the ground shows at the cells, not the picture behind
// (which is coloured there) nor a frame not drawn yet (black).
bool LayerShown(const XGrab& grab, const CScreen& screen)
{
    const SGroundCells cells = GroundCells(grab, screen);
    return cells.Count() > 0 && cells.lit == cells.Count();
}

// Each model covers a good part of its box.
bool ModelsShown(const XGrab& grab, const CScreen& screen)
{
    return grab.width == kWidth && grab.height == kHeight &&
           Coverage(grab, FigureBox(screen), 3.0f, IsFigure) > 0.2 &&
           Coverage(grab, LanternBox(screen), 3.0f, IsLantern) > 0.2 &&
           Coverage(grab, BallBox(screen), 3.0f, IsBall) > 0.2;
}

int FirePixels(const XGrab& grab, const CScreen& screen)
{
    const SScreenBox fire = FireBox(screen);
    int pixels = 0;
    for (int y = static_cast<int>(fire.top); y <= static_cast<int>(fire.bottom); ++y) {
        for (int x = static_cast<int>(fire.left); x <= static_cast<int>(fire.right); ++x) {
            pixels += IsFire(grab.At(x, y)) ? 1 : 0;
        }
    }
    return pixels;
}

// The figure's shadow: ground whose line to the light runs well inside the
// body (which the walk leaves where it is) is darker than the same place of
// the cell two cells to the left, as far from the camera (the light comes
// from the left). Only places well inside the shadow and a cell count, so
// neither the legs' pose nor the softened edges decide it.
struct SShadowChecks {
    int checks = 0;
    int darker = 0;
    std::string lighter;
};

SShadowChecks ShadowChecks(const XGrab& grab, const CScreen& screen)
{
    const SScreenBox lantern = LanternBox(screen);
    const SScreenBox figure = FigureBox(screen);
    const SScreenBox fire = FireBox(screen);
    SShadowChecks result;
    for (float gz = 1.0f; gz <= 2.6f; gz += 0.05f) {
        for (float gx = 0.0f; gx <= 2.0f; gx += 0.05f) {
            const auto inCell = [](float v) { return std::abs(v - std::floor(v) - 0.5f) < 0.25f; };
            if (!inCell(gx) || !inCell(gz) || !UnderTheBody(gx, gz, 0.1f)) {
                continue;
            }
            const auto shade = screen.Place(gx, 0.0f, gz);
            const auto lit = screen.Place(gx - 2.0f, 0.0f, gz);
            if (figure.Contains(shade[0], shade[1], 6.0f) || figure.Contains(lit[0], lit[1], 8.0f) ||
                lantern.Contains(lit[0], lit[1], 8.0f) || fire.Contains(lit[0], lit[1], 8.0f)) {
                continue;
            }
            const std::array<int, 3> s = Patch(grab, shade[0], shade[1]);
            const std::array<int, 3> b = Patch(grab, lit[0], lit[1]);
            ++result.checks;
            if (s[0] + s[1] + s[2] + 100 < b[0] + b[1] + b[2]) {
                ++result.darker;
            } else {
                result.lighter += " " + std::to_string(gx) + "," + std::to_string(gz);
            }
        }
    }
    return result;
}

// The whole layer in a grab of the window at any size: the checkered ground,
// every model, the figure's shadow and the fire's colours.
bool WholeScene(const XGrab& grab, const CScreen& screen)
{
    const XGrab view = ToView(grab);
    if (!ModelsShown(view, screen) || !GroundCells(view, screen).Checkered() ||
        FirePixels(view, screen) <= 20) {
        return false;
    }
    const SShadowChecks shadow = ShadowChecks(view, screen);
    return shadow.checks > 0 && shadow.darker == shadow.checks;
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
    // The program shows the layer only once its scene has loaded: the first
    // grab with the layer in it already shows every model, none pops in later.
    XGrab first;
    XGrab firstLayer;
    const bool shown = WaitFor(
        first,
        [&](const XGrab& g) {
            if (firstLayer.pixels.empty() && g.width == kWidth && g.height == kHeight &&
                LayerShown(g, screen_)) {
                firstLayer = g;
            }
            return ModelsShown(g, screen_);
        },
        std::chrono::seconds(240));
    ASSERT_NE(window_, 0u) << "no window of the engine's came up: " << desktop_.UserErrors();
    testsupport::XTestDesktop::KeepShot(first, "scene3d_first");
    ASSERT_TRUE(shown) << "the models never all showed; " << first.width << " x " << first.height << ": "
                       << desktop_.UserErrors();
    ASSERT_FALSE(firstLayer.pixels.empty());
    testsupport::XTestDesktop::KeepShot(firstLayer, "scene3d_first_layer");
    EXPECT_TRUE(ModelsShown(firstLayer, screen_)) << "the first grab with the layer lacks a model";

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
    const SGroundCells cells = GroundCells(first, screen_);
    EXPECT_EQ(cells.grey, cells.Count()) << "the ground is not grey at the cells" << cells.notGrey;
    EXPECT_TRUE(cells.Checkered()) << "light and dark cells";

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

    // The figure's shadow.
    const SShadowChecks shadow = ShadowChecks(first, screen_);
    EXPECT_GT(shadow.checks, 0) << "the shadow falls on no cell's middle";
    EXPECT_EQ(shadow.darker, shadow.checks) << "no shadow at" << shadow.lighter;

    // A second or more later the figure has moved inside its box while the
    // lantern's box stays as it was, and the fire above its base has changed.
    const Clock::time_point firstTime = Clock::now();
    EXPECT_GT(FirePixels(first, screen_), 20) << "the fire's colours above its base";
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

// While the left button is held down over the ground, the program picks the
// ground's model under the pointer and floats the ball over the point it hits.
TEST_F(Scene3DSample, HeldDownOverTheGroundTheButtonBringsTheBallOverThePointPicked)
{
    VEYRA_NEED_DESKTOP(desktop_, desktop_.Start());
    VEYRA_NEED_DESKTOP(desktop_, desktop_.StartWindowManager());
    engineProcess_ = desktop_.Launch(desktop_.UserProgram({engine_}, game_));
    ASSERT_NE(engineProcess_, 0);
    XGrab grab;
    const bool shown = WaitFor(
        grab, [this](const XGrab& g) { return ModelsShown(g, screen_); }, std::chrono::seconds(240));
    ASSERT_NE(window_, 0u) << "no window of the engine's came up: " << desktop_.UserErrors();
    ASSERT_TRUE(shown) << "the models never all showed: " << desktop_.UserErrors();
    const SScreenBox before = BallBox(screen_);
    ASSERT_GT(Coverage(grab, before, 6.0f, IsBall), 0.5) << "the ball starts at its place";

    // A free spot of the ground right of the ball and nearer the camera.
    const SPoint3 target = {1.2f, 0.0f, -2.6f};
    const auto pixel = screen_.Place(target.x, target.y, target.z);
    const SPoint3 c = {target.x, kBallCentre.y, target.z};
    const float r = kBallRadius;
    const SScreenBox after = screen_.Box({c.x - r, c.y - r, c.z - r}, {c.x + r, c.y + r, c.z + r});
    ASSERT_LT(Coverage(grab, after, 6.0f, IsBall), 0.05) << "nothing red there before";

    // Pressed again on every grab until the ball shows there: a busy machine
    // may have the press reach the window before it has the keyboard.
    const bool moved = WaitFor(
        grab,
        [&](const XGrab& g) {
            // Nearer the camera than the focus, the ball is blurred more than at its start.
            if (Coverage(g, after, 6.0f, IsBall) > 0.3 && Coverage(g, before, 6.0f, IsBall) < 0.05) {
                return true;
            }
            desktop_.Button(1, false);
            desktop_.ActivateWindow(window_);
            desktop_.MovePointer(window_, static_cast<int>(pixel[0]), static_cast<int>(pixel[1]));
            desktop_.Button(1, true);
            return false;
        },
        std::chrono::seconds(120));
    desktop_.Button(1, false);
    testsupport::XTestDesktop::KeepShot(grab, "scene3d_ball_picked");
    EXPECT_TRUE(moved) << "the ball stayed; over the new place " << Coverage(grab, after, 6.0f, IsBall)
                       << ", over the old " << Coverage(grab, before, 6.0f, IsBall);
    EXPECT_EQ(Strays(grab, after, 16.0f, IsBall), 0) << "the ball's colour outside its new box";
}

// The window's size and full screen change under the layer. Each change makes
// the engine release its device objects and make them again; the layer drops
// its views, shadow maps and targets and builds them anew, and within a few
// frames shows the whole scene again, at the new size.
class Scene3DDisplayChanges : public Scene3DSample {
protected:
    // The engine on a desktop with a window manager, up once the whole scene shows.
    void StartScene()
    {
        VEYRA_NEED_DESKTOP(desktop_, desktop_.Start());
        VEYRA_NEED_DESKTOP(desktop_, desktop_.StartWindowManager());
        engineProcess_ = desktop_.Launch(desktop_.UserProgram({engine_}, game_));
        ASSERT_NE(engineProcess_, 0);
        ExpectWholeScene("scene3d_before");
    }

    // Grabs the window until the whole scene shows in it, at whatever size it has.
    void ExpectWholeScene(const std::string& shot)
    {
        XGrab grab;
        const bool whole = WaitFor(
            grab, [this](const XGrab& g) { return WholeScene(g, screen_); }, std::chrono::seconds(240));
        ASSERT_NE(window_, 0u) << "no window of the engine's came up: " << desktop_.UserErrors();
        testsupport::XTestDesktop::KeepShot(grab, shot);
        const XGrab view = ToView(grab);
        const SShadowChecks shadow = ShadowChecks(view, screen_);
        ASSERT_TRUE(whole) << shot << ": the layer is not whole in the window of " << grab.width << " x "
                           << grab.height << ": models " << ModelsShown(view, screen_) << ", ground "
                           << GroundCells(view, screen_).Checkered() << ", fire " << FirePixels(view, screen_)
                           << ", shadow " << shadow.darker << " of " << shadow.checks << "; "
                           << desktop_.UserErrors();
    }

    bool WaitForGeometry(const std::function<bool(const testsupport::XGeometry&)>& condition,
                         testsupport::XGeometry& geometry)
    {
        return desktop_.WaitForGeometry(window_, condition, geometry, std::chrono::seconds(60),
                                        engineProcess_);
    }
};

TEST_F(Scene3DDisplayChanges, ResizedByEightPixelsTheLayerComesBackWhole)
{
    ASSERT_NO_FATAL_FAILURE(StartScene());
    if (IsSkipped()) {
        return;
    }
    testsupport::XGeometry before;
    ASSERT_TRUE(desktop_.GetGeometry(window_, before));
    desktop_.ResizeWindow(window_, before.width + 8, before.height + 8);
    testsupport::XGeometry geometry;
    ASSERT_TRUE(WaitForGeometry(
        [&](const testsupport::XGeometry& g) { return g.width != before.width || g.height != before.height; },
        geometry))
        << "the window kept its size of " << before.width << " x " << before.height;
    ASSERT_NO_FATAL_FAILURE(ExpectWholeScene("scene3d_resized"));
    // And back to the view's own size, where the view is drawn straight into the window again.
    desktop_.ResizeWindow(window_, before.width, before.height);
    ASSERT_TRUE(WaitForGeometry(
        [&](const testsupport::XGeometry& g) { return g.width == before.width && g.height == before.height; },
        geometry))
        << "the window stays at " << geometry.width << " x " << geometry.height;
    ASSERT_NO_FATAL_FAILURE(ExpectWholeScene("scene3d_resized_back"));
    EXPECT_TRUE(desktop_.Running(engineProcess_)) << desktop_.UserErrors();
}

TEST_F(Scene3DDisplayChanges, FullScreenOnAndOffTheLayerComesBackWhole)
{
    ASSERT_NO_FATAL_FAILURE(StartScene());
    if (IsSkipped()) {
        return;
    }
    ASSERT_TRUE(desktop_.MovePointer(window_, 20, 20));
    desktop_.PressKeys({XK_Alt_L, XK_Return});
    testsupport::XGeometry geometry;
    ASSERT_TRUE(WaitForGeometry(
        [this](const testsupport::XGeometry& g) {
            return g.width == desktop_.ScreenWidth() && g.height == desktop_.ScreenHeight();
        },
        geometry))
        << "full screen left the window at " << geometry.width << " x " << geometry.height;
    ASSERT_NO_FATAL_FAILURE(ExpectWholeScene("scene3d_full_screen"));

    ASSERT_TRUE(desktop_.MovePointer(window_, 20, 20));
    desktop_.PressKeys({XK_Alt_L, XK_Return});
    ASSERT_TRUE(WaitForGeometry(
        [](const testsupport::XGeometry& g) { return g.width == kWidth && g.height == kHeight; }, geometry))
        << "leaving full screen left the window at " << geometry.width << " x " << geometry.height;
    ASSERT_NO_FATAL_FAILURE(ExpectWholeScene("scene3d_windowed_again"));
    EXPECT_TRUE(desktop_.Running(engineProcess_)) << desktop_.UserErrors();
}

}  // namespace
}  // namespace scene3dsample
