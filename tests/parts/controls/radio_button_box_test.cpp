// The radio button box: the exclusive rule over its check boxes, adding and removing members, and the
// list's save, dump and definition forms.
#include "parts/controls/radio_button_box.h"

#include <gtest/gtest.h>

#include "base/file_image.h"
#include "data/ex_reader_factory.h"
#include "parts/controls/check_box_view.h"
#include "parts/controls/controls_fixture.h"
#include "parts/controls/dump_text.h"

namespace partsengine {
namespace {

class RadioButtonBox : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        for (int32_t n : {11, 12, 13, 14}) {
            MakeControl<CGUICheckBoxView>(n, kControlCheckBox);
        }
        Part(20).SetType(kControlButton, 1);
        box = &MakeControl<CGUIRadioButtonBoxView>(10, kControlRadioButtonBox);
        Part(10).Subject().AddObserver(&log);
    }

    CGUICheckBoxView& Check(int32_t n) { return *static_cast<CGUICheckBoxView*>(Part(n).GetView()); }
    bool Checked(int32_t n) { return Check(n).Model().checked; }

    CGUIRadioButtonBoxView* box = nullptr;
    CEventLog log;
};

TEST_F(RadioButtonBox, CheckingOneUnchecksTheOthers)
{
    for (int32_t n : {11, 12, 13}) {
        box->AddCheckBox(n);
    }
    EXPECT_EQ(box->Model().numbers, (std::vector<int32_t>{11, 12, 13}));
    Check(12).SetCheck(true);
    EXPECT_EQ(log.Count(kEventChanged), 1);
    log.Clear();

    Check(13).SetCheck(true);
    EXPECT_EQ(log.Count(kEventChanged), 1) << "none follows from the second box's own change";
    EXPECT_FALSE(Checked(11));
    EXPECT_FALSE(Checked(12));
    EXPECT_TRUE(Checked(13));
    EXPECT_TRUE(box->IsAnyChecked());

    // A checked member cannot be unchecked while listed, and no Changed is sent for it.
    log.Clear();
    Check(13).SetCheck(false);
    EXPECT_TRUE(Checked(13));
    EXPECT_EQ(log.Count(kEventChanged), 0);

    box->RemoveCheckBox(13);
    EXPECT_EQ(box->Model().numbers, (std::vector<int32_t>{11, 12}));
    Check(13).SetCheck(false);
    EXPECT_FALSE(Checked(13)) << "once removed it is a plain check box";
    EXPECT_FALSE(box->IsAnyChecked());
    EXPECT_EQ(log.Count(kEventChangedFlg), 0) << "the members' ChangedFlg never leaves the box";
}

TEST_F(RadioButtonBox, AddingMembers)
{
    box->AddCheckBox(11);
    Check(11).SetCheck(true);
    Check(12).SetCheck(true);
    box->AddCheckBox(12);
    EXPECT_FALSE(Checked(12)) << "a checked newcomer yields to the checked member";
    EXPECT_TRUE(Checked(11));

    // The checked member added again keeps its check and moves last.
    box->AddCheckBox(11);
    EXPECT_TRUE(Checked(11));
    EXPECT_EQ(box->Model().numbers, (std::vector<int32_t>{12, 11}));

    // Its own number, a number without a part and a button are refused; nothing becomes a check box.
    for (int32_t n : {10, 999, 20}) {
        box->AddCheckBox(n);
    }
    EXPECT_EQ(box->Model().numbers, (std::vector<int32_t>{12, 11}));
    EXPECT_EQ(Part(20).GetView()->GetViewType(), kControlButton);
    EXPECT_EQ(Part(10).GetView()->GetViewType(), kControlRadioButtonBox);

    // Removing an unlisted number changes nothing, not even the type of that part.
    box->Model().changed = false;
    box->RemoveCheckBox(20);
    box->RemoveCheckBox(14);
    EXPECT_EQ(Part(20).GetView()->GetViewType(), kControlButton);
    EXPECT_FALSE(box->Model().changed);
    EXPECT_EQ(box->Model().numbers, (std::vector<int32_t>{12, 11}));

    box->DetachCheckBoxes();
    EXPECT_TRUE(box->Model().numbers.empty());
    Check(11).SetCheck(false);
    EXPECT_FALSE(Checked(11));
}

TEST_F(RadioButtonBox, AttachDropsNumbersWithoutPartsAndTheBoxItself)
{
    box->Model().numbers = {11, 10, 555, 12};
    box->AttachCheckBoxes();
    EXPECT_EQ(box->Model().numbers, (std::vector<int32_t>{11, 12}));
    EXPECT_EQ(Part(10).GetView()->GetViewType(), kControlRadioButtonBox);
    Check(11).SetCheck(true);
    Check(12).SetCheck(true);
    EXPECT_FALSE(Checked(11));

    // A box whose part changes type stops observing its members.
    Part(10).SetType(kControlButton, 1);
    box = nullptr;
    Check(11).SetCheck(true);
    EXPECT_TRUE(Checked(11));
    EXPECT_TRUE(Checked(12));
}

TEST_F(RadioButtonBox, SaveDumpAndDefinitionData)
{
    fileimage::CFileImageMaker maker;
    maker.WriteInt(3);
    for (int32_t n : {5, 7, 5}) {
        maker.WriteInt(n);
    }
    CGUIRadioButtonBoxModel model;
    fileimage::CFileImageAnalyser in(maker.bytes.data(), maker.bytes.size());
    ASSERT_TRUE(model.Load(in));
    EXPECT_EQ(model.numbers, (std::vector<int32_t>{7, 5}));

    fileimage::CFileImageMaker saved;
    model.Save(saved);
    EXPECT_EQ(saved.bytes.size(), 12u);

    // A count larger than the data fails at the first missing number, keeping what was read.
    fileimage::CFileImageMaker claim;
    claim.WriteInt(INT32_MAX);
    claim.WriteInt(4);
    fileimage::CFileImageAnalyser claimIn(claim.bytes.data(), claim.bytes.size());
    CGUIRadioButtonBoxModel claimed;
    EXPECT_FALSE(claimed.Load(claimIn));
    EXPECT_EQ(claimed.numbers, (std::vector<int32_t>{4}));

    std::string out;
    CDumpText dump("*\t", out);
    model.Dump(dump, [](int32_t n) { return n == 7 ? std::string("se\"ven") : std::string("five"); });
    EXPECT_EQ(out, "*\tチェックボックスリスト = [\"se\\\"ven\", \"five\", ]\r\n"_sj);
    std::string none;
    CDumpText empty("*\t", none);
    CGUIRadioButtonBoxModel().Dump(empty);
    EXPECT_EQ(none, "");

    const std::string source = "P\r\n*\tチェックボックスリスト = [\"12\", \"11\", \"12\", \"x\"]\r\n"_sj;
    common::CInterfacePtr<IEXReader> reader =
        exfile::CreateReaderFromText(reinterpret_cast<const uint8_t*>(source.data()), source.size());
    auto* root = dynamic_cast<IEXTreeReader*>(reader.Get());
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(box->LoadEX(5, 5, common::CEXTreeReader(root->FindEntry("P"))));
    EXPECT_EQ(box->Model().numbers, (std::vector<int32_t>{11, 12})) << "part 0 of \"x\" has no part";
    Check(11).SetCheck(true);
    Check(12).SetCheck(true);
    EXPECT_FALSE(Checked(11));
    Frame(Part(10));
    EXPECT_EQ(log.Count(kEventCreated), 0) << "a box read from definition data was created long ago";
}

}  // namespace
}  // namespace partsengine
