// A focused text box with its whole text selected, drawn by the parts engine
// on a real OpenGL context and read back from the sprite engine: the frame
// and fill are the background's construction surface, the caret column its
// own surface, and the selection band shows behind the text.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "gpu_controls_fixture.h"
#include "parts/controls/text_box_view.h"
#include "parts/core/fake_parts_input.h"
#include "typed_text_input.h"

namespace partsengine {
namespace {

constexpr int kBoxScreenWidth = 128;
constexpr int kBoxScreenHeight = 48;

class GpuControlsSecond : public GpuControlsTest {
protected:
    void SetUp() override
    {
        GpuControlsTest::SetUp();
        StartTextSurfaces();
        OpenScreen(kBoxScreenWidth, kBoxScreenHeight);
    }

    CTypedInput input_;
};

TEST_F(GpuControlsSecond, FocusedTextBoxWithASelectionShowsItsConstructionSurfaces)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    CGUIComponent& part = *GetGUIEngine()->MainScene().GetComponent(10);
    part.SetType(kControlTextBox, 1);
    auto& view = *static_cast<CGUITextBoxView*>(part.GetView());
    view.Model().width = 100;
    view.Model().height = 22;
    view.Model().characterSpacing = 2;
    view.Model().SetTextProperty(
        textsurface::CTextSurfaceProperty(textsurface::kExternalFontBase, 16, 0, 0, 255, 0, 0, 0, 0, 0));
    view.Model().selectionColour[0] = 0;
    view.Model().selectionColour[1] = 200;
    view.Model().selectionColour[2] = 0;
    Frame();
    view.SetFocus(true);
    part.SendFocus();
    input_.typed = "XYZ";
    Frame();
    ASSERT_EQ(view.Model().text, "XYZ");
    // Ctrl+A: the whole text selected, the caret at its end.
    std::shared_ptr<CGUIComponent> background = Member(view, 0);
    SKeyDownEventArgs ctrl(kKeyControl);
    background->OnEvent(background.get(), &ctrl);
    SKeyPressEventArgs a(kKeyA);
    background->OnEvent(background.get(), &a);
    Frame();
    Capture();

    CConstructionSprite* fill = SlotConstruction(*background, 1);
    CConstructionSprite* caret = SlotConstruction(*Member(view, 2), 1);
    ASSERT_NE(fill, nullptr);
    ASSERT_NE(caret, nullptr);
    // Caret after "XYZ": 6 + 2 + 8 + 2 + 4, the last spacing left out.
    const int caretX = 3 + 22;
    // The band runs on over the last character's spacing.
    const int bandEnd = 3 + 24;
    for (int y = 0; y < 22; ++y) {
        for (int x = 0; x < 100; ++x) {
            const bool textRow = y >= 3 && y < 19;
            if (textRow && x >= 3 && x < bandEnd) {
                continue;
            }
            ASSERT_EQ(Shot(x, y), Pixel(fill, x, y)) << x << ", " << y;
        }
    }
    for (int y = 3; y < 19; ++y) {
        EXPECT_EQ(Shot(caretX, y), Pixel(caret, 0, y - 3)) << y;
    }
    EXPECT_EQ(Pixel(caret, 0, 0), (Rgb{0, 0, 255}));
    // The glyphs in the font colour, the selection band in the gaps between them.
    EXPECT_EQ(Shot(4, 10), (Rgb{0, 0, 255}));
    EXPECT_EQ(Shot(10, 10), (Rgb{0, 200, 0}));
    EXPECT_EQ(Shot(bandEnd - 1, 10), (Rgb{0, 200, 0}));
    EXPECT_EQ(Shot(bandEnd, 10), (Rgb{255, 255, 255}));
}

}  // namespace
}  // namespace partsengine
