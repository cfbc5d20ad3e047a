// What a part takes from the parts it names: scroll bars move it and fade it,
// a check box shows it, a part under the cursor fades it in; hits limited to
// a rectangle and passed through a proxy; the focus walks.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "graphics/sprite.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_controller_stack.h"
#include "parts/core/gui_parts_view.h"
#include "parts/core/projection.h"
#include "support/recording_parts_sprites.h"

namespace partsengine {
namespace {

// A control of any type whose answers the test sets.
class CStandInView : public common::SuicideRefCounter<CGUIView> {
public:
    CStandInView(int32_t type, CGUIComponent& part) : type_(type), part_(part) {}
    int32_t GetPartsType(int32_t) const override { return type_; }
    int32_t GetViewType() const override { return type_; }
    void OnChildEvent(CGUIComponent&) override {}
    // Like a real control's inner parts, the inner part takes the control's state.
    int32_t Update(int32_t elapsed, const SPartsDrawState& state, int32_t dx, int32_t dy) override
    {
        // The control hands its own draw state to the inner part, so whatever that state refers to
        // is also held by the inner part.
        if (inner) {
            inner->Update(elapsed, elapsed, state, dx, dy);
        }
        return 0;
    }
    bool IsFocused() const override { return focused; }
    void SetFocus(bool on) override { focused = on; }
    int32_t GetSize(int32_t& w, int32_t& h, int32_t) const override { return w = h = 0; }
    int32_t GetWidth(int32_t) const override { return 0; }
    int32_t GetHeight(int32_t) const override { return 0; }
    void SetState(int32_t) override {}
    int32_t GetState() const override { return 1; }
    void OnFocus() override {}
    void OnLostFocus() override {}
    void CollectSprites(LLPartsList&, bool) override {}
    void CollectStateSprites(std::vector<SpritePtr>&, int32_t) const override {}
    bool HitTest(int32_t, int32_t, int32_t) override
    {
        ++hitTests;
        // Noted during the call, because the component puts the flag back afterwards and a test
        // could no longer see it.
        pixelsAtTest = part_.Model().pixelHitTest;
        return hit;
    }
    bool IsOnCursor() const override { return onCursor; }
    void ShowStateSprites() override {}
    void HideStateSprites() override {}
    bool Save(fileimage::CFileImageMaker&) const override { return false; }
    bool Load(int32_t, fileimage::CFileImageAnalyser&) override { return false; }
    bool LoadEX(int32_t, int32_t, const common::CEXTreeReader&) override { return false; }
    bool Dump(const std::string&, std::string&) const override { return false; }
    bool GetScrollValue(int32_t& p, float& rate) const override
    {
        // The outputs are filled for every type, but only types 2 and 3 answer as scroll bars. A
        // caller has to go by the return value.
        p = position;
        rate = alphaRate;
        return type_ == 2 || type_ == 3;
    }
    bool GetCheckState(bool& on) const override
    {
        // Filled for every type as well; only type 1 answers as a check box.
        on = checked;
        return type_ == 1;
    }
    void FinishLoad() override { ++finishedLoads; }

