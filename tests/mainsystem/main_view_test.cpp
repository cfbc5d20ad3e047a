/*
 * Checks how a game picture of fixed size is fitted into a window of another size, from the
 * arithmetic to the pixels on screen. The fixture joins the view to the real graphics engine over
 * a device that logs its calls, so that tests count log lines instead of looking at images. A
 * frame asks for the client size, makes or rebuilds the device when needed, lets the registered
 * drawer paint, stretches the result if the sizes differ, and presents. The last test does the
 * same on OpenGL and reads the back buffer.
 */
#include "mainsystem/main_view.h"
#include "mainsystem/menu_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graph_engine.h"
#include "platform/gpu/gl_device.h"
#include "platform/gpu/offscreen_window.h"
#include "platform/gpu/recording_device.h"
#include "support/gpu_required.h"

namespace {

using common::CPoint;
using common::CSize;
using mainwindow::CMainView;

TEST(ViewGeometryTest, PictureIsLetterboxedInTheClientArea)
{
    struct Case {
        CSize view, client, shown;
        CPoint offset;
        CSize texture;
        float u, v;
    };
    // The tighter side sets the scale and the rest is split into two borders. In the first row
    // 1920 * 720 / 1280 = 1080 rows are shown, and the 120 left over give an offset of 60. The
    // second row rounds 562.5 down to 562. The texture sides are the next powers of two, so u =
    // 1280 / 2048 = 0.625; such fractions are exact in a float, which allows the plain comparison.
    const Case cases[] = {
        {{1280, 720}, {1920, 1200}, {1920, 1080}, {0, 60}, {2048, 1024}, 0.625f, 0.703125f},
        {{1280, 720}, {1000, 1000}, {1000, 562}, {0, 219}, {2048, 1024}, 0.625f, 0.703125f},
        {{640, 480}, {1920, 1080}, {1440, 1080}, {240, 0}, {1024, 512}, 0.625f, 0.9375f},
        {{800, 600}, {800, 600}, {800, 600}, {0, 0}, {1024, 1024}, 0.78125f, 0.5859375f},
        // Products beyond 32 bits stay exact.
        {{16384, 16384}, {16384, 200000}, {16384, 16384}, {0, 91808}, {16384, 16384}, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        const mainwindow::SViewGeometry g = mainwindow::ComputeViewGeometry(c.view, c.client);
        EXPECT_EQ(g.shown, c.shown) << c.client.cx << "x" << c.client.cy;
        EXPECT_EQ(g.offset, c.offset) << c.client.cx << "x" << c.client.cy;
        EXPECT_EQ(g.texture, c.texture);
        EXPECT_EQ(g.u, c.u);
        EXPECT_EQ(g.v, c.v);
    }
}

TEST(ViewGeometryTest, AZeroSideGivesNothingAndDividesByNothing)
{
    // Covers a zero on either side of the view, a zero client width and a negative client height.
    // Each leaves the sizes at their defaults, with no division by the zero side.
    for (const auto& [view, client] : {std::pair{CSize(0, 720), CSize(1920, 1080)},
                                       {CSize(1280, 0), CSize(10, 10)},
                                       {CSize(1280, 720), CSize(0, 1080)},
                                       {CSize(1280, 720), CSize(1920, -1)}}) {
        const mainwindow::SViewGeometry g = mainwindow::ComputeViewGeometry(view, client);
        EXPECT_EQ(g.shown, CSize());
        EXPECT_EQ(g.texture, CSize());
    }
}

TEST(ViewGeometryTest, TextureSidesArePowersOfTwo)
{
    // A power of two stays as it is and one more goes to the next: 1024 gives 1024, 1025 gives
    // 2048. Zero gives 1, so the result can be used as a divisor.
    const std::pair<int, int> cases[] = {{0, 1},       {1, 1},       {2, 2},      {720, 1024},
                                         {1024, 1024}, {1025, 2048}, {1280, 2048}};
    for (auto [side, power] : cases) {
        EXPECT_EQ(mainwindow::PowerOfTwoAtLeast(side), power) << side;
    }
}

// Answers the pacing questions from plain fields and writes down the sleeps instead of waiting, so
// tests run at full speed. By default the limiter reports that it waited and the window is active,
// which adds no sleep.
class FakePacing final : public mainwindow::IFramePacing {
public:
    bool SleepWhileInactive() override { return sleepSwitch; }
    bool IsWindowActive() override { return active; }
    bool LimitFrame() override
    {
        // Lets a test act between the drawing of a frame and its presentation, while the back
        // buffer can still be read.
        if (beforePresent) {
            beforePresent();
        }
        return limiterWaited;
    }
    void Sleep(uint32_t milliseconds) override { sleeps.push_back(milliseconds); }

    bool sleepSwitch = false;
    bool active = true;
    bool limiterWaited = true;
    std::vector<uint32_t> sleeps;
    std::function<void()> beforePresent;
};

TEST(FramePacingTest, SleepsWhileInactiveAndWhenTheLimiterDidNotWait)
{
    struct Case {
        bool sleepSwitch, active, waited;
        std::vector<uint32_t> sleeps;
    };
    // The 50 ms sleep needs both the switch and an inactive window; the 1 ms sleep needs only a
    // limiter that did not wait. The last row meets both conditions and gets both sleeps, the
    // longer one first.
    const Case cases[] = {{true, false, true, {50}},
                          {true, true, true, {}},
                          {false, false, true, {}},
                          {false, true, false, {1}},
                          {true, false, false, {50, 1}}};
    for (const Case& c : cases) {
        FakePacing pacing;
        pacing.sleepSwitch = c.sleepSwitch;
        pacing.active = c.active;
        pacing.limiterWaited = c.waited;
        mainwindow::PaceFrame(pacing);
        EXPECT_EQ(pacing.sleeps, c.sleeps) << c.sleepSwitch << c.active << c.waited;
    }
}

// A drawer that clears whatever target it is given.
class ClearingPlugin final : public common::NotifyRefCounter<IGraphPlugin> {
public:
    bool Prepare() override { return true; }
    // Needs the engine field set beforehand. The clear goes to whichever target the engine has
    // bound, the back buffer or the render texture, so the drawer need not know about stretching.
    bool Draw() override
    {
        ++draws;
        return engine->Clear(colour);
    }
    // Takes the drawer off the engine's list, so the drawer must still exist when the engine ends
    // its plugins.
    bool End() override { return engine->RemovePlugin(this); }
    bool WantsFrame() override { return true; }
    // The drawer is a plain member or local of its test, not a heap object, so a change of its
    // count must free nothing.
    void OnCountChanged(int32_t) override {}

    IGraphEngine* engine = nullptr;
    uint32_t colour = 0xFF336699u;
    int draws = 0;
};

// Gives a text made from the id, such as "shader 3", and ignores the first number. That is enough
// for a device that records calls, as no real shader is needed.
class AnyShaderSource final : public graphengined3d11::IShaderSource {
public:
    bool Load(int, int id, std::string& text) override
    {
        text = "shader " + std::to_string(id);
        return true;
    }
};

// A view over the recording device, with the client size the test sets.
class MainViewTest : public ::testing::Test {
protected:
    std::unique_ptr<CMainView> MakeView()
    {
        CMainView::SServices services;
        services.engines = [this](const CSize& view, const CSize& client, uint64_t window, uint64_t module,
                                  bool development, IDXOption* option) -> IGraphEngine* {
            ++enginesMade;
            // The device factory is shared by the engines and keeps one log, so counts cover every
            // device made during a test.
            engine = new graphengined3d11::CGraphEngine(view, client, window, module, option, development,
                                                        {devices, std::make_shared<AnyShaderSource>()});
            return engine;
        };
        services.pacing = pacing;
        // Reads the client member at each call, so a test can change the size after the view
        // exists. The window handle is ignored.
        services.clientSize = [this](uint64_t, int& width, int& height) {
            width = client.cx;
            height = client.cy;
            return true;
        };
        return std::make_unique<CMainView>(services);
    }

    // The view's engine with the test's drawer registered.
    void Attach(CMainView& view)
    {
        // The engine comes with a reference that is given back at the end of this function. The
        // view keeps the engine alive after that, so the plain pointer in the drawer stays good.
        // An ASSERT here leaves only this helper, not the calling test.
        auto* counted = static_cast<IGraphEngine*>(view.GetGraphEngine(1, false));
        ASSERT_NE(counted, nullptr);
        plugin.engine = counted;
        ASSERT_TRUE(counted->Initialize());
        counted->AddPlugin(&plugin);
        counted->Release();
    }

    // Counts the log lines that begin with the prefix. A short prefix such as "CreateRenderTarget"
    // takes in every size, while a longer one picks out a single call.
    int Count(const std::string& prefix)
    {
        int count = 0;
        for (const std::string& line : *devices->log) {
            count += line.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return count;
    }

    std::shared_ptr<platform::gpu::RecordingDeviceFactory> devices =
        std::make_shared<platform::gpu::RecordingDeviceFactory>();
    std::shared_ptr<FakePacing> pacing = std::make_shared<FakePacing>();
    // The size the drawable reports when the view asks. SetClientSize is the separate route of the
    // window's size message, and the two may disagree for a while.
    CSize client{1280, 720};
    graphengined3d11::CGraphEngine* engine = nullptr;
    int enginesMade = 0;
    // Being a fixture member, it outlives the view, which is a local of each test.
    ClearingPlugin plugin;
};

TEST_F(MainViewTest, EqualSizesDrawStraightIntoTheBackBuffer)
{
    auto view = MakeView();
    view->SetSize(1280, 720);
    Attach(*view);
    ASSERT_TRUE(view->Present(1, 0, false));
    EXPECT_FALSE(view->HasRenderTexture());
    EXPECT_FALSE(view->IsStretched());
    // With view and client both 1280x720 the drawer paints the back buffer itself, so no render
    // texture is made.
    EXPECT_EQ(Count("CreateRenderTarget"), 0);
    EXPECT_EQ(plugin.draws, 1);
    EXPECT_EQ(Count("Present"), 1);
}

TEST_F(MainViewTest, ADifferentClientStretchesARenderTextureOfPowerOfTwoSides)
{
    client = CSize(1920, 1200);
    auto view = MakeView();
    view->SetSize(1280, 720);
    view->SetClientSize(client);
    Attach(*view);
    ASSERT_TRUE(view->Present(1, 0, false));
    ASSERT_TRUE(view->HasRenderTexture());
    EXPECT_EQ(view->GetTextureSize(), CSize(2048, 1024));
    EXPECT_EQ(view->GetShownSize(), CSize(1920, 1080));
    EXPECT_EQ(Count("CreateRenderTarget 2048x1024"), 1);
    EXPECT_EQ(plugin.draws, 1);
    // The stretch is a single quad of four vertices. The drawer only clears, so it adds no draw
    // call of its own.
    EXPECT_EQ(Count("Draw 4 0"), 1);
    // A second frame builds nothing new.
    ASSERT_TRUE(view->Present(1, 0, false));
    EXPECT_EQ(Count("CreateRenderTarget"), 1);
    EXPECT_EQ(Count("Present"), 2);
}

TEST_F(MainViewTest, TheResampledFilterStretchesThroughTheBicubicFilter)
{
    client = CSize(1920, 1200);
    auto view = MakeView();
    view->SetSize(1280, 720);
    view->SetClientSize(client);
    Attach(*view);
    // The second argument chooses the filter: 1 is the resampled one, 0 in the other tests the
    // plain one. The picture still arrives as one quad and one present.
    ASSERT_TRUE(view->Present(1, 1, false));
    EXPECT_EQ(Count("Draw 4 0"), 1);
    EXPECT_EQ(Count("Present"), 1);
    // The mesh renderer's bicubic pass: its constant buffers bound, the render texture sampled clamped.
    EXPECT_GE(Count("SetConstantBuffer pixel 0"), 1);
    const platform::gpu::SamplerDesc* sampler =
        devices->script->current->Sampler(devices->script->current->BoundSampler(0));
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(sampler->filter, platform::gpu::Filter::Linear);
    // A bicubic filter reads neighbouring texels. Without clamping, the reads at the left and top
    // edges would wrap round and blend in the far side of the texture.
    EXPECT_TRUE(sampler->clamp);
}

TEST_F(MainViewTest, ClientPointsInTheBordersAreOffThePicture)
{
    client = CSize(1920, 1200);
    auto view = MakeView();
    view->SetSize(1280, 720);
    view->SetClientSize(client);
    Attach(*view);
    ASSERT_TRUE(view->Present(1, 0, false));
    // The scale is 1920 / 1280 = 1.5 and the picture starts at row 60, so row 10 maps to (10 - 60)
    // / 1.5, which is below zero. The coordinates are converted in place even when the answer is
    // false.
    int x = 960;
    int y = 10;
    EXPECT_FALSE(view->ClientToView(x, y));
    EXPECT_LT(y, 0);
    // The last column and first row of the picture: 1919 / 1.5 is 1279.33, cut to 1279, and row 60
    // becomes 0.
    x = 1919;
    y = 60;
    EXPECT_TRUE(view->ClientToView(x, y));
    EXPECT_EQ(x, 1279);
    EXPECT_EQ(y, 0);
    // The way back adds the border after scaling: 640 * 1.5 = 960 and 360 * 1.5 + 60 = 600.
    x = 640;
    y = 360;
    view->ViewToClient(x, y);
    EXPECT_EQ(x, 960);
    EXPECT_EQ(y, 600);
}

TEST_F(MainViewTest, AZeroViewOrClientDrawsNothing)
{
    auto view = MakeView();
    view->SetSize(0, 720);
    EXPECT_TRUE(view->Present(1, 0, false));
    // The first call had an empty view and this one has an empty client. Both presents report
    // success, because having nothing to show is not a failure, and no engine is made for either.
    client = CSize(0, 0);
    view->SetSize(1280, 720);
    EXPECT_TRUE(view->Present(1, 0, false));
    EXPECT_EQ(enginesMade, 0);
    EXPECT_EQ(devices->made, 0);
}

TEST_F(MainViewTest, NoContextMakesTheViewFailedAndTheRunGoesOn)
{
    // The factory now refuses to make a device, while the view still hands out an engine object.
    devices->available = false;
    client = CSize(1920, 1200);
    auto view = MakeView();
    view->SetSize(1280, 720);
    view->SetClientSize(client);
    auto* counted = static_cast<IGraphEngine*>(view->GetGraphEngine(1, false));
    counted->Release();
    EXPECT_TRUE(view->Present(1, 0, false));
    EXPECT_TRUE(view->IsFailed());
    // Once failed, the view goes on answering true, so the main loop is not stopped, and nothing
    // is presented.
    EXPECT_TRUE(view->Present(1, 0, false));
    EXPECT_EQ(Count("Present"), 0);
}

TEST_F(MainViewTest, ALostDeviceIsRestoredBeforeTheFrame)
{
    client = CSize(1920, 1200);
    auto view = MakeView();
    view->SetSize(1280, 720);
    view->SetClientSize(client);
    Attach(*view);
    ASSERT_TRUE(view->Present(1, 0, false));
    devices->script->current->ForceLoss();
    ASSERT_TRUE(view->Present(1, 0, false));
    // The loss is dealt with inside Present: a second device is made and the drawer runs again, so
    // the frame is drawn and not skipped.
    EXPECT_EQ(devices->made, 2);
    EXPECT_EQ(plugin.draws, 2);
    // The quad was written again on the new device.
    EXPECT_GE(Count("UnmapBuffer"), 2);
}

// The drawable reports a new size before the window's size message comes (or
// the other way round): the device is rebuilt once for it, by whichever comes
// first, and the frame is drawn at the new size.
TEST_F(MainViewTest, ANewClientSizeRebuildsTheDeviceOnceForIt)
{
    auto view = MakeView();
    view->SetSize(800, 600);
    view->SetClientSize(CSize(800, 600));
    client = CSize(800, 600);
    Attach(*view);
    ASSERT_TRUE(view->Present(1, 0, false));
    ASSERT_EQ(devices->made, 1);

    // Only the reported size changes here, with no SetClientSize. Present must notice this by
    // itself, rebuild the device and begin stretching the 800x600 picture.
    client = CSize(1280, 1024);
    ASSERT_TRUE(view->Present(1, 0, false));
    EXPECT_EQ(devices->made, 2);
    EXPECT_EQ(devices->script->current->GetBackBufferWidth(), 1280);
    EXPECT_EQ(devices->script->current->GetBackBufferHeight(), 1024);
    EXPECT_TRUE(view->IsStretched());
    EXPECT_EQ(plugin.draws, 2);
    // The window's size message for the same size: nothing to rebuild.
    EXPECT_TRUE(view->DeviceFits(1280, 1024));
    view->SetClientSize(CSize(1280, 1024));
    ASSERT_TRUE(view->Present(1, 0, false));
    EXPECT_EQ(devices->made, 2);

    // The message first: the device no longer fits, and the next frame rebuilds it.
    view->SetClientSize(CSize(1000, 700));
    // The fit is judged by the device's own size, still 1280x1024, not by the size just announced.
    // It holds again once a frame has rebuilt the device.
    EXPECT_FALSE(view->DeviceFits(1000, 700));
    client = CSize(1000, 700);
    ASSERT_TRUE(view->Present(1, 0, false));
    EXPECT_EQ(devices->made, 3);
    EXPECT_EQ(devices->script->current->GetBackBufferWidth(), 1000);
    EXPECT_TRUE(view->DeviceFits(1000, 700));
}

TEST_F(MainViewTest, TheOptionRebuildsTheDeviceWithTheNewSampleCount)
{
    auto view = MakeView();
    view->SetSize(1280, 720);
    Attach(*view);
    ASSERT_TRUE(view->Present(1, 0, false));
    auto* option = static_cast<IDXOption*>(view->GetOption());
    // Option 1 is refused, and the count of two devices below shows that the refusal rebuilds
    // nothing.
    EXPECT_FALSE(option->Set(1, 2));
    // The rebuild happens inside Set, with no frame needed. The 2 is the option's own value, which
    // Get returns; the device it leads to has 4 samples per pixel.
    ASSERT_TRUE(option->Set(0, 2));
    EXPECT_EQ(devices->made, 2);
    EXPECT_EQ(devices->script->current->GetSampleCount(), 4);
    int value = 0;
    EXPECT_TRUE(option->Get(0, &value));
    EXPECT_EQ(value, 2);
}

TEST(GpuMainViewTest, PresentsThePictureLetterboxedInAWideWindow)
{
    platform::gpu::OffscreenWindow window(1920, 1200);
    std::shared_ptr<platform::gpu::IDeviceFactory> devices(platform::gpu::CreateOpenGlDeviceFactory());
    graphengined3d11::CGraphEngine* engine = nullptr;
    auto pacing = std::make_shared<FakePacing>();
    std::vector<uint8_t> backBuffer;
    CMainView::SServices services;
    services.engines = [&](const CSize& view, const CSize& client, uint64_t handle, uint64_t module,
                           bool development, IDXOption* option) -> IGraphEngine* {
        engine = new graphengined3d11::CGraphEngine(view, client, handle, module, option, development,
                                                    {devices, graphengined3d11::CreateBuiltInShaderSource()});
        return engine;
    };
    services.pacing = pacing;
    services.clientSize = [](uint64_t, int& width, int& height) {
        width = 1920;
        height = 1200;
        return true;
    };
    // The back buffer as it is just before the swap.
    pacing->beforePresent = [&] {
        // Filled with a value that is neither border nor picture, so the pixel checks cannot pass
        // on memory the read-back left untouched.
        backBuffer.assign(static_cast<size_t>(1920) * 1200 * 4, 0x55);
        ASSERT_TRUE(engine->Device()->ReadBack(0, backBuffer.data(), 1920 * 4));
    };
    ClearingPlugin plugin;  // outlives the view, which ends its drawers
    CMainView view(services);
    view.SetSize(1280, 720);
    common::CInterfacePtr<IGraphEngine> counted(
        static_cast<IGraphEngine*>(view.GetGraphEngine(window.Handle(), false)));
    ASSERT_TRUE(counted);
    VEYRA_NEED_GPU(counted->Initialize());
    plugin.engine = counted.Get();
    counted->AddPlugin(&plugin);
    // Gives the test's reference back before the frame. The view still holds the engine, which the
    // drawer and the pacing hook use through plain pointers.
    counted.Reset();

    ASSERT_TRUE(view.Present(window.Handle(), 0, false));
    ASSERT_TRUE(view.HasRenderTexture());
    // Also proves that the pacing hook ran, since the buffer is filled nowhere else.
    ASSERT_FALSE(backBuffer.empty());
    // Returns the first three of the four bytes of a pixel: red, green and blue. The drawer's
    // colour 0xFF336699 therefore reads as 0x33, 0x66, 0x99.
    const auto pixel = [&](int x, int y) {
        const uint8_t* p = &backBuffer[(static_cast<size_t>(y) * 1920 + x) * 4];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> black = {0, 0, 0};
    const std::vector<int> picture = {0x33, 0x66, 0x99};
    // The picture takes rows 60 to 1139, as 60 + 1080 = 1140, and the full width. The points lie
    // on both sides of each edge, so a shift by one row would show.
    EXPECT_EQ(pixel(960, 0), black);
    EXPECT_EQ(pixel(960, 59), black);
    EXPECT_EQ(pixel(0, 60), picture);
    EXPECT_EQ(pixel(960, 600), picture);
    EXPECT_EQ(pixel(1919, 1139), picture);
    EXPECT_EQ(pixel(960, 1140), black);
    EXPECT_EQ(pixel(5, 1199), black);
}

}  // namespace
