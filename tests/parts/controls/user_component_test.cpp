/*
 * Checks the user component control: its view, which takes its size from a child and filters
 * events, and its model, which holds a name and string pairs. The view tests make part 5, give it
 * children or events and read an observer's log. The model tests write a filled model as a binary
 * block or a text dump, load that into a fresh one, then feed in cut and malformed data. Loading
 * drops the old pairs, so a failed load leaves a partial model, not the former one.
 */
#include "parts/controls/user_component_view.h"

#include <gtest/gtest.h>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "control_test_support.h"
#include "controls_fixture.h"
#include "parts/controls/panel_view.h"

namespace partsengine {
namespace {

class UserComponent : public ControlsTest {
protected:
    // Tests reach the control again as Part(5), so they rely on this default number.
    CGUIUserComponentView& MakeUser(int32_t number = 5)
    {
        return MakeControl<CGUIUserComponentView>(number, kControlUserComponent);
    }
};

TEST_F(UserComponent, SizedByItsFirstChildWhichTakesItsOriginMode)
{
    auto& user = MakeUser();
    EXPECT_EQ(user.GetWidth(1), 200);
    EXPECT_EQ(user.GetHeight(1), 200);
    Part(5).AddChild(6);
    Part(6).SetType(kControlPanel, 1);
    static_cast<CGUIPanelView*>(Part(6).GetView())->SetSize(64, 32);
    Part(5).AddChild(7);
    Part(5).Model().originMode = 5;
    // The log is attached before the frame because the created event is raised during it.
    CEventLog log;
    Part(5).Subject().AddObserver(&log);
    Frame(Part(5));
    EXPECT_EQ(Part(6).Model().originMode, 5);
    EXPECT_EQ(Part(7).Model().originMode, 1) << "only the first child";
    EXPECT_EQ(user.GetWidth(1), 64);
    EXPECT_EQ(user.GetHeight(1), 32);
    EXPECT_EQ(log.Count(kEventCreated), 1);
    EXPECT_FALSE(user.IsFocused());
    // Even at 0, 0, with a size of 64 by 32, the control itself takes no hit.
    EXPECT_FALSE(user.HitTest(0, 0, 1));
    EXPECT_EQ(user.GetState(), 1);
}

TEST_F(UserComponent, OnlyDraggedCreatedFixedAndClosingPassWithTheViewAsSender)
{
    auto& user = MakeUser();
    CEventLog log;
    Part(5).Subject().AddObserver(&log);
    for (int32_t code = 0; code < kEventCodeCount; ++code) {
        // A bare event that reports whatever code it is given, so the loop can offer the view each
        // code below kEventCodeCount without building real arguments.
        struct SAny : IEventArgs {
            int32_t code;
            std::vector<CGUIMessageVariable> GetVariables() const override { return {}; }
            int32_t GetEventCode() const override { return code; }
        } any;
        any.code = code;
        user.OnEvent(nullptr, &any);
    }
    // The loop counts up, so the codes that pass arrive in ascending order.
    EXPECT_EQ(log.codes, (std::vector<int32_t>{kEventDragged, kEventCreated, kEventFixed, kEventClosing}));
    // The events went in with a null sender; the view puts itself in its place.
    for (IEventSender* sender : log.senders) {
        EXPECT_EQ(sender, static_cast<IEventSender*>(&user));
    }
}

TEST_F(UserComponent, DataSavedLoadedAndDumpedEscaped)
{
    auto& user = MakeUser();
    CGUIUserComponentModel& m = user.Model();
    m.name = "na\"me";
    m.SetData("K", "V");
    EXPECT_EQ(controltest::DumpOf(m),
              "ユーザコンポーネント名 = \"na\\\"me\"\r\nデータ = [\"K\", \"V\", ]\r\n"_sj);
    // Setting a key again replaces its value. The line break and the empty key must survive both
    // formats below.
    m.SetData("K", "W");
    m.SetData("line", "a\nb");
    m.SetData("", "");
    EXPECT_EQ(m.GetData("K"), "W");
    EXPECT_EQ(m.GetData("missing"), "");

    const std::vector<uint8_t> block = controltest::SaveBlock(user);
    CGUIUserComponentModel back;
    fileimage::CFileImageAnalyser in(block);
    ASSERT_TRUE(back.Load(45, in));
    EXPECT_EQ(back.name, m.name);
    EXPECT_EQ(back.data, m.data);

    controltest::CEXText ex(controltest::DumpOf(m));
    CGUIUserComponentModel fromDump;
    ASSERT_TRUE(fromDump.LoadEX(ex.Tree()));
    EXPECT_EQ(fromDump.name, m.name) << "the escaped name reads back";
    EXPECT_EQ(fromDump.data, m.data);

    // Cut anywhere: false, with the entries read before the cut kept.
    for (size_t cut = 0; cut < block.size(); ++cut) {
        // Cuts run from an empty block to one byte short of the whole, since only the full length
        // loads.
        std::vector<uint8_t> part(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(cut));
        fileimage::CFileImageAnalyser shortIn(part);
        CGUIUserComponentModel into;
        EXPECT_FALSE(into.Load(45, shortIn)) << cut;
        EXPECT_LE(into.data.size(), m.data.size());
    }
}

TEST_F(UserComponent, CountsInTheDataDecideNothingButTheLoop)
{
    struct SCase {
        int32_t count;
        bool loads;
        size_t entries;
    };
    // One entry stored whatever the count says.
    const SCase cases[] = {{-5, true, 0}, {0, true, 0}, {1, true, 1}, {2, false, 1}, {INT32_MAX, false, 1}};
    // A count of 0 or less reads no pair and succeeds, leaving "k" and "v" unread. A count of 2
    // reads the one pair, runs out of data on the next and fails with that pair kept.
    for (const SCase& c : cases) {
        fileimage::CFileImageMaker maker;
        maker.WriteString("n");
        maker.WriteInt(c.count);
        maker.WriteString("k");
        maker.WriteString("v");
        CGUIUserComponentModel m;
        // Without the clearing in Load this pair would make each entry count one too high.
        m.SetData("old", "x");
        fileimage::CFileImageAnalyser in(maker.bytes);
        EXPECT_EQ(m.Load(45, in), c.loads) << c.count;
        EXPECT_EQ(m.data.size(), c.entries) << c.count;
    }
}

TEST_F(UserComponent, AnOddDataArrayFailsAfterTheNameWithoutEntries)
{
    controltest::CEXText odd("ユーザコンポーネント名 = \"U\"\nデータ = [\"a\", \"b\", \"c\"]\n"_sj);
    ASSERT_TRUE(odd.Parsed());
    CGUIUserComponentModel m;
    m.SetData("old", "x");
    EXPECT_FALSE(m.LoadEX(odd.Tree()));
    // The name is read before the array, so it stays set although three strings cannot form pairs
    // and the load fails.
    EXPECT_EQ(m.name, "U");
    EXPECT_TRUE(m.data.empty());
    // A text without either key is no error.
    controltest::CEXText none("");
    EXPECT_TRUE(m.LoadEX(none.Tree()));
    EXPECT_TRUE(m.data.empty());
}

}  // namespace
}  // namespace partsengine