    bool focused = false;
    bool onCursor = false;
    bool hit = true;
    bool pixelsAtTest = false;
    int hitTests = 0;
    int32_t position = 0;
    float alphaRate = 0;
    bool checked = false;
    int finishedLoads = 0;
    // Owned by the view, so it lives no longer than the control unless something else keeps a
    // reference.
    std::shared_ptr<CGUIComponent> inner;

private:
    int32_t type_;
    CGUIComponent& part_;
};

CGUIView* MakeStandIn(int32_t type, CGUIComponent& part)
{
    return new CStandInView(type, part);
}

class GUIComponentLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetPartsScreenSize(1280, 720);
        SetPartsDisplayScale(1.0f);
        CreateDefaultProjection(1280, 720);
        // Must be in place before the first SetType, as Control relies on each view made being a
        // CStandInView.
        SetControlViewFactory(&MakeStandIn);
        stack = std::make_unique<CGUIControllerStack>();
        stack->PushLayer(101, 100, -1);
    }
    void TearDown() override
    {
        // The parts go first, while the factory is still set and the recording sprites, a member
        // of the fixture, still exist.
        stack.reset();
        SetControlViewFactory(nullptr);
        SetPartsScreenSize(0, 0);
    }
    CGUIComponent& Part(int32_t n) { return *stack->GetComponent(n); }
    CStandInView& Control(int32_t n, int32_t type)
    {
        // The cast holds because the factory answers every type with a CStandInView. The returned
        // reference is good only while the part keeps this view.
        Part(n).SetType(type, 1);
        return static_cast<CStandInView&>(*Part(n).GetView());
    }
    void Frame() { stack->Update(16, 16, true, 1.0f, 1.0f); }
    partstest::CRecordingSprite& Sprite(int32_t n)
    {
        // The cast relies on the recording scope, which has to be active when the part's view is
        // made.
        return *static_cast<partstest::CRecordingLLParts*>(Part(n).GetPartsView()->GetLLParts().Get())
                    ->Sprite(1);
    }
    // The normal state's picture, side x side from the origin, counts reset.
    void Picture(int32_t n, int32_t side)
    {
        partstest::CRecordingSprite& sprite = Sprite(n);
        sprite.hasSprite = true;
        sprite.width = sprite.height = side;
        sprite.hitTests = 0;
    }
    float ScreenX(int32_t n) { return Part(n).GetScreenX(); }
    float ScreenY(int32_t n) { return Part(n).GetScreenY(); }

    partstest::CRecordingPartsScope sprites;
    std::unique_ptr<CGUIControllerStack> stack;
};

TEST_F(GUIComponentLinksTest, ScrollBarsMoveAndFadeAPartACheckBoxShowsIt)
{
    CStandInView& vertical = Control(20, 2);
    // Bar 20 subtracts 30 from a position and fades to a quarter; bar 21 subtracts 7 and has a
    // rate of 0. Part 23 is a panel and 24 has no control, so neither can act as a bar or a box.
    vertical.position = 30;
    vertical.alphaRate = 0.25f;
    Control(21, 3).position = 7;
    CStandInView& box = Control(22, 1);
    Control(23, 12);
    Part(24);

    struct Case {
        const char* name;
        int32_t scrollX, scrollY, alphaBar, checkBox;
        float x, y;
        int32_t alpha;
        bool visible;
    };
    // First row: x is 100 - 30 = 70, y is 100 - 7 = 93, and alpha is 255 * 0.25 = 63.75, cut to
    // 63. In the second row the bars change places: the link decides the axis, not the bar's type.
    // Links to a part that is missing or of the wrong kind leave position, alpha and visibility
    // alone.
    for (const Case& c : {
             Case{"bars and an unchecked box", 20, 21, 20, 22, 70, 93, 63, false},
             Case{"horizontal bar as X", 21, 20, 21, 0, 93, 70, 0, true},
             Case{"a panel is no bar nor box", 23, 23, 23, 23, 100, 100, 255, true},
             Case{"a plain part is no bar nor box", 24, 24, 24, 24, 100, 100, 255, true},
             Case{"missing parts", 999, 999, 999, 999, 100, 100, 255, true},
         }) {
        SCOPED_TRACE(c.name);
        CGUIComponent& part = Part(1);
        // One part serves all rows, so its position and all four links are set anew each time.
        part.SetPos(100, 100);
        part.Model().followsScrollX = c.scrollX;
        part.Model().followsScrollY = c.scrollY;
        part.Model().followsScrollAlpha = c.alphaBar;
        part.Model().followsCheckBox = c.checkBox;
        Frame();
        EXPECT_NEAR(ScreenX(1), c.x, 1e-2);
        EXPECT_NEAR(ScreenY(1), c.y, 1e-2);
        EXPECT_EQ(part.GetDrawState().alpha, c.alpha);
        EXPECT_EQ(part.GetDrawState().visible, c.visible);
    }
    // The links are read again every frame.
    Part(1).Model().followsCheckBox = 22;
    Frame();
    EXPECT_FALSE(Part(1).GetDrawState().visible);
    box.checked = true;
    // Turning NaN into an integer is undefined in C++, so the rate must be caught before that; the
    // part ends up fully transparent.
    vertical.alphaRate = std::numeric_limits<float>::quiet_NaN();
    Part(1).Model().followsScrollAlpha = 20;
    Frame();
    EXPECT_TRUE(Part(1).GetDrawState().visible);
    EXPECT_EQ(Part(1).GetDrawState().alpha, 0);
}

