// The controls on a real OpenGL context: one frame of the parts engine with a
// button, a checked check box, a banded panel and the message window's panel,
// read back, shows each control's built picture over the clear colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "controls_fixture.h"
#include "graphics/sprite_engine.h"
#include "parts/controls/button_view.h"
#include "parts/controls/check_box_view.h"
#include "parts/controls/message_window_view.h"
#include "parts/controls/panel_view.h"
#include "support/gpu_engine_fixture.h"

namespace partsengine {
namespace {

// Builds four controls in the parts engine, draws them in one frame and compares the captured
// screen with the surface each control built for itself. The fixture adds an OpenGL context and
// the shared sprite engine to ControlsTest. The test depends on a fixed order: the parts engine's
// update, the sprite engine's update, the capture, then the comparison. ExpectShown repeats the
// alpha blend on the CPU, using a clear colour read from the shot itself.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

class GpuControlsFirst : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        VEYRA_NEED_GPU(gpu_.Open(kWidth, kHeight));
        ASSERT_TRUE(gpu_.StartSharedSprites());
    }
    void TearDown() override
    {
        // The parts engine goes while the OpenGL context is still open, so whatever its controls
        // release can still reach it. The base teardown comes last, the reverse of SetUp.
        engine.reset();
        gpu_.Close();
        ControlsTest::TearDown();
    }

    // Every pixel of the built picture at (left, top) of the shot, blended by
    // its alpha over the clear colour.
    static void ExpectShown(ISurface* shot, ISurface* picture, int left, int top, const uint8_t* clear,
                            const char* what)
    {
        int wrong = 0;
        for (int y = 0; y < picture->GetHeight(); ++y) {
            for (int x = 0; x < picture->GetWidth(); ++x) {
                const uint8_t* p = picture->GetPixelAddress(x, y);
                const uint8_t* s = shot->GetPixelAddress(left + x, top + y);
                const int a = picture->HasAlpha() ? p[3] : 255;
                for (int c = 0; c < 3; ++c) {
                    // Adding 127 before dividing by 255 rounds to the nearest value. With p 200, a
                    // 128 and clear 50: (25600 + 6350 + 127) / 255 = 125.
                    const int expected = (p[c] * a + clear[c] * (255 - a) + 127) / 255;
                    // A difference of up to 2 passes as rounding. The counter moves only on a
                    // larger one, and only the first three are printed, so a wholly wrong picture
                    // does not flood the log.
                    if (std::abs(s[c] - expected) > 2 && ++wrong <= 3) {
                        ADD_FAILURE() << what << " at " << x << ", " << y << " channel " << c << ": "
                                      << int(s[c]) << " instead of " << expected;
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0) << what;
    }

    testsupport::GpuEngine gpu_;
};

TEST_F(GpuControlsFirst, OneFrameShowsEachControlsBuiltPicture)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    StartTextSurfaces();
    auto& button = MakeControl<CGUIButtonView>(10, kControlButton);
    button.Model().SetTextProperty(PackFont());
    button.Model().SetText("XYZ");
    Part(10).SetPos(20, 20);
    auto& box = MakeControl<CGUICheckBoxView>(11, kControlCheckBox);
    box.Model().SetSize(24, 24);
    box.Model().StoreCheck(true);
    Part(11).SetPos(260, 20);
    auto& panel = MakeControl<CGUIPanelView>(12, kControlPanel);
    panel.SetSize(200, 100);
    panel.SetColor(10, 120, 200, 255);
    panel.Model().gradation[0] = 20;
    panel.Model().gradation[2] = 30;
    Part(12).SetPos(320, 20);
    auto& window = MakeControl<CGUIMessageWindowView>(13, kControlMessageWindow);
    Part(13).SetPos(0, 400);

    engine->Update(16, 16, true, 1.0f, 1.0f);
    vosket::CSpriteEngine& sprites = *vosket::GetSpriteEngine();
    ASSERT_TRUE(sprites.Update());
    common::CInterfacePtr<ISurface> shot(
        surfacefactory::GetSurfaceFactory()->CreateSurface(kWidth, kHeight, 32));
    ASSERT_TRUE(sprites.CaptureScreen(shot.Get()));

    // This pixel lies right of the panel, which ends at x 520, and above the message window at y
    // 400, so it shows the bare background.
    const uint8_t clear[3] = {shot->GetPixelAddress(1279, 10)[0], shot->GetPixelAddress(1279, 10)[1],
                              shot->GetPixelAddress(1279, 10)[2]};
    auto picture = [&](CGUIComponent& member) {
        CConstructionSprite* sprite = SlotConstruction(member, 1);
        // An ASSERT cannot be used in a lambda that returns a value, so a missing sprite yields an
        // empty holder and the loop below ends the test.
        EXPECT_NE(sprite, nullptr);
        return sprite != nullptr ? sprite->GetSurface().GetSurface() : SurfaceHolder();
    };
    const SurfaceHolder pictures[4] = {picture(*button.GetMember()), picture(*box.GetBoxMember()),
                                       picture(*panel.GetMember()), picture(*window.GetWindowMember())};
    for (const SurfaceHolder& p : pictures) {
        ASSERT_TRUE(p);
    }
    ExpectShown(shot.Get(), pictures[0].Get(), 20, 20, clear, "button");
    ExpectShown(shot.Get(), pictures[1].Get(), 260, 20, clear, "check box");
    ExpectShown(shot.Get(), pictures[2].Get(), 320, 20, clear, "panel");
    ExpectShown(shot.Get(), pictures[3].Get(), 0, 400, clear, "message window");
    // The panel's top band fades in from the clear colour.
    EXPECT_LE(std::abs(shot->GetPixelAddress(400, 20)[2] - clear[2]), 20);
    // Column 80, row 80 of the panel, clear of the top band: the 200 given to SetColor must arrive
    // almost whole.
    EXPECT_GE(shot->GetPixelAddress(400, 100)[2], 190);
}

}  // namespace
}  // namespace partsengine
