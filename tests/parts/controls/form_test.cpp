#include "parts/controls/form_view.h"

#include <cmath>

#include <gtest/gtest.h>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "control_test_support.h"
#include "controls_fixture.h"
#include "parts/controls/button_view.h"
#include "parts/controls/layout_box.h"
#include "parts/controls/panel_view.h"
#include "parts/controls/scrollbar_view.h"
#include "parts/core/fake_parts_input.h"
#include "parts/core/gui_controller.h"
#include "parts/core/gui_controller_stack.h"
#include "parts/core/gui_scene.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/text_sprite.h"

namespace partsengine {
namespace {

using Inner = CGUIFormView::EInner;

class Form : public ControlsTest {
protected:
    CGUIFormView& MakeForm(int32_t number = 2) { return MakeControl<CGUIFormView>(number, kControlForm); }

    static void Send(CGUIFormView& form, Inner which, IEventArgs& args)
    {
        form.GetInner(which)->OnEvent(nullptr, &args);
    }

    static bool Shown(CGUIFormView& form, Inner which) { return form.GetInner(which)->Model().shown; }

    static CGUIPanelModel& PanelModel(CGUIFormView& form, Inner which)
    {
        return static_cast<CGUIPanelView*>(form.GetInner(which)->GetView())->Model();
    }

    // A layout box content of width x height under the form.
    void AddContent(int32_t form, int32_t width, int32_t height)
    {
        Part(form).AddChild(10);
        MakeControl<CGUILayoutBoxView>(10, kControlLayoutBox).Model().layoutType = 0;
        Part(10).AddChild(11);
        MakeControl<CGUIPanelView>(11, kControlPanel).SetSize(width, height);
    }

