#include "parts/core/component_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_parts_input.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_parts_view.h"
#include "support/recording_parts_sprites.h"

namespace partsengine {
namespace {

struct SSeen {
    IEventSender* sender;
    int32_t code;
    std::vector<CGUIMessageVariable> variables;
};

class CLog : public IEventObserver {
public:
    void OnEvent(IEventSender* sender, IEventArgs* args) override
    {
        seen.push_back({sender, args->GetEventCode(), args->GetVariables()});
    }
    std::vector<SSeen> seen;
};

// The cursor moving from one inner part to the next within a frame: the
// control sees one enter and one leave, and its time runs on across members.
TEST(ComponentSetTest, OneEnterAndOneLeaveAcrossAControlsMembers)
{
    testing::CFakePartsInput input;
    input.x = 7;
    input.y = 9;
    auto control = std::make_shared<CGUIComponent>(40, nullptr, nullptr, nullptr);
    CComponentSet set(nullptr, nullptr, control.get());
    CLog log;
    set.Subject().AddObserver(&log);
    auto first = set.CreateMember();
    auto second = set.CreateMember();
    EXPECT_EQ(first->GetOwner(), control.get());

    // As the input raises them: through each member's own controller.
    auto raise = [](const std::shared_ptr<CGUIComponent>& member, IEventArgs& args) {
        member->GetPartsView()->GetController()->Subject().Notify(args);
    };
    auto hover = [&](const std::shared_ptr<CGUIComponent>& member, int32_t time) {
        SMouseOnCursorEventArgs args(0, 0, time);
        raise(member, args);
    };
    auto leave = [&](const std::shared_ptr<CGUIComponent>& member) {
        SMouseLeaveEventArgs args(0, 0);
        raise(member, args);
    };
    hover(first, 0);
    set.UpdateMouseOnCursor();
    hover(first, 100);
    set.UpdateMouseOnCursor();
    leave(first);
    hover(second, 0);
    set.UpdateMouseOnCursor();
    hover(second, 50);
    set.UpdateMouseOnCursor();
    leave(second);
    set.UpdateMouseOnCursor();
    set.UpdateMouseOnCursor();

    std::vector<int32_t> codes, times;
    for (const SSeen& s : log.seen) {
        codes.push_back(s.code);
        EXPECT_EQ(s.sender, &set);
        EXPECT_EQ(SenderPart(s.sender), control.get()) << "the set's own events are the control's";
        if (s.code == kEventMouseOnCursor) {
            times.push_back(s.variables[2].intValue);
        }
    }
    EXPECT_EQ(codes, (std::vector<int32_t>{kEventMouseEnter, kEventMouseOnCursor, kEventMouseOnCursor,
                                           kEventMouseOnCursor, kEventMouseOnCursor, kEventMouseLeave}));
    EXPECT_EQ(times, (std::vector<int32_t>{0, 100, 100, 150}));
    EXPECT_EQ(log.seen.front().variables,
              (std::vector<CGUIMessageVariable>{CGUIMessageVariable::Int(7), CGUIMessageVariable::Int(9)}));

    // Other events pass on as the control's, with the sender they came with,
    // which names the member; enter, focus and created stay inside.
    log.seen.clear();
    SMouseClickEventArgs click(1, 2, 1);
    SFocusEventArgs focus;
    raise(second, click);
    raise(second, focus);
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(SenderPart(log.seen[0].sender), second.get());

    // A member that is a control of its own (a list box's bar) is found by
    // the events of its inner parts, whose owner it is.
    auto nested = set.CreateMember();
    CGUIComponent inner(1, nullptr, nullptr, nested.get());
    inner.Subject().AddObserver(&set);
    log.seen.clear();
    hover(first, 0);
    SMouseOnCursorEventArgs onInner(0, 0, 0);
    inner.GetPartsView()->GetController()->Subject().Notify(onInner);
    SMouseLeaveEventArgs leaveFirst(0, 0);
    raise(first, leaveFirst);
    set.UpdateMouseOnCursor();
    ASSERT_FALSE(log.seen.empty());
    EXPECT_EQ(log.seen.back().code, kEventMouseOnCursor) << "the inner part keeps the control hovered";
    SMouseLeaveEventArgs leaveInner(0, 0);
    inner.GetPartsView()->GetController()->Subject().Notify(leaveInner);
    set.UpdateMouseOnCursor();
    EXPECT_EQ(log.seen.back().code, kEventMouseLeave);
    inner.Subject().RemoveObserver(&set);

    set.RemoveMember(second);
    set.RemoveMember(second);
    log.seen.clear();
    raise(second, click);
    EXPECT_TRUE(log.seen.empty());
}

// A control of three inner parts over the recording stand-ins; the second
// member is removed again, so every operation must skip it.
class ComponentSetMembers : public ::testing::Test {
protected:
    void SetUp() override
    {
        InstallPartsViewControllerLink();
        for (int i = 0; i < 3; ++i) {
            members.push_back(set.CreateMember());
        }
        set.RemoveMember(members[1]);
        partstest::PartsCalls().clear();
    }
    partstest::CRecordingLLParts& LL(size_t i)
    {
        return *static_cast<partstest::CRecordingLLParts*>(members[i]->GetPartsView()->GetLLParts().Get());
    }
    // The state slots 1-3 whose textures are held back, per member.
    std::vector<std::string> Suspended()
    {
        std::vector<std::string> out;
        for (size_t i = 0; i < members.size(); ++i) {
            std::string slots;
            for (int32_t slot = 1; slot <= 3; ++slot) {
                slots += LL(i).Sprite(slot)->suspended ? '1' : '0';
            }
            out.push_back(slots);
        }
        return out;
    }