TEST_F(GUIComponentLinksTest, APartFadesInWhileTheLinkedPartIsUnderTheCursor)
{
    CStandInView& hover = Control(30, 0);
    CGUIComponent& part = Part(1);
    part.Model().followsOnCursor = 30;
    part.SetFadeDuration(100);
    part.Model().alphaRate = 1.0f;
    // With a duration of 100, a tick of 50 moves the rate by 0.5. It falls while the linked part
    // is not under the cursor, then rises by 0.25 in a tick of 25. Long ticks stop at 1 and 0
    // instead of running past them.
    part.TickFade(50);
    EXPECT_FLOAT_EQ(part.Model().alphaRate, 0.5f);
    hover.onCursor = true;
    part.TickFade(25);
    EXPECT_FLOAT_EQ(part.Model().alphaRate, 0.75f);
    part.TickFade(1000);
    EXPECT_FLOAT_EQ(part.Model().alphaRate, 1.0f);
    hover.onCursor = false;
    part.TickFade(1000);
    EXPECT_FLOAT_EQ(part.Model().alphaRate, 0.0f);
}

TEST_F(GUIComponentLinksTest, HitsStayInsideTheLimitAndLandOnTheProxy)
{
    // Every part's picture covers 0-199 on both axes unless narrowed.
    for (int32_t n = 1; n <= 3; ++n) {
        Picture(n, 200);
    }
    // The rectangle is given as x, y, width and height, so it covers 10 to 109 across and 20 to 69
    // down. The far edges, 110 and 70, are already outside.
    Part(1).SetHitLimit(common::CRect(10, 20, 100, 50));
    struct Case {
        int32_t x, y;
        bool hit;
    };
    for (const Case& c : {Case{10, 20, true}, Case{109, 69, true}, Case{110, 30, false}, Case{50, 70, false},
                          Case{9, 30, false}, Case{50, 19, false}}) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(Part(1).HitTest(c.x, c.y, 1), c.hit);
    }
    // Six points were tried and two of them lay inside the limit.
    EXPECT_EQ(Sprite(1).hitTests, 2) << "a point outside the limit never reaches the picture";
    Part(1).ClearHitLimit();
    // Outside the old limit but on the 200 wide picture, so only the picture decides now.
    EXPECT_TRUE(Part(1).HitTest(150, 150, 1));

    // The proxy's picture is asked pixel by pixel, and its flag comes back.
    Part(1).SetHitProxy(stack->GetComponent(2));
    // The proxy's picture shrinks to 20 by 20, so (15, 15) is on both pictures and (25, 25) only
    // on part 1's own, which does not count by itself.
    Picture(2, 20);
    EXPECT_TRUE(Part(1).HitTest(15, 15, 1));
    EXPECT_TRUE(Sprite(2).pixelTested);
    EXPECT_FALSE(Sprite(1).pixelTested);
    // The flag is raised on the proxy just for the test and must not stay on, or later tests of
    // part 2 itself would change.
    EXPECT_FALSE(Part(2).Model().pixelHitTest);
    EXPECT_FALSE(Part(1).HitTest(25, 25, 1));
    // The proxy's own limit counts: its view takes it.
    Part(2).SetHitLimit(common::CRect(0, 0, 10, 10));
    EXPECT_FALSE(Part(1).HitTest(15, 15, 1));
    EXPECT_TRUE(Part(1).HitTest(5, 5, 1));
    Part(2).ClearHitLimit();
    // The same rules reach the layers' input and function 795 through the
    // view itself.
    EXPECT_FALSE(Part(1).GetView()->HitTest(25, 25, 1));

    // A part that names itself is not its own proxy.
    Part(3).SetHitProxy(stack->GetComponent(3));
    EXPECT_TRUE(Part(3).HitTest(0, 0, 1));

    // A proxy that is gone no longer decides.
    stack->Registry().Remove(2);
    EXPECT_TRUE(Part(1).HitTest(25, 25, 1));
}