    // A drag of an inner part from (x0, y0) to (x, y), as the layers' input reports it.
    static void Drag(CGUIFormView& form, Inner which, int32_t x0, int32_t y0, int32_t x, int32_t y)
    {
        SDragBeginEventArgs begin(1);
        Send(form, which, begin);
        SDragingEventArgs draging(x0, y0, x, y, 1, false, false);
        Send(form, which, draging);
    }
    static void EndDrag(CGUIFormView& form, Inner which)
    {
        SDragEndEventArgs end(1, false, false);
        Send(form, which, end);
    }
};

TEST_F(Form, SizeBoundsFromSettersAndSavedData)
{
    CGUIFormModel m;
    EXPECT_EQ(m.width, 200);
    EXPECT_EQ(m.height, 200);
    m.SetMinSize(10, 10);
    EXPECT_EQ(m.minWidth, 50);
    EXPECT_EQ(m.minHeight, 24);
    m.SetMaxSize(5000, 5000);
    EXPECT_EQ(m.maxWidth, 2000);
    EXPECT_EQ(m.maxHeight, 2000);
    m.SetSize(3000, 1);
    EXPECT_EQ(m.width, 2000);
    EXPECT_EQ(m.height, 24);
    m.SetSize(200, 200);
    m.SetMinSize(300, 300);
    EXPECT_EQ(m.width, 300) << "the size grows to a new minimum";
    EXPECT_EQ(m.height, 300);

    // Nothing differs, nothing changes.
    m.SetChanged(false);
    m.SetTitle("");
    m.SetCaptionColor(50, 50, 50);
    m.SetCloseStep(1);
    m.SetResizeAllowed(true);
    EXPECT_FALSE(m.IsChanged());

    // Bounds that cross each other come only from saved data: the minimum wins.
    EXPECT_EQ(ClampFormSide(500, 300, 100), 300);
    EXPECT_EQ(ClampFormSide(INT32_MIN, 50, 2000), 50);
}

TEST_F(Form, SavedLoadedDumpedAndDefinitionDefaults)
{
    CGUIFormModel m;
    m.SetSize(320, 240);
    m.SetMinSize(60, 40);
    m.SetResizeAllowed(true);
    m.SetTitleBarIncrease(6);
    m.SetIcon("アイコン\"1\""_sj);
    m.SetTitle("一行目\n二行目\\"_sj);
    m.SetCaptionColor(1, 2, 3);
    m.SetClientColor(4, 5, 6);
    m.SetFolded(true);
    m.SetCloseButtonEnabled(false);
    m.SetCloseStep(2);
    fileimage::CFileImageMaker maker;
    ASSERT_TRUE(m.Save(maker));
    CGUIFormModel back;
    fileimage::CFileImageAnalyser in(maker.bytes);
    back.SetChanged(false);
    ASSERT_TRUE(back.Load(kPartsSaveVersion, in));
    EXPECT_TRUE(back.IsChanged());
    const std::string dump = controltest::DumpOf(m);
    EXPECT_EQ(controltest::DumpOf(back), dump);
    EXPECT_NE(dump.find("アイコン = \"アイコン\\\"1\\\"\"\r\n"_sj), std::string::npos) << dump;
    EXPECT_NE(dump.find("タイトル = \"一行目\\n二行目\\\\\"\r\n"_sj), std::string::npos) << dump;
    controltest::ExpectEveryCutFails<CGUIFormModel>(
        maker.bytes, kPartsSaveVersion, [](const CGUIFormModel& cut) { return cut.closeStep; }, 2);

    // The escaped dump reads back as the same definition data.
    controltest::CEXText ex(dump);
    ASSERT_TRUE(ex.Parsed());
    CGUIFormModel fromEX;
    fromEX.LoadEX(ex.Tree());
    EXPECT_EQ(controltest::DumpOf(fromEX), dump);

    // Without keys: the definition's defaults, not the constructor's.
    controltest::CEXText empty("表示 = 1\n"_sj);
    CGUIFormModel bare;
    bare.SetChanged(false);
    bare.LoadEX(empty.Tree());
    EXPECT_TRUE(bare.IsChanged());
    EXPECT_EQ(
        controltest::DumpOf(bare),
        "閉じるステップ = 0\r\nサイズ = [0, 0]\r\n最小サイズ = [50, 24]\r\n最大サイズ = [2000, 2000]\r\n"_sj
        "リサイズ許可 = 0\r\nタイトルバー増加量 = 0\r\nアイコン = \"\"\r\nタイトル = \"\"\r\n"_sj
        "キャプション色 = [50, 50, 50]\r\nクライアント色 = [120, 120, 120]\r\n折りたたみ = 0\r\n"_sj
        "折りたたみ時高さ = 0\r\n閉じるボタン有効 = 1\r\n"_sj);
    controltest::CEXText flags("リサイズ許可 = 2\n閉じるボタン有効 = 2\nキャプション色 = [9]\n"_sj);
    CGUIFormModel odd;
    odd.LoadEX(flags.Tree());
    EXPECT_FALSE(odd.resizeAllowed) << "true only for 1";
    EXPECT_FALSE(odd.closeButtonEnabled);
    EXPECT_EQ(odd.captionColor[0], 9);
    EXPECT_EQ(odd.captionColor[1], 50) << "a short array keeps the rest";

    // A form defined without a size shows the minimum after its first frame.
    auto& form = MakeForm();
    form.Model().LoadEX(empty.Tree());
    Frame(Part(2));
    EXPECT_EQ(form.GetWidth(1), 50);
    EXPECT_EQ(form.GetHeight(1), 24);
}

TEST_F(Form, InnerPartsFromTheModelAndTheirPlaces)
{
    auto& form = MakeForm();
    Part(2).Model().originMode = 5;
    form.Model().SetTitle("題名"_sj);
    Frame(Part(2));
    // A 200 x 200 form centred: its frame starts at (-100, -100).
    auto at = [&](Inner which) {
        const CGUIModel& m = form.GetInner(which)->Model();
        return std::make_pair(m.posX, m.posY);
    };
    using P = std::pair<float, float>;
    EXPECT_EQ(at(Inner::kFramePanel), P(-100, -100));
    EXPECT_EQ(at(Inner::kClientPanel), P(-96, -80));
    EXPECT_EQ(at(Inner::kTitle), P(-76, -90));
    EXPECT_EQ(at(Inner::kCloseButton), P(100, -100));
    EXPECT_EQ(at(Inner::kRightGrip), P(96, -104));
    EXPECT_EQ(at(Inner::kBottomGrip), P(-104, 96));
    EXPECT_EQ(at(Inner::kIcon), P(-96, -96));

    EXPECT_EQ(PanelModel(form, Inner::kFramePanel).width, 200);
    EXPECT_EQ(PanelModel(form, Inner::kFramePanel).colour[0], 50);
    EXPECT_EQ(PanelModel(form, Inner::kClientPanel).width, 192);
    EXPECT_EQ(PanelModel(form, Inner::kClientPanel).height, 176);
    // An empty icon name is a white 12 x 12 square.
    ASSERT_EQ(form.GetInner(Inner::kIcon)->GetPartsType(1), kControlPanel);
    EXPECT_EQ(PanelModel(form, Inner::kIcon).width, 12);
    EXPECT_EQ(PanelModel(form, Inner::kIcon).colour[0], 255);
    auto* close = dynamic_cast<CGUIButtonView*>(form.GetInner(Inner::kCloseButton)->GetView());
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->Model().text, "×"_sj);
    EXPECT_EQ(close->Model().width, 20);
    SpritePtr title = form.GetInner(Inner::kTitle)->GetPartsView()->GetSprite(1);
    ASSERT_TRUE(title && title->Kind() == kSpriteKindText);
    EXPECT_EQ(static_cast<CTextSprite*>(title.Get())->GetText(), "題名"_sj);
    // The form shows no scroll bar without content; no grip without resizing.
    EXPECT_FALSE(Shown(form, Inner::kVerticalScrollbar));
    EXPECT_FALSE(Shown(form, Inner::kHorizontalScrollbar));
    for (Inner grip : {Inner::kLeftGrip, Inner::kRightGrip, Inner::kTopGrip, Inner::kBottomGrip}) {
        EXPECT_FALSE(Shown(form, grip));
        EXPECT_TRUE(form.GetInner(grip)->Model().onCursorTransparent);
    }
    form.Model().SetCloseButtonEnabled(false);
    Frame(Part(2));
    EXPECT_FALSE(Shown(form, Inner::kCloseButton));