    partstest::CRecordingPartsScope scope;
    std::shared_ptr<CGUIComponent> control = std::make_shared<CGUIComponent>(40, nullptr, nullptr, nullptr);
    CComponentSet set{nullptr, nullptr, control.get()};
    std::vector<std::shared_ptr<CGUIComponent>> members;
};

TEST_F(ComponentSetMembers, ShowAndHideReachEveryStateSpriteOfTheMembersOnly)
{
    const struct {
        const char* name;
        void (CComponentSet::*operation)() const;
        std::vector<std::string> suspended;
    } cases[] = {
        {"hide", &CComponentSet::HideSprites, {"111", "000", "111"}},
        {"hide again", &CComponentSet::HideSprites, {"111", "000", "111"}},
        {"show", &CComponentSet::ShowSprites, {"000", "000", "000"}},
        {"hide after show", &CComponentSet::HideSprites, {"111", "000", "111"}},
    };
    for (const auto& c : cases) {
        (set.*c.operation)();
        EXPECT_EQ(Suspended(), c.suspended) << c.name;
    }
}

TEST_F(ComponentSetMembers, CollectingSpritesHandsOnTheFlag)
{
    LLPartsList objects;
    set.CollectSprites(objects, true);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0], &LL(0));
    EXPECT_EQ(objects[1], &LL(2));
    EXPECT_TRUE(partstest::PartsCalls().empty());

    // Without the flag nothing is listed and each member's sprites update.
    LLPartsList none;
    set.CollectSprites(none, false);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(partstest::PartsCalls().size(), 6u);
}

TEST_F(ComponentSetMembers, CollectingControllersListsEachMembersOwnInOrder)
{
    ControllerList a, b;
    set.CollectControllers(a, b);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0], members[0]->GetPartsView()->GetController());
    EXPECT_EQ(a[1], members[2]->GetPartsView()->GetController());
    EXPECT_TRUE(b.empty());

    // Without the layers' link there is nothing to collect through.
    IPartsControllerLink* link = GetPartsControllerLink();
    SetPartsControllerLink(nullptr);
    ControllerList none;
    set.CollectControllers(none, b);
    SetPartsControllerLink(link);
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace partsengine
