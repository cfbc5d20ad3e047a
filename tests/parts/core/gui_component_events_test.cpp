// A part's events: its own observers, then each ancestor's view with the
// child on the path; what its input state raises reaches the scene's
// messages, focus only through the part itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_parts_view.h"
#include "parts/core/projection.h"
#include "support/recording_parts_sprites.h"

namespace partsengine {
namespace {

// Records, in one global list, which observers and views an event passes, so that whole sequences
// can be compared. Recording observers add their name and the event code; recording views, made by
// the factory for type 12, add their part's number and that of the child the event came through.
// The fixture installs the factory before any part gets its type and clears the list after
// building the engine. Tests then raise events on a part, on its view or on its controller and
// compare the list.
std::vector<std::string> g_seen;

// A control's view that writes down the children its events come through.
class CRecordingControlView : public common::SuicideRefCounter<CGUIView> {
public:
    explicit CRecordingControlView(CGUIComponent& part) : part_(part) {}
    int32_t GetPartsType(int32_t) const override { return 12; }
    int32_t GetViewType() const override { return 12; }
    void OnChildEvent(CGUIComponent& child) override
    {
        g_seen.push_back("view " + std::to_string(part_.GetNumber()) + " via " +
                         std::to_string(child.GetNumber()));
    }
    int32_t Update(int32_t, const SPartsDrawState&, int32_t, int32_t) override { return 0; }
    bool IsFocused() const override { return false; }
    void SetFocus(bool) override {}
    int32_t GetSize(int32_t& w, int32_t& h, int32_t) const override { return w = h = 0; }
    int32_t GetWidth(int32_t) const override { return 0; }
    int32_t GetHeight(int32_t) const override { return 0; }
    void SetState(int32_t) override {}
    int32_t GetState() const override { return 1; }
    void OnFocus() override { g_seen.push_back("focus hook " + std::to_string(part_.GetNumber())); }
    void OnLostFocus() override {}
    void CollectSprites(LLPartsList&, bool) override {}
    void CollectStateSprites(std::vector<SpritePtr>&, int32_t) const override {}
    bool HitTest(int32_t, int32_t, int32_t) override { return false; }
    bool IsOnCursor() const override { return false; }
    void ShowStateSprites() override {}
    void HideStateSprites() override {}
    bool Save(fileimage::CFileImageMaker&) const override { return false; }
    bool Load(int32_t, fileimage::CFileImageAnalyser&) override { return false; }
    bool LoadEX(int32_t, int32_t, const common::CEXTreeReader&) override { return false; }
    bool Dump(const std::string&, std::string&) const override { return false; }

private:
    CGUIComponent& part_;
};

CGUIView* MakeRecordingView(int32_t type, CGUIComponent& part)
{
    // Types other than 12 get no control view from here.
    return type == 12 ? new CRecordingControlView(part) : nullptr;
}

class CRecordingObserver : public IEventObserver {
public:
    explicit CRecordingObserver(std::string name) : name_(std::move(name)) {}
    void OnEvent(IEventSender*, IEventArgs* args) override
    {
        g_seen.push_back(name_ + " " + std::to_string(args->GetEventCode()));
    }

private:
    std::string name_;
};

class GUIComponentEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetPartsScreenSize(1280, 720);
        CreateDefaultProjection(1280, 720);
        SetControlViewFactory(&MakeRecordingView);
        engine = std::make_unique<CGUIEngine>();
        // The list is global, so entries of an earlier test or of building the engine must go
        // before the test starts.
        g_seen.clear();
    }
    void TearDown() override
    {
        // The engine and its parts go before the factory is taken away and while the recording
        // sprites still exist.
        engine.reset();
        SetControlViewFactory(nullptr);
        SetPartsScreenSize(0, 0);
    }
    CGUIComponent& Part(int32_t n) { return *engine->MainScene().GetComponent(n); }

    partstest::CRecordingPartsScope sprites;
    std::unique_ptr<CGUIEngine> engine;
};

TEST_F(GUIComponentEventsTest, AnEventReachesItsObserversThenEachAncestorsView)
{
    // Part 3 lies under 2, which lies under 1. Parts 1 and 2 get recording views, while 3 keeps
    // its ordinary parts view.
    Part(1).SetType(12, 1);
    Part(1).AddChild(2);
    Part(2).SetType(12, 1);
    Part(2).AddChild(3);
    CRecordingObserver own("own"), parent("parent");
    Part(3).Subject().AddObserver(&own);
    Part(2).Subject().AddObserver(&parent);
    SMouseClickEventArgs click(4, 5, 1);
    // The click logs "own", then "view 2 via 3", then "view 1 via 2": at each step up, the child
    // named is the one just below. The observer on part 2 stays silent, because an ancestor's view
    // is told but its observers are not.
    Part(3).OnEvent(nullptr, &click);
    const std::string code = std::to_string(click.GetEventCode());
    EXPECT_EQ(g_seen, (std::vector<std::string>{"own " + code, "view 2 via 3", "view 1 via 2"}));
    ASSERT_FALSE(engine->MainScene().Messages().Queue().empty());
    EXPECT_EQ(engine->MainScene().Messages().Queue().back().number, 3)
        << "the scene's messages hear every part";
}

TEST_F(GUIComponentEventsTest, TheInputStatesFocusStaysWithThePartsView)
{
    CRecordingObserver own("own");
    Part(3).Subject().AddObserver(&own);
    CGUIPartsView* view = Part(3).GetPartsView();
    // Both the change to focused and the repeated call must leave the log empty.
    view->SetFocus(true);
    EXPECT_TRUE(view->IsFocused());
    view->SetFocus(true);
    EXPECT_TRUE(g_seen.empty()) << "the view does not pass focus on";
    SMouseEnterEventArgs enter(1, 2);
    // Raised on the controller's own subject, as the input state would do it; unlike focus, this
    // one does reach the part's observers.
    view->GetController()->Subject().Notify(enter, view->GetController().get());
    EXPECT_EQ(g_seen, (std::vector<std::string>{"own " + std::to_string(enter.GetEventCode())}));
    g_seen.clear();
    // The part itself is the way by which focus reaches its observers.
    Part(3).SendFocus();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"own " + std::to_string(kEventFocus)}));
}

TEST_F(GUIComponentEventsTest, APartsViewOffersItsControllerAndTheAuxiliaryPartReportsNoClick)
{
    IPartsControllerLink* link = GetPartsControllerLink();
    ASSERT_NE(link, nullptr);
    ControllerList a, b;
    // A single part adds its one controller to the first list and nothing to the second.
    link->CollectControllers(Part(3), a, b);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0], Part(3).GetPartsView()->GetController());
    EXPECT_TRUE(b.empty());
    EXPECT_TRUE(Part(3).GetPartsView()->IsClickNumberOn());
    // Attaching returns the controller that was collected above and switches off its click number,
    // which was on until then.
    EXPECT_EQ(link->AttachAuxiliary(Part(3)), a[0]);
    EXPECT_FALSE(Part(3).GetPartsView()->IsClickNumberOn());
}

}  // namespace
}  // namespace partsengine