    // The frame is shaded while the focus is elsewhere in the layer.
    CGUIController& layer = engine->MainScene().Stack().GetActiveOrTop();
    const int32_t* shade = form.GetInner(Inner::kFramePanel)->Model().add;
    EXPECT_EQ(shade[0], 30);
    layer.SetFocused(form.GetInner(Inner::kCaption));
    Frame(Part(2));
    EXPECT_EQ(shade[0], 0) << "an inner part's focus is the form's";
    Part(2).AddChild(12);
    layer.SetFocused(Part(12).shared_from_this());
    Frame(Part(2));
    EXPECT_EQ(shade[0], 0) << "so is a child's";
    layer.SetFocused(Part(13).shared_from_this());
    Frame(Part(2));
    EXPECT_EQ(shade[0], 30);

    // A growth handed down by an anchored parent resizes the form and, once,
    // its inner parts; the maximum holds.
    SPartsDrawState state;
    form.Update(16, state, 10, 6);
    EXPECT_EQ(form.GetWidth(1), 210);
    EXPECT_EQ(form.GetHeight(1), 206);
    EXPECT_EQ(PanelModel(form, Inner::kFramePanel).width, 210);
    EXPECT_EQ(PanelModel(form, Inner::kClientPanel).height, 182);
    form.Update(16, state, 5000, 0);
    EXPECT_EQ(form.GetWidth(1), 2000);
}

// The layer's own update finds the focus and the form follows it: active while
// the focus is on the form, an inner part or a part under it, shaded once it
// has gone elsewhere; the focus is moved as the program's function moves it.
using LayerFocusTrackingForm = Form;

TEST_F(LayerFocusTrackingForm, AFormIsActiveWhileTheFocusIsInsideIt)
{
    auto& form = MakeForm();
    Part(2).AddChild(12);
    Part(13);
    CGUIController& layer = engine->MainScene().Stack().GetActiveOrTop();
    const auto focusAndUpdate = [&](int32_t number) {
        layer.ClearFocusFlags();
        Part(number).GetView()->SetFocus(true);
        engine->Update(16, 16, false, 1.0f, 1.0f);
    };
    const int32_t* shade = form.GetInner(Inner::kFramePanel)->Model().add;
    focusAndUpdate(13);
    EXPECT_EQ(layer.GetFocused().get(), &Part(13));
    EXPECT_EQ(shade[0], 30);
    focusAndUpdate(12);
    EXPECT_EQ(layer.GetFocused().get(), &Part(12));
    EXPECT_EQ(shade[0], 0) << "a part under the form has the focus";
    focusAndUpdate(2);
    EXPECT_EQ(layer.GetFocused().get(), &Part(2)) << "an inner part's focus is the form's";
    EXPECT_EQ(shade[0], 0);
    focusAndUpdate(13);
    EXPECT_EQ(shade[0], 30) << "the focus has left the form";
}

TEST_F(Form, IconPicturesScaleToTwelvePixelsAndAMissingOneIsTheWhiteSquare)
{
    archive->Add("icon", cgtest::SolidQNT(24, 48, {9, 9, 9, 255}));
    StartCGManager();
    auto& form = MakeForm();
    struct SCase {
        std::string name;
        bool picture;
        float scaleX, scaleY;
    };
    const SCase cases[] = {{"icon", true, 0.5f, 0.25f}, {"missing", false, 1, 1}, {"", false, 1, 1}};
    for (const SCase& c : cases) {
        form.Model().SetIcon(c.name);
        Frame(Part(2));
        CGUIComponent& icon = *form.GetInner(Inner::kIcon);
        EXPECT_TRUE(std::isfinite(icon.Model().scaleX)) << c.name;
        EXPECT_EQ(icon.Model().scaleX, c.scaleX) << c.name;
        EXPECT_EQ(icon.Model().scaleY, c.scaleY) << c.name;
        EXPECT_EQ(icon.GetPartsType(1), c.picture ? kSpriteKindCG : kControlPanel) << c.name;
    }
}

TEST_F(Form, FoldingShowsTheCaptionAloneAndUnfoldingBringsTheHeightBack)
{
    testing::CFakePartsInput input;
    auto& form = MakeForm();
    form.Model().SetResizeAllowed(true);
    form.Model().SetSize(200, 150);
    Frame(Part(2));
    EXPECT_TRUE(Shown(form, Inner::kTopGrip));
    SMouseDoubleClickEventArgs twice(10, 10, 1);
    Send(form, Inner::kCaption, twice);
    EXPECT_TRUE(form.Model().folded);
    EXPECT_EQ(form.Model().storedHeight, 150);
    Frame(Part(2));
    EXPECT_EQ(form.GetHeight(1), 24);
    EXPECT_FALSE(Shown(form, Inner::kTopGrip));
    EXPECT_FALSE(Shown(form, Inner::kBottomGrip));
    EXPECT_TRUE(Shown(form, Inner::kLeftGrip));
    // A double click elsewhere does not fold.
    Send(form, Inner::kTitle, twice);
    EXPECT_TRUE(form.Model().folded);
    Send(form, Inner::kCaption, twice);
    Frame(Part(2));
    EXPECT_EQ(form.GetHeight(1), 150);
    EXPECT_TRUE(Shown(form, Inner::kBottomGrip));
    // A held left button keeps every grip, so that a drag keeps its own.
    form.Model().SetResizeAllowed(false);
    input.keys.insert(1);
    Frame(Part(2));
    EXPECT_TRUE(Shown(form, Inner::kTopGrip));
}

TEST_F(Form, TheCloseButtonClosesOverTwoFramesUnlessTheProgramCancels)
{
    auto& form = MakeForm();
    CEventLog log;
    Part(2).Subject().AddObserver(&log);
    Frame(Part(2));
    EXPECT_EQ(log.Count(kEventCreated), 1);
    SMouseClickEventArgs click(0, 0, 1);
    Send(form, Inner::kCloseButton, click);
    EXPECT_EQ(form.Model().closeStep, 1);
    Frame(Part(2));
    EXPECT_EQ(log.Count(kEventClosing), 1);
    EXPECT_TRUE(Part(2).Model().shown);
    Frame(Part(2));
    EXPECT_FALSE(Part(2).Model().shown);
    EXPECT_EQ(form.Model().closeStep, 0);

    // Cancelled between the Closing and the next frame: the form stays.
    Part(2).Model().shown = true;
    Send(form, Inner::kCloseButton, click);
    Frame(Part(2));
    form.Model().SetCloseStep(0);
    Frame(Part(2));
    Frame(Part(2));
    EXPECT_TRUE(Part(2).Model().shown);
    EXPECT_EQ(log.Count(kEventClosing), 2);
    EXPECT_EQ(log.Count(kEventCreated), 1) << "Created once";
    // A click on another inner part asks nothing.
    Send(form, Inner::kCaption, click);
    EXPECT_EQ(form.Model().closeStep, 0);
    // Value events of the inner parts stay inside.
    SScrollEventArgs scroll(1, 2);
    Send(form, Inner::kVerticalScrollbar, scroll);
    EXPECT_EQ(log.Count(kEventScroll), 0);

    // Restored from saved data, the form never says Created.
    fileimage::CFileImageMaker maker;
    ASSERT_TRUE(Part(2).Save(maker));
    fileimage::CFileImageAnalyser in(maker.bytes);
    ASSERT_TRUE(Part(3).Load(kPartsSaveVersion, in));
    CEventLog restored;
    Part(3).Subject().AddObserver(&restored);
    Frame(Part(3));
    EXPECT_EQ(restored.Count(kEventCreated), 0);
    Part(2).Subject().RemoveObserver(&log);
    Part(3).Subject().RemoveObserver(&restored);
}

TEST_F(Form, ContentThatDoesNotFitGetsScrollBarsAndTheWheel)
{
    auto& form = MakeForm();
    AddContent(2, 300, 100);
    Frame(Part(2));
    Frame(Part(2));
    EXPECT_TRUE(Shown(form, Inner::kHorizontalScrollbar));
    EXPECT_FALSE(Shown(form, Inner::kVerticalScrollbar));
    EXPECT_EQ(PanelModel(form, Inner::kClientPanel).width, 192);
    EXPECT_EQ(PanelModel(form, Inner::kClientPanel).height, 160);
    const CGUIScrollbarModel& h = form.GetHorizontalScrollbar()->Model();
    EXPECT_EQ(h.total, 300);
    EXPECT_EQ(h.visible, 192);
    EXPECT_EQ(h.totalLink, 10);
    // The content is clipped to the client area.
    EXPECT_TRUE(Part(10).Model().clipOn);
    EXPECT_EQ(Part(10).Model().clip[2], 192);
    EXPECT_EQ(Part(10).Model().clip[3], 160);

    // The wheel scrolls the only bar shown: half the visible amount a step.
    SMouseWheelEventArgs toward(0, 1);
    Send(form, Inner::kClientPanel, toward);
    EXPECT_EQ(h.position, 96);
    Frame(Part(2));
    EXPECT_EQ(Part(10).GetPosX(), -96.0f);
    EXPECT_EQ(Part(10).Model().clip[0], 96);

    // Tall content: the vertical bar; one step with a visible amount of 161 moves 80.
    static_cast<CGUIPanelView*>(Part(11).GetView())->SetSize(100, 1000);
    form.Model().SetSize(200, 205);
    Frame(Part(2));
    Frame(Part(2));
    EXPECT_TRUE(Shown(form, Inner::kVerticalScrollbar));
    const CGUIScrollbarModel& v = form.GetVerticalScrollbar()->Model();
    EXPECT_EQ(v.visible, 181);
    form.Model().SetSize(200, 185);
    Frame(Part(2));
    ASSERT_EQ(v.visible, 161);
    Send(form, Inner::kFramePanel, toward);
    EXPECT_EQ(v.position, 80);

    // Below 60 either way no bar is shown.
    form.Model().SetSize(59, 185);
    Frame(Part(2));
    EXPECT_FALSE(Shown(form, Inner::kVerticalScrollbar));
    EXPECT_FALSE(Shown(form, Inner::kHorizontalScrollbar));
}

TEST_F(Form, GripsResizeAndTheCaptionMovesAFreeForm)
{
    testing::CFakePartsInput input;
    auto& form = MakeForm();
    form.Model().SetResizeAllowed(true);
    Part(2).SetPos(100, 100);
    Frame(Part(2));
    engine->Update(16, 16, true, 1.0f, 1.0f);
    EXPECT_FALSE(form.GetInner(Inner::kLeftGrip)->Model().onCursorTransparent);

    // The left grip pressed over its area and dragged 30 to the right.
    input.x = 98;
    input.y = 150;
    SKeyTriggerEventArgs left(1);
    Send(form, Inner::kLeftGrip, left);
    Drag(form, Inner::kLeftGrip, 98, 150, 128, 150);
    EXPECT_EQ(Part(2).GetPosX(), 130.0f);
    EXPECT_EQ(form.Model().width, 170);
    // Dragged further than the minimum allows: the width stops at 50.
    SDragingEventArgs far(98, 150, 298, 150, 1, false, false);
    Send(form, Inner::kLeftGrip, far);
    EXPECT_EQ(form.Model().width, 50);
    EndDrag(form, Inner::kLeftGrip);
    Part(2).SetPos(100, 100);
    form.Model().SetSize(200, 200);
    engine->Update(16, 16, true, 1.0f, 1.0f);

    // The bottom-right corner: both grips under the cursor.
    input.x = 299;
    input.y = 299;
    Send(form, Inner::kBottomGrip, left);
    Drag(form, Inner::kBottomGrip, 299, 299, 319, 289);
    EXPECT_EQ(form.Model().width, 220);
    EXPECT_EQ(form.Model().height, 190);
    EXPECT_EQ(Part(2).GetPosX(), 100.0f);
    EndDrag(form, Inner::kBottomGrip);

    // The caption moves the form while no edge is held.
    Drag(form, Inner::kCaption, 150, 110, 170, 140);
    EXPECT_EQ(Part(2).GetPosX(), 120.0f);
    EXPECT_EQ(Part(2).GetPosY(), 130.0f);
    EXPECT_EQ(form.GetDragSource(), form.GetInner(Inner::kCaption).get());
    EndDrag(form, Inner::kCaption);

    // The highlight follows the grip under the control's cursor while resizing is allowed.
    Part(2).SetPos(100, 100);
    engine->Update(16, 16, true, 1.0f, 1.0f);
    SMouseOnCursorEventArgs over(98, 200, 5);
    form.OnEvent(nullptr, &over);
    EXPECT_TRUE(Shown(form, Inner::kVerticalHighlight));
    EXPECT_FALSE(Shown(form, Inner::kHorizontalHighlight));
    EXPECT_EQ(form.GetInner(Inner::kVerticalHighlight)->Model().posX, -4.0f);
    SMouseLeaveEventArgs leave(0, 0);
    form.OnEvent(nullptr, &leave);
    EXPECT_FALSE(Shown(form, Inner::kVerticalHighlight));
    form.Model().SetResizeAllowed(false);
    form.OnEvent(nullptr, &over);
    EXPECT_FALSE(Shown(form, Inner::kVerticalHighlight)) << "no highlight without resizing";
}

TEST_F(Form, TheIconDrawsTheLinkLineToTheCursor)
{
    auto& form = MakeForm();
    Part(2).SetPos(100, 100);
    engine->Update(16, 16, true, 1.0f, 1.0f);
    Drag(form, Inner::kIcon, 110, 110, 140, 150);
    const CGUIModel& line = form.GetInner(Inner::kLinkLine)->Model();
    EXPECT_TRUE(line.shown);
    EXPECT_NEAR(line.posX, 10.0f, 0.01f);
    EXPECT_NEAR(line.posY, 10.0f, 0.01f);
    EXPECT_FLOAT_EQ(line.scaleX, 50.0f);
    EXPECT_NEAR(line.rotation[2], 53.1301f, 0.001f);
    EXPECT_EQ(form.GetDragPart(), IGroupedForm::kDragDockingGrip);
    EndDrag(form, Inner::kIcon);
    EXPECT_FALSE(line.shown);
}

// Real forms in a group: dropped by the icon on each edge area of another
// form, and dragged by the caption near the top and bottom of the screen.
class FormInGroup : public Form {
protected:
    void SetUp() override
    {
        Form::SetUp();
        group = &MakeControl<CGUIFormGroupView>(1, kControlFormGroup);
    }
    CGUIFormView& AddForm(int32_t number)
    {
        Part(1).AddChild(number);
        auto& form = MakeForm(number);
        form.Model().SetSize(100, 50);
        return form;
    }
    void FocusOn(CGUIFormView& form) { form.SetFocus(true); }

