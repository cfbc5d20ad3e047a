// The generated images of the controls, compared with PNGs committed beside
// this file (reviewed when they were made). VEYRA_UPDATE_GOLDEN=1 writes them again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cgconv/picture_writers.h"
#include "control_test_support.h"
#include "controls_fixture.h"
#include "images/decode_png.h"
#include "parts/controls/button_view.h"
#include "parts/controls/check_box_view.h"
#include "parts/controls/combo_box_view.h"
#include "parts/controls/form_view.h"
#include "parts/controls/message_window_view.h"
#include "parts/controls/panel_view.h"
#include "support/source_path.h"

namespace partsengine {
namespace {

// Builds controls in the fixture's engine, runs one frame so that their construction sprites have
// surfaces, and compares those surfaces with PNGs from the golden folder. Each test takes part 5,
// sets the properties that shape the picture, calls Frame and then hands Check an inner member
// with a slot number. Properties changed later need another Frame before the next Check. With the
// update switch on, Check writes the surface out as the new picture and compares nothing.
class ControlGolden : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        StartTextSurfaces();
    }

    // A slot that is empty or holds another kind of sprite gives null and fails here. The ASSERT
    // macros return from this helper only, so after a failed picture the calling test still goes
    // on to its next Check.
    void Check(const std::string& name, CGUIComponent& member, int32_t slot)
    {
        CConstructionSprite* sprite = SlotConstruction(member, slot);
        ASSERT_NE(sprite, nullptr) << name;
        SurfaceHolder built = sprite->GetSurface().GetSurface();
        ASSERT_TRUE(built) << name;
        const std::filesystem::path path = controltest::GoldenFolder() / (name + ".png");
        if (controltest::UpdatingGoldens()) {
            std::vector<uint8_t> png;
            // Encoding comes before the file is opened, so a failed encoding leaves the old
            // picture as it was.
            ASSERT_TRUE(cgconv::EncodePNG(*built.Get(), png));
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
            return;
        }
        std::ifstream in(path, std::ios::binary);
        // A picture that does not exist is a failure, so a new Check needs one run in update mode
        // first.
        ASSERT_TRUE(in) << path;
        const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
        decodecg::CDecodePNG decoder;
        common::CInterfacePtr<ICGSurface> golden(decoder.Decode(png.data(), static_cast<int>(png.size()),
                                                                surfacefactory::GetSurfaceFactory().Get()));
        ASSERT_TRUE(golden) << path;
        // The loops below take their bounds from the built surface, so both sizes must agree
        // before pixels of the golden one are addressed.
        ASSERT_EQ(golden->GetWidth(), built->GetWidth()) << name;
        ASSERT_EQ(golden->GetHeight(), built->GetHeight()) << name;
        const int channels = built->HasAlpha() ? 4 : 3;
        for (int y = 0; y < built->GetHeight(); ++y) {
            for (int x = 0; x < built->GetWidth(); ++x) {
                // The comparison is exact, with no tolerance, and the assertion ends it at the
                // first differing pixel instead of reporting every one.
                ASSERT_EQ(std::memcmp(built->GetPixelAddress(x, y), golden->GetPixelAddress(x, y), channels),
                          0)
                    << name << " differs at " << x << ", " << y;
            }
        }
    }
};

TEST_F(ControlGolden, ButtonInItsFourStates)
{
    auto& button = MakeControl<CGUIButtonView>(5, kControlButton);
    button.Model().SetSize(64, 24);
    button.Model().SetColour(90, 140, 210);
    button.Model().SetTextProperty(PackFont());
    button.Model().SetText("XYZ");
    // One frame fills slots 1, 2 and 3, so the three states are read without moving a cursor.
    Frame(Part(5));
    Check("button_normal", *button.GetMember(), 1);
    Check("button_on", *button.GetMember(), 2);
    Check("button_pressed", *button.GetMember(), 3);
    // The disabled look is read from slot 1, where the normal one was, so this must follow the
    // checks above.
    button.Model().SetEnabled(false);
    Frame(Part(5));
    Check("button_disabled", *button.GetMember(), 1);
}

TEST_F(ControlGolden, CheckBoxCheckedAndInButtonMode)
{
    auto& box = MakeControl<CGUICheckBoxView>(5, kControlCheckBox);
    box.Model().SetSize(24, 24);
    box.Model().StoreCheck(true);
    Frame(Part(5));
    Check("check_box_checked", *box.GetBoxMember(), 1);
    // Nothing here clears the check stored above before the button mode pictures are made.
    box.Model().SetButtonMode(true);
    box.Model().SetSize(48, 24);
    box.Model().SetTextPosition(5);
    box.Model().SetTextProperty(PackFont());
    box.Model().SetText("XY");
    Frame(Part(5));
    Check("check_box_button_mode", *box.GetBoxMember(), 1);
    Check("check_box_button_mode_pressed", *box.GetBoxMember(), 3);
}

TEST_F(ControlGolden, ComboButtonInItsThreeStates)
{
    auto& combo = MakeControl<CGUIComboBoxView>(5, kControlComboBox);
    combo.Model().height = 20;
    Frame(Part(5));
    // The combo box's button is a part with its own button view, so the sprites lie one level
    // deeper, in that view's member.
    auto& button = *static_cast<CGUIButtonView*>(combo.GetButton()->GetView());
    Check("combo_button_normal", *button.GetMember(), 1);
    Check("combo_button_on", *button.GetMember(), 2);
    Check("combo_button_pressed", *button.GetMember(), 3);
}

TEST_F(ControlGolden, PanelBands)
{
    auto& panel = MakeControl<CGUIPanelView>(5, kControlPanel);
    panel.SetSize(40, 30);
    panel.SetColor(30, 160, 90, 200);
    // The four values all differ, so mixing up two bands can show in the picture.
    const int32_t bands[4] = {6, 4, 10, 3};
    std::copy(bands, bands + 4, panel.Model().gradation);
    Frame(Part(5));
    Check("panel_bands", *panel.GetMember(), 1);
}

TEST_F(ControlGolden, MessageWindowPanel)
{
    // No property is set, so the picture holds the window's defaults, and changing one that
    // affects its look fails this test.
    auto& window = MakeControl<CGUIMessageWindowView>(5, kControlMessageWindow);
    Frame(Part(5));
    Check("message_window_panel", *window.GetWindowMember(), 1);
}

// The frame in the caption colour and the client area inside it.
TEST_F(ControlGolden, FormFrame)
{
    auto& form = MakeControl<CGUIFormView>(5, kControlForm);
    form.Model().SetSize(96, 64);
    form.Model().SetCaptionColor(40, 60, 120);
    form.Model().SetClientColor(200, 190, 170);
    Frame(Part(5));
    auto* frame = dynamic_cast<CGUIPanelView*>(form.GetInner(CGUIFormView::kFramePanel)->GetView());
    auto* client = dynamic_cast<CGUIPanelView*>(form.GetInner(CGUIFormView::kClientPanel)->GetView());
    // The casts give null for a view of another type; stopping here keeps the checks below from
    // dereferencing it.
    ASSERT_TRUE(frame != nullptr && client != nullptr);
    Check("form_frame", *frame->GetMember(), 1);
    Check("form_client", *client->GetMember(), 1);
}

}  // namespace
}  // namespace partsengine
