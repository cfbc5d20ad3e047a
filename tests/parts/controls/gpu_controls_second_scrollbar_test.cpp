// A vertical scroll bar of generated images drawn by the parts engine on a real OpenGL context and read
// back from the sprite engine: every pixel of the arrow buttons, the track and the bar is the pixel of
// that member's construction surface at its place.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "gpu_controls_fixture.h"
#include "parts/controls/button_view.h"
#include "parts/controls/scrollbar_view.h"
#include "parts/core/fake_parts_input.h"

namespace partsengine {
namespace {

constexpr int kBarScreenWidth = 40;
constexpr int kBarScreenHeight = 256;

class GpuControlsSecondScrollbar : public GpuControlsTest {
protected:
    void SetUp() override
    {
        GpuControlsTest::SetUp();
        input_.cursorAvailable = false;
        OpenScreen(kBarScreenWidth, kBarScreenHeight);
    }
    // The member's surface shown at (left, top) of the screen, `rows` rows of it.
    void ExpectShown(CConstructionSprite* sprite, int left, int top, int width, int rows, const char* what)
    {
        ASSERT_NE(sprite, nullptr) << what;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < width; ++x) {
                ASSERT_EQ(Shot(left + x, top + y), Pixel(sprite, x, y)) << what << " at " << x << ", " << y;
            }
        }
    }

    testing::CFakePartsInput input_;
};

TEST_F(GpuControlsSecondScrollbar, VerticalBarOfGeneratedImagesShowsItsConstructionSurfaces)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    CGUIComponent& part = *GetGUIEngine()->MainScene().GetComponent(10);
    part.SetType(kControlVScrollbar, 1);
    auto& view = *static_cast<CGUIScrollbarView*>(part.GetView());
    view.Model().SetTotal(100);
    view.Model().SetVisible(10);
    view.Model().SetScrollPos(45);
    Frame();
    Frame();
    Capture();

    // Track 208 long, bar 208 / 100 x 10 = 20 long at trunc((208 - 20) x 0.5) = 94 into the track.
    ASSERT_EQ(view.GetBarLength(), 20);
    auto button = [](const std::shared_ptr<CGUIComponent>& member) {
        return static_cast<CGUIButtonView*>(member->GetView())->GetMember();
    };
    ExpectShown(SlotConstruction(*button(view.GetPrevButton()), 1), 0, 0, 24, 24, "up button");
    ExpectShown(SlotConstruction(*button(view.GetNextButton()), 1), 0, 232, 24, 24, "down button");
    ExpectShown(SlotConstruction(*view.GetBackground(), 1), 0, 24, 24, 94, "track above the bar");
    ExpectShown(SlotConstruction(*view.GetBar(), 1), 0, 118, 24, 20, "bar");
    CConstructionSprite* track = SlotConstruction(*view.GetBackground(), 1);
    for (int y = 138; y < 232; ++y) {
        ASSERT_EQ(Shot(5, y), Pixel(track, 5, y - 24)) << "track below the bar at " << y;
    }
    // The arrow is drawn: the up arrow's tip, black, on the button's face.
    EXPECT_EQ(Shot(12, 7), (Rgb{0, 0, 0}));
    EXPECT_EQ(Shot(30, 100), (Rgb{0, 0, 0})) << "nothing right of the bar";
}

}  // namespace
}  // namespace partsengine