    CGUIFormGroupView* group = nullptr;
};

TEST_F(FormInGroup, DroppedOnEachEdgeAreaDocksThere)
{
    struct SCase {
        Inner area;
        std::vector<std::vector<int32_t>> columns;
    };
    const SCase cases[] = {
        {Inner::kRightGrip, {{2}, {3}}},
        {Inner::kLeftGrip, {{3}, {2}}},
        {Inner::kTopGrip, {{3, 2}}},
        {Inner::kBottomGrip, {{2, 3}}},
    };
    auto& a = AddForm(2);
    auto& b = AddForm(3);
    Part(2).SetPos(100, 60);
    for (const SCase& c : cases) {
        group->Model().ClearTableLists();
        Frame(Part(1));
        ASSERT_EQ(group->Model().tables.size(), 2u);
        FocusOn(b);
        SDragBeginEventArgs begin(1);
        Send(b, Inner::kIcon, begin);
        // The layers' input: the drop reaches the target's edge area first,
        // then the dragged icon hears where it went.
        SDroppedEventArgs dropped(3, 500, 500);
        Send(a, c.area, dropped);
        SDraggedEventArgs onto(2, 500, 500);
        Send(b, Inner::kIcon, onto);
        EndDrag(b, Inner::kIcon);
        ASSERT_EQ(group->Model().tables.size(), 1u) << c.area;
        EXPECT_EQ(group->Model().tables[0].columns, c.columns) << c.area;
    }
    // Dropped on the caption: no edge, nothing docks.
    group->Model().ClearTableLists();
    Frame(Part(1));
    SDragBeginEventArgs begin(1);
    Send(b, Inner::kIcon, begin);
    SDroppedEventArgs dropped(3, 5, 5);
    Send(a, Inner::kCaption, dropped);
    SDraggedEventArgs onto(2, 5, 5);
    Send(b, Inner::kIcon, onto);
    EXPECT_EQ(group->Model().tables.size(), 2u);

    // Side by side the second form sits right of the first's column.
    group->Model().ClearTableLists();
    group->Model().DockRightOf(2, 3);
    Frame(Part(1));
    EXPECT_EQ(Part(3).GetPosX(), 200.0f);
    EXPECT_EQ(Part(3).GetPosY(), 60.0f);
    // The second form's left edge is docked: only its right and bottom grips may resize it.
    b.Model().SetResizeAllowed(true);
    Frame(Part(1));
    EXPECT_FALSE(Shown(b, Inner::kLeftGrip));
    EXPECT_TRUE(Shown(b, Inner::kRightGrip));
    EXPECT_TRUE(Shown(b, Inner::kTopGrip));
    (void)a;
}

TEST_F(FormInGroup, ACaptionDraggedToTheScreenEdgesSnapsItsList)
{
    auto& form = AddForm(2);
    Part(2).SetPos(300, 200);
    Frame(Part(1));
    FocusOn(form);
    struct SCase {
        int32_t y;
        float posY;
    };
    // Screen height 720; the form is 50 high.
    const SCase cases[] = {{10, 0}, {700, 670}};
    for (const SCase& c : cases) {
        SDragBeginEventArgs begin(1);
        Send(form, Inner::kCaption, begin);
        SDragingEventArgs draging(310, 210, 310, c.y, 1, false, false);
        Send(form, Inner::kCaption, draging);
        EndDrag(form, Inner::kCaption);
        Frame(Part(1));
        EXPECT_EQ(Part(2).GetPosY(), c.posY) << c.y;
    }
    EXPECT_TRUE(group->Model().GetSnapBottom(2));
    EXPECT_FALSE(group->Model().GetSnapTop(2));
}

// The whole road through the layer's input: a left press on the caption,
// a move and a release move the form.
TEST_F(Form, ThroughTheLayersInputTheCaptionDragsTheForm)
{
    testing::CFakePartsInput input;
    auto& form = MakeForm(5);
    Part(5).SetPos(100, 100);
    auto frame = [&] { engine->Update(16, 16, true, 1.0f, 1.0f); };
    frame();
    engine->MainScene().Stack().GetActiveOrTop().GetInput()->Start();
    input.x = 150;
    input.y = 110;
    frame();
    frame();
    input.keys.insert(1);
    frame();
    for (int step = 1; step <= 4; ++step) {
        input.x = 150 + step * 10;
        input.y = 110 + step * 5;
        frame();
    }
    input.keys.erase(1);
    frame();
    EXPECT_EQ(form.GetDragSource(), form.GetInner(Inner::kCaption).get());
    EXPECT_EQ(Part(5).GetPosX(), 140.0f);
    EXPECT_EQ(Part(5).GetPosY(), 120.0f);
}

}  // namespace
}  // namespace partsengine
