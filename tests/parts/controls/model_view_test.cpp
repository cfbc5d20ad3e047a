// The glue every control view shares with its model: definition text read
// through the view, and what it does with Created.
#include "parts/controls/gui_model_view.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "control_test_support.h"
#include "controls_fixture.h"
#include "data/main_ex_file.h"
#include "parts/controls/radio_button_box.h"
#include "parts/core/gui_model.h"
#include "vmlib/msgskip/msg_skip.h"

namespace partsengine {
namespace {

class ModelView : public ControlsTest {
protected:
    void TearDown() override
    {
        msgskip::DestroyMsgSkip();
        MainEXFile::Release();
        ControlsTest::TearDown();
    }
};

// Each control type reads the dump of a control made anew as its definition
// text, dumps the same again, and then either counts as created long ago or
// raises Created on its first frame, as it did before its glue was shared.
TEST_F(ModelView, DefinitionTextReadsBackAndDeliversCreatedByType)
{
    struct SCase {
        int32_t type;
        bool raisesCreated;
    };
    const SCase cases[] = {
        {kControlButton, true},          {kControlCheckBox, true},       {kControlVScrollbar, false},
        {kControlHScrollbar, false},     {kControlTextBox, false},       {kControlListBox, false},
        {kControlComboBox, false},       {kControlMultiTextBox, false},  {kControlLayoutBox, false},
        {kControlRadioButtonBox, false}, {kControlMessageWindow, false}, {kControlSpinBox, true},
        {kControlPanel, true},           {kControlForm, true},           {kControlFormGroup, true},
        {kControlUserComponent, true},
    };
    CEventLog logs[std::size(cases)];
    int32_t number = 10;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const SCase& c = cases[i];
        SCOPED_TRACE("control type " + std::to_string(c.type));
        CGUIComponent& made = Part(number++);
        made.SetType(c.type, 1);
        ASSERT_NE(made.GetView(), nullptr);
        if (c.type == kControlRadioButtonBox) {
            // A box without check boxes has no definition lines at all.
            Part(9).SetType(kControlCheckBox, 1);
            static_cast<CGUIRadioButtonBoxView*>(made.GetView())->Model().numbers = {9};
        }
        std::string lines;
        ASSERT_TRUE(made.GetView()->Dump("", lines));
        controltest::CEXText text(lines);
        ASSERT_TRUE(text.Parsed());

        CGUIComponent& defined = Part(number++);
        defined.SetType(c.type, 1);
        defined.Subject().AddObserver(&logs[i]);
        ASSERT_TRUE(defined.GetView()->LoadEX(kPartsSaveVersion, 5, text.Tree()));
        std::string again;
        ASSERT_TRUE(defined.GetView()->Dump("", again));
        EXPECT_EQ(again, lines);
        Frame(defined);
        Frame(defined);
        EXPECT_EQ(logs[i].Count(kEventCreated), c.raisesCreated ? 1 : 0);
    }
}

}  // namespace
}  // namespace partsengine