TEST_F(GUIComponentLinksTest, ProxyChainsAreAskedOncePerLinkAndCyclesEnd)
{
    // 1 -> 2 -> ... -> 40: each link's picture once per test, not twice per
    // level (which would be 2^40).
    constexpr int32_t kLinks = 40;
    for (int32_t n = 1; n <= kLinks; ++n) {
        Picture(n, 100);
        if (n > 1) {
            Part(n - 1).SetHitProxy(stack->GetComponent(n));
        }
    }
    EXPECT_TRUE(Part(1).HitTest(50, 50, 1));
    for (int32_t n = 1; n <= kLinks; ++n) {
        EXPECT_EQ(Sprite(n).hitTests, 1) << n;
    }
    // The far end misses: so does every part before it.
    Picture(kLinks, 10);
    // The counts of links 1 to 39 still stand at 1 from the hit above, as only the last was reset
    // by Picture. A count of 1 afterwards therefore shows that the first picture was not asked
    // again.
    EXPECT_FALSE(Part(1).HitTest(50, 50, 1));
    EXPECT_EQ(Sprite(1).hitTests, 1) << "the first picture is not asked after its proxy missed";
    // (5, 5) lies on the 10 wide picture at the far end, so the chain can still hit.
    EXPECT_TRUE(Part(kLinks - 1).HitTest(5, 5, 1));

    // A cycle 41 -> 42 -> 43 -> 41 ends: each picture decides once.
    for (int32_t n = 41; n <= 43; ++n) {
        Picture(n, 100);
        // The last link goes back to 41 and closes the ring.
        Part(n).SetHitProxy(stack->GetComponent(n == 43 ? 41 : n + 1));
    }
    // Entered in the middle, the walk still asks 43, 41 and 42 once each and then stops.
    EXPECT_TRUE(Part(42).HitTest(50, 50, 1));
    for (int32_t n = 41; n <= 43; ++n) {
        EXPECT_EQ(Sprite(n).hitTests, 1) << n;
    }
    // One narrow picture makes (50, 50) miss from any of the three entries, since every picture in
    // the ring must be hit.
    Picture(41, 10);
    EXPECT_FALSE(Part(42).HitTest(50, 50, 1));
    EXPECT_FALSE(Part(43).HitTest(50, 50, 1));
    EXPECT_FALSE(Part(41).HitTest(50, 50, 1));
    EXPECT_TRUE(Part(41).HitTest(5, 5, 1));
}

TEST_F(GUIComponentLinksTest, AControlAsProxyIsAskedWithItsPixelFlagOn)
{
    Picture(1, 100);
    CStandInView& proxy = Control(2, 12);
    Part(1).SetHitProxy(stack->GetComponent(2));
    proxy.hit = false;
    EXPECT_FALSE(Part(1).HitTest(15, 25, 1));
    // The flag was on while the proxy was being asked and is off again right after it.
    EXPECT_TRUE(proxy.pixelsAtTest);
    EXPECT_FALSE(Part(2).Model().pixelHitTest);
    proxy.hit = true;
    EXPECT_TRUE(Part(1).HitTest(15, 25, 1));
    // A control answers for itself: the component adds no limit of its own.
    Part(2).SetHitLimit(common::CRect(0, 0, 10, 10));
    EXPECT_TRUE(Part(2).HitTest(15, 25, 1));
    // Two of the tests came through part 1, the third was the direct one on part 2.
    EXPECT_EQ(proxy.hitTests, 3);
}

