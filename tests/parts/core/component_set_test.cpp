#include "parts/core/component_set.h"

#include <gtest/gtest.h>

#include <vector>

#include "fake_parts_input.h"
#include "parts/core/gui_component.h"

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

    auto hover = [&](const std::shared_ptr<CGUIComponent>& member, int32_t time) {
        SMouseOnCursorEventArgs args(0, 0, time);
        member->Subject().Notify(args);
    };
    auto leave = [&](const std::shared_ptr<CGUIComponent>& member) {
        SMouseLeaveEventArgs args(0, 0);
        member->Subject().Notify(args);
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
        if (s.code == kEventMouseOnCursor) {
            times.push_back(s.variables[2].intValue);
        }
    }
    EXPECT_EQ(codes, (std::vector<int32_t>{kEventMouseEnter, kEventMouseOnCursor, kEventMouseOnCursor,
                                           kEventMouseOnCursor, kEventMouseOnCursor, kEventMouseLeave}));
    EXPECT_EQ(times, (std::vector<int32_t>{0, 100, 100, 150}));
    EXPECT_EQ(log.seen.front().variables,
              (std::vector<CGUIMessageVariable>{CGUIMessageVariable::Int(7), CGUIMessageVariable::Int(9)}));

    // Other events pass on as the control's, with the member as sender;
    // enter, focus and created stay inside.
    log.seen.clear();
    SMouseClickEventArgs click(1, 2, 1);
    SFocusEventArgs focus;
    second->Subject().Notify(click);
    second->Subject().Notify(focus);
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].sender, static_cast<IEventSender*>(second.get()));

    set.RemoveMember(second);
    set.RemoveMember(second);
    second->Subject().Notify(click);
    EXPECT_EQ(log.seen.size(), 1u);
}

}  // namespace
}  // namespace partsengine