TEST_F(GUIComponentLinksTest, FocusOwnersTypesAndSmallSetters)
{
    // Part 1 holds 2 and 4, and 3 lies under 2.
    Part(1).AddChild(2);
    Part(2).AddChild(3);
    Part(1).AddChild(4);
    CStandInView& deep = Control(3, 4);
    CStandInView& side = Control(4, 5);
    EXPECT_FALSE(Part(1).FindFocused());
    side.focused = true;
    deep.focused = true;
    // Both controls claim the focus. The walk goes down through 2 to 3 before it turns to 4, so
    // the deeper part is found first.
    EXPECT_EQ(Part(1).FindFocused().get(), &Part(3));
    Part(1).ClearFocusRecursive();
    EXPECT_FALSE(deep.focused);
    EXPECT_FALSE(side.focused);

    struct Case {
        int32_t type;
        bool boxLike, panelOrForm;
    };
    for (const Case& c :
         {Case{0, true, false}, Case{7, true, false}, Case{8, false, false}, Case{10, false, false},
          Case{11, true, false}, Case{12, true, true}, Case{13, true, true}, Case{14, false, false},
          Case{23, true, false}, Case{17, false, false}}) {
        SCOPED_TRACE(c.type);
        // Going through -1 first makes every row start from the same type and not from the one
        // before it.
        Part(10).SetType(-1, 1);
        Part(10).SetType(c.type, 1);
        EXPECT_EQ(Part(10).IsBoxLikeType(), c.boxLike);
        EXPECT_EQ(Part(10).IsPanelOrForm(), c.panelOrForm);
    }

    // The last argument is the owner. Outer is declared first so that each owner outlives what it
    // owns.
    CGUIComponent outer(50, nullptr, nullptr, nullptr);
    CGUIComponent middle(51, nullptr, nullptr, &outer);
    CGUIComponent inner(52, nullptr, nullptr, &middle);
    EXPECT_EQ(inner.GetOutermostOwnerNumber(), 50);
    // A part without an owner is its own outermost one.
    EXPECT_EQ(outer.GetOutermostOwnerNumber(), 50);

    CGUIComponent& part = Part(5);
    // An all-zero rectangle means no clipping, not an empty clip area.
    part.SetClipRect(0, 0, 0, 0);
    EXPECT_FALSE(part.Model().clipOn);
    part.SetClipRect(1, 2, 3, 4);
    EXPECT_TRUE(part.Model().clipOn);
    EXPECT_EQ(part.Model().clip[3], 4);
    part.Model().soundNames[2] = "se01";
    EXPECT_EQ(part.GetSoundEffectName(2), "se01");
    // An index with no name, or a negative one, gives an empty string instead of reading outside
    // the names.
    EXPECT_EQ(part.GetSoundEffectName(4), "");
    EXPECT_EQ(part.GetSoundEffectName(-1), "");
}

// Global because the query is a plain function pointer and cannot carry a test's data.
std::shared_ptr<vosket::CSprite> g_clipSource;
std::shared_ptr<vosket::CSprite> AnyClipSource(CGUIComponent&)
{
    return g_clipSource;
}

TEST_F(GUIComponentLinksTest, OnlyPanelsFormsAndPlainPartsOfferAClipSource)
{
    g_clipSource = std::make_shared<vosket::CSprite>();
    // This query offers the sprite for any part, so a null result below comes from the component's
    // own check of its type.
    SetClipSourceQuery(&AnyClipSource);
    struct Case {
        int32_t type;
        bool offers;
    };
    for (const Case& c : {Case{0, false}, Case{1, false}, Case{9, false}, Case{11, false}, Case{12, true},
                          Case{13, true}, Case{14, false}, Case{16, true}, Case{19, true}, Case{27, true}}) {
        SCOPED_TRACE(c.type);
        Part(30).SetType(c.type, 1);
        EXPECT_EQ(Part(30).GetClipSource() != nullptr, c.offers);
    }
    Part(30).SetType(-1, 1);
    EXPECT_EQ(Part(30).GetClipSource(), nullptr);
    // The draw state asks the part it names as clipper the same way.
    Part(31).SetType(12, 1);
    // Part 32 names a panel and gets the sprite; part 33 names 34, whose type 0 offers none, and
    // stays without one.
    Part(32).Model().alphaClipper = 31;
    Part(33).Model().alphaClipper = 34;
    Part(34).SetType(0, 1);
    Frame();
    EXPECT_EQ(Part(32).GetDrawState().alphaClipSource, g_clipSource);
    EXPECT_EQ(Part(33).GetDrawState().alphaClipSource, nullptr);
    // The query and the sprite are global, so both are cleared before another test runs.
    SetClipSourceQuery(nullptr);
    g_clipSource.reset();
}

TEST_F(GUIComponentLinksTest, PartsTheirOwnStatesNameAsClipperGoWithTheirRegistry)
{
    g_clipSource = std::make_shared<vosket::CSprite>();
    SetClipSourceQuery(&AnyClipSource);
    // 60 clips itself; 61 clips itself through its child 62, whose state takes
    // the parent's clipper; the panel 63 clips itself and its inner part
    // keeps a copy of its state.
    Part(60).Model().alphaClipper = 60;
    Part(61).AddChild(62);
    Part(61).Model().alphaClipper = 62;
    Part(63).Model().alphaClipper = 63;
    CStandInView& control = Control(63, 12);
    // The inner part is owned by 63 and is updated only through the control, which passes it the
    // state of 63.
    control.inner = std::make_shared<CGUIComponent>(0, &stack->Registry(), nullptr, &Part(63));
    std::weak_ptr<CGUIComponent> inner = control.inner;
    // The second frame works on the states the first one left, so references kept from one frame
    // to the next are covered as well.
    Frame();
    Frame();
    std::vector<std::weak_ptr<CGUIComponent>> parts;
    for (int32_t n : {60, 61, 62, 63}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Part(n).GetDrawState().alphaClipSource, g_clipSource);
        // Weak pointers, so that the test itself does not keep the parts alive.
        parts.push_back(stack->GetComponent(n));
    }
    EXPECT_EQ(inner.lock()->GetDrawState().alphaClipSource, g_clipSource);
    SetClipSourceQuery(nullptr);
    g_clipSource.reset();

    // If a draw state kept a shared reference to a part that leads back to that state, the parts
    // would hold one another and outlive the registry, and the weak pointers would not expire.
    stack.reset();
    for (size_t i = 0; i < parts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(parts[i].expired());
    }
    EXPECT_TRUE(inner.expired());
}

TEST_F(GUIComponentLinksTest, OnlyARadioButtonBoxIsRelinked)
{
    CStandInView& box = Control(40, 9);
    CStandInView& other = Control(41, 1);
    // FinishLoad is passed on for type 9 only. Part 42 has no control at all, and the call must do
    // nothing there.
    Part(40).RelinkRadioButtons();
    Part(41).RelinkRadioButtons();
    Part(42).RelinkRadioButtons();
    EXPECT_EQ(box.finishedLoads, 1);
    EXPECT_EQ(other.finishedLoads, 0);
}

TEST_F(GUIComponentLinksTest, DrawInfoRunsFromThePartUpThroughOwnersAndParents)
{
    // 50 under 51 under 53 under the layer root; an inner part of the
    // control 50 goes up through its owner.
    Part(51).AddChild(50);
    Part(53).AddChild(51);
    auto inner = std::make_shared<CGUIComponent>(0, &stack->Registry(), nullptr, &Part(50));
    Part(50).SetPos(10, 20);
    Part(50).SetProgramOffset(1, 2);
    Part(50).SetLayoutOffset(100, 200);
    Part(50).Model().flipHorizontal = true;
    Part(50).Model().originX = 7;
    Part(50).Model().scaleY = 2.0f;
    Part(50).Model().rotation[2] = 30.0f;
    Part(51).SetPos(-5, 6);
    Control(55, 2).position = 30;
    Part(50).Model().followsScrollX = 55;
    // The scroll link is read during a frame, so the chain shows the shift of 30 only after one
    // has run.
    Frame();

    std::vector<SDrawTransformRecord> chain;
    inner->GetDrawInfo(chain);
    // Stops here if the chain is too short, because the entries are indexed below.
    ASSERT_GE(chain.size(), 4u);
    // Entry 0 is the inner part and entry 1 its owner, part 50: 10 - 30 + 1 + 100 = 81 across and
    // 20 + 2 + 200 = 222 down.
    EXPECT_EQ(chain[1].x, 10 - 30 + 1 + 100) << "the stored position less the scroll, plus both offsets";
    EXPECT_EQ(chain[1].y, 20 + 2 + 200);
    EXPECT_TRUE(chain[1].flipX);
    EXPECT_FALSE(chain[1].flipY);
    EXPECT_EQ(chain[1].originX, 7);
    EXPECT_EQ(chain[1].scaleY, 2.0f);
    EXPECT_EQ(chain[1].rotationZ, 30.0f);
    EXPECT_EQ(chain[2].x, -5);
    EXPECT_EQ(chain[2].y, 6);
    // 53 and the layer root close the chain.
    EXPECT_EQ(chain.size(), 5u);

    // Appended, nearest first, to what the list already holds.
    std::vector<SDrawTransformRecord> more(1);
    Part(51).GetDrawInfo(more);
    EXPECT_EQ(more.size(), 4u);
    EXPECT_EQ(more[1].x, -5);
}

}  // namespace
}  // namespace partsengine
