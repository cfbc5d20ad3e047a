/*
 * Follows a check box from the picture names its model derives, through the box and text members
 * its view lays out, to the toggle raised when a press is released over it. Model fields are set
 * first and a frame then rebuilds the members; in button mode the text moves onto the box picture
 * and the text member is hidden. A toggle runs from the member's key events to the view, then to
 * the check observers and last to the owner part. The final test drives the same path through the
 * engine's input instead of handing events to the member.
 */
#include "parts/controls/check_box_view.h"

#include <gtest/gtest.h>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "control_test_support.h"
#include "controls_fixture.h"
#include "parts/controls/control_text.h"
#include "parts/controls/generated_state_images.h"
#include "parts/core/fake_parts_input.h"
#include "parts/core/gui_scene.h"
#include "parts/core/input_controller.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/text_sprite.h"

namespace partsengine {
namespace {

class CheckBox : public ControlsTest {
protected:
    CGUICheckBoxView& MakeCheckBox(int32_t number = 5)
    {
        return MakeControl<CGUICheckBoxView>(number, kControlCheckBox);
    }

    // The text is a parameter and not read from the model, because outside button mode the box
    // picture is drawn with an empty text even when the model has one.
    static CConstructionProcessList Expected(CGUIPlainCG::Drawing drawing, const CGUICheckBoxModel& m,
                                             const std::string& text, int32_t x, int32_t y)
    {
        CConstructionSprite scratch(nullptr);
        scratch.AddCreatePixelOnlySurface(m.width, m.height);
        drawing(scratch, m.width, m.height, SPlainColor{m.colour[0], m.colour[1], m.colour[2]});
        scratch.AddText(x, y, text, m.font, m.characterSpacing, m.lineSpacing);
        return scratch.GetSteps();
    }
};

TEST_F(CheckBox, PictureNamesFollowTheBaseAndItsOverwrites)
{
    CGUICheckBoxModel m;
    EXPECT_EQ(m.GetCGName(true, kStateSuffixNormal), "");
    m.SetOverwriteCheckCGName("X");
    EXPECT_EQ(m.GetCGName(true, kStateSuffixNormal), "") << "no base, no picture";
    m.SetCGName("B");
    // An overwrite replaces the base and the check part of the name together, and only the state
    // suffix is added to it. It takes effect only while a base name is set.
    EXPECT_EQ(m.GetCGName(true, kStateSuffixNormal), "X／通常"_sj);
    // An empty overwrite counts as none, so the name is derived from the base again.
    m.SetOverwriteCheckCGName("");
    EXPECT_EQ(m.GetCGName(true, kStateSuffixNormal), "B／チェック／通常"_sj);
    EXPECT_EQ(m.GetCGName(false, kStateSuffixDisabled), "B／無効"_sj);
    m.SetOverwriteCGName("O");
    EXPECT_EQ(m.GetCGName(false, kStateSuffixOnCursor), "O／オン"_sj);
    // Flat names have their own base and overwrites: the CG overwrite \"O\" set above does not
    // leak into the unchecked flat name, which stays on \"F\".
    m.SetFlatName("F");
    m.SetOverwriteCheckFlatName("G");
    EXPECT_EQ(m.GetFlatName(true, kStateSuffixDown), "G／ダウン"_sj);
    EXPECT_EQ(m.GetFlatName(false, kStateSuffixDown), "F／ダウン"_sj);
}

TEST_F(CheckBox, GeneratedBoxImagesByCheckStateEnabledAndButtonMode)
{
    using P = CGUIPlainCG;
    // One row of the table: three flags of the model and the drawing expected in slots 1 to 3.
    struct SCase {
        bool checked, enabled, buttonMode;
        P::Drawing slots[3];
    };
    // Being disabled outranks being checked, and all three slots then share one face. In button
    // mode a checked box shows no check mark: it rests in the pressed bevel and has a separate
    // on-cursor face.
    const SCase cases[] = {
        {false, true, false, {&P::DrawBevelNormal, &P::DrawBevelOn, &P::DrawBevelDown}},
        {false, false, false, {&P::DrawBevelDisabled, &P::DrawBevelDisabled, &P::DrawBevelDisabled}},
        {true, true, false, {&P::DrawCheckNormal, &P::DrawCheckOn, &P::DrawCheckDown}},
        {true, false, false, {&P::DrawCheckDisabled, &P::DrawCheckDisabled, &P::DrawCheckDisabled}},
        {true, true, true, {&P::DrawBevelDown, &P::DrawBevelOnPressed, &P::DrawBevelDown}},
        {true, false, true, {&P::DrawBevelDisabled, &P::DrawBevelDisabled, &P::DrawBevelDisabled}},
        {false, true, true, {&P::DrawBevelNormal, &P::DrawBevelOn, &P::DrawBevelDown}},
    };
    StartTextSurfaces();
    int32_t number = 10;
    for (const SCase& c : cases) {
        // Each case gets a part of its own, numbers 10 to 16, so no pictures or flags carry over
        // from the case before.
        auto& box = MakeCheckBox(number++);
        CGUICheckBoxModel& m = box.Model();
        m.SetSize(40, 24);
        m.SetTextProperty(PackFont());
        m.SetText("X");
        m.StoreCheck(c.checked);
        m.SetEnabled(c.enabled);
        m.SetButtonMode(c.buttonMode);
        Frame(box.GetOwnerComponent());
        // The text is drawn on the box only in button mode, placed at 4 (middle left).
        const std::string text = c.buttonMode ? "X" : "";
        // The pack's font is 16 high. With text the y is (24 - 16 - 6) / 2 + 3 = 4, and with the
        // empty text (24 - 0 - 6) / 2 + 3 = 12; the pressed slot adds 1 to either.
        const int32_t th = c.buttonMode ? 16 : 0;
        for (int32_t slot = 1; slot <= 3; ++slot) {
            CConstructionSprite* sprite = SlotConstruction(*box.GetBoxMember(), slot);
            ASSERT_NE(sprite, nullptr);
            const int32_t shift = slot == 3 ? 1 : 0;
            EXPECT_EQ(sprite->GetSteps(),
                      Expected(c.slots[slot - 1], m, text, 3 + shift, (24 - th - 6) / 2 + 3 + shift))
                << c.checked << c.enabled << c.buttonMode << " slot " << slot;
        }
        // The text is shown in one place at a time: on the box in button mode, otherwise by the
        // text member.
        EXPECT_EQ(box.GetTextMember()->Model().shown, !c.buttonMode);
    }
}

TEST_F(CheckBox, TheTextSitsRightOfTheBoxBothCentredOnHalfTheHeight)
{
    StartTextSurfaces();
    auto& box = MakeCheckBox();
    box.Model().SetSize(16, 40);
    box.Model().SetTextProperty(PackFont());
    box.Model().SetText("XY");
    Frame(Part(5));
    // The width is the box's 16 plus the 14 pixels of \"XY\"; the height is that of the taller
    // box.
    EXPECT_EQ(box.GetWidth(1), 16 + 14);
    EXPECT_EQ(box.GetHeight(1), 40);
    SpritePtr text = box.GetTextMember()->GetPartsView()->GetSprite(1);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->Kind(), kSpriteKindText);
    Frame(Part(5));
    const int32_t th = box.GetTextMember()->GetView()->GetHeight(1);
    EXPECT_EQ(box.GetBoxMember()->Model().posX, 0.0f);
    EXPECT_EQ(box.GetBoxMember()->Model().posY, 0.0f);
    EXPECT_EQ(box.GetTextMember()->Model().posX, 16.0f);
    // Half the control height is 20 and the text's own half is taken by integer division, so a
    // text 16 high would start at y 12. The box fills the whole height and therefore stays at 0.
    EXPECT_EQ(box.GetTextMember()->Model().posY, static_cast<float>(20 - th / 2));

    box.Model().SetButtonMode(true);
    // The width changes as soon as the mode is set, while hiding the text member waits for the
    // next frame.
    EXPECT_EQ(box.GetWidth(1), 16) << "in button mode the control is the box";
    Frame(Part(5));
    EXPECT_FALSE(box.GetTextMember()->Model().shown);
}

TEST_F(CheckBox, BoxCGsSizeTheModelAndRebuildOnceMore)
{
    // One picture exists for each check state, in different slots, so every build here mixes a CG
    // with generated faces.
    archive->Add("B／通常"_sj, cgtest::SolidQNT(20, 12, {1, 2, 3, 255}));
    archive->Add("B／チェック／オン"_sj, cgtest::SolidQNT(20, 12, {1, 2, 3, 255}));
    StartCGManager();
    auto& box = MakeCheckBox();
    box.Model().SetCGName("B");
    // The image width is answered from the picture name before a frame has built anything.
    EXPECT_EQ(box.GetImageWidth(), 20);
    Frame(Part(5));
    // The frame takes the normal picture's size over the model's 16 x 16, which changes the model
    // again during its own rebuild.
    EXPECT_EQ(box.Model().width, 20);
    EXPECT_EQ(box.Model().height, 12);
    EXPECT_TRUE(box.Model().IsChanged()) << "the size changed: one more rebuild";
    SpritePtr normal = box.GetBoxMember()->GetPartsView()->GetSprite(1);
    ASSERT_EQ(normal->Kind(), kSpriteKindCG);
    ASSERT_NE(SlotConstruction(*box.GetBoxMember(), 2), nullptr) << "no on-cursor CG: generated";
    // The model already has 20 x 12 now, so this rebuild changes nothing and the mark stays clear.
    // Otherwise the box would be rebuilt on every frame.
    Frame(Part(5));
    EXPECT_FALSE(box.Model().IsChanged());

    box.Model().StoreCheck(true);
    Frame(Part(5));
    // Checking the box swaps the roles: the CG now belongs to slot 2, and slot 1 falls back to a
    // generated face.
    EXPECT_EQ(box.GetBoxMember()->GetPartsView()->GetSprite(2)->Kind(), kSpriteKindCG);
    EXPECT_NE(SlotConstruction(*box.GetBoxMember(), 1), nullptr);
}

TEST_F(CheckBox, ALeftReleaseOverTheControlTogglesAndTellsObserversThenTheOwner)
{
    auto& box = MakeCheckBox();
    Frame(Part(5));
    std::vector<std::string> order;
    // Both observers write into one shared list, so the list shows who was told first. Other
    // events are ignored.
    struct SNamed : IEventObserver {
        SNamed(std::vector<std::string>& o, std::string n) : order(o), name(std::move(n)) {}
        void OnEvent(IEventSender*, IEventArgs* args) override
        {
            if (args->GetEventCode() == kEventChangedFlg) {
                order.push_back(name + (args->GetVariables()[0].boolValue ? " on" : " off"));
            }
        }
        std::vector<std::string>& order;
        std::string name;
    } observer(order, "radio"), owner(order, "owner");
    box.AddCheckObserver(&observer);
    // Adding the same observer again must have no effect; a second entry would put \"radio on\"
    // into the list twice.
    box.AddCheckObserver(&observer);
    Part(5).Subject().AddObserver(&owner);
    auto member = box.GetBoxMember();

    SKeyDownEventArgs down(1);
    SKeyUpEventArgs up(1);
    member->OnEvent(nullptr, &down);
    member->OnEvent(nullptr, &up);
    EXPECT_TRUE(order.empty()) << "the cursor is elsewhere";

    // Raises the cursor state through the controller of the member's parts view, which is what
    // IsOnCursor depends on here.
    member->GetPartsView()->GetController()->MouseOver();
    ASSERT_TRUE(box.IsOnCursor());
    member->OnEvent(nullptr, &down);
    // The press puts the parts into state 3 at once, with no frame in between.
    EXPECT_EQ(member->GetPartsView()->GetLLParts()->GetCurrentState(), 3);
    SMouseOnCursorEventArgs hover(1, 1, 5);
    CEventLog log;
    Part(5).Subject().AddObserver(&log);
    box.OnEvent(member.get(), &hover);
    EXPECT_EQ(log.Count(kEventMouseOnCursor), 0) << "held back while pressed";
    member->OnEvent(nullptr, &up);
    EXPECT_EQ(order, (std::vector<std::string>{"radio on", "owner on"}));
    EXPECT_TRUE(box.Model().checked);
    EXPECT_TRUE(box.Model().IsChanged()) << "rebuilt at the next update";
    // Observers of the part see the key event before the toggle it causes.
    EXPECT_EQ(log.codes.front(), kEventKeyUp) << "the release is passed on first";

    order.clear();
    // The box is already checked, so this must not count as a change.
    box.SetCheck(true);
    EXPECT_TRUE(order.empty()) << "the same state raises nothing";
    box.Model().SetEnabled(false);
    member->OnEvent(nullptr, &down);
    member->OnEvent(nullptr, &up);
    EXPECT_TRUE(order.empty()) << "a disabled box does not toggle";
    EXPECT_TRUE(box.Model().checked);
    SMouseClickEventArgs click(1, 1, 1);
    log.Clear();
    // A disabled box also keeps the click itself from the part's observers.
    member->OnEvent(nullptr, &click);
    EXPECT_EQ(log.Count(kEventMouseClick), 0);
    // The part belongs to the fixture and outlives these locals, so both are taken off before they
    // go out of scope.
    Part(5).Subject().RemoveObserver(&log);
    Part(5).Subject().RemoveObserver(&owner);
}

TEST_F(CheckBox, ChangedFlgPassesButOtherValueEventsOfMembersStayInside)
{
    auto& box = MakeCheckBox();
    CEventLog log;
    Part(5).Subject().AddObserver(&log);
    SChangedEventArgs changed;
    SSelectedEventArgs selected(2);
    SScrollEventArgs scroll(1, 2);
    SChangedFlgEventArgs flag(true);
    // The list type is spelled out because the four addresses have different types and a plain
    // braced list could not be deduced.
    for (IEventArgs* args : std::initializer_list<IEventArgs*>{&changed, &selected, &scroll, &flag}) {
        box.GetBoxMember()->OnEvent(nullptr, args);
    }
    EXPECT_EQ(log.codes, (std::vector<int32_t>{kEventChangedFlg}));
}

TEST_F(CheckBox, SavedLoadedDumpedAndOlderVersions)
{
    auto& box = MakeCheckBox();
    CGUICheckBoxModel& m = box.Model();
    m.SetSize(30, 31);
    m.StoreCheck(true);
    m.SetColour(7, 8, 9);
    m.SetTextProperty(textsurface::CTextSurfaceProperty(1, 12, 1, 2, 3, 0.5f, 1.5f, 4, 5, 6));
    m.SetCGName("a");
    m.SetOverwriteCGName("b");
    m.SetOverwriteCheckCGName("c\\d");
    m.SetFlatName("e");
    m.SetOverwriteFlatName("f");
    m.SetOverwriteCheckFlatName("g");
    m.SetText("say \"hi\"");
    m.SetTextPosition(6);
    m.SetButtonMode(true);
    m.SetCharacterSpacing(2);
    m.SetLineSpacing(3);
    const std::vector<uint8_t> block = controltest::SaveBlock(box);
    CGUICheckBoxModel back;
    fileimage::CFileImageAnalyser in(block);
    ASSERT_TRUE(back.Load(45, in));
    EXPECT_EQ(controltest::DumpOf(back), controltest::DumpOf(m));
    // The block is cut short at each length; the width, set to 30 above, is the field handed to
    // the helper for checking the partly read models.
    controltest::ExpectEveryCutFails<CGUICheckBoxModel>(
        block, 45, [](const CGUICheckBoxModel& cut) { return cut.width; }, 30);

    controltest::CEXText ex(controltest::DumpOf(m));
    CGUICheckBoxModel fromDump;
    ASSERT_TRUE(fromDump.LoadEX(ex.Tree()));
    EXPECT_EQ(controltest::DumpOf(fromDump), controltest::DumpOf(m));

    fileimage::CFileImageMaker maker;
    ASSERT_TRUE(Part(5).Save(maker));
    fileimage::CFileImageAnalyser partIn(maker.bytes);
    // Part 6 has been given no control, so its dump can match only if the load makes the check box
    // too.
    ASSERT_TRUE(Part(6).Load(45, partIn));
    std::string first, second;
    Part(5).Dump("", first);
    Part(6).Dump("", second);
    EXPECT_EQ(first, second);

    // Version 36: no overwrite names, the position as an int32; the model
    // keeps the overwrite names it had.
    fileimage::CFileImageMaker old;
    old.WriteInt(30);
    old.WriteInt(31);
    old.WriteBool(true);
    old.WriteBool(false);
    for (int32_t v : {7, 8, 9}) {
        old.WriteInt(v);
    }
    SaveFontRecord(old, m.font);
    old.WriteString("cg");
    old.WriteString("flat");
    old.WriteString("text");
    // Only the low byte is kept when the wide position is read: 0x106 becomes 6.
    old.WriteInt(0x106);
    old.WriteBool(false);
    old.WriteInt(11);
    old.WriteInt(12);
    CGUICheckBoxModel older;
    // Set before the load, since a record of this version has no such name to read. If the loader
    // read one anyway, it would take the next string and shift every field after it.
    older.SetOverwriteCGName("kept");
    fileimage::CFileImageAnalyser oldIn(old.bytes);
    ASSERT_TRUE(older.Load(36, oldIn));
    EXPECT_EQ(older.overwriteCGName, "kept");
    EXPECT_EQ(older.flatName, "flat");
    EXPECT_EQ(older.textPosition, 6) << "the low byte";
    EXPECT_EQ(older.lineSpacing, 12);
}

TEST_F(CheckBox, DefinitionDataWithoutKeysGivesTheDefaults)
{
    controltest::CEXText empty("");
    CGUICheckBoxModel m;
    // Moves some fields off their defaults first, so that LoadEX has to write them back. Unlike
    // the button's, a missing key here gives the default and not zero.
    m.SetSize(1, 1);
    m.SetEnabled(false);
    m.SetTextPosition(9);
    ASSERT_TRUE(m.LoadEX(empty.Tree()));
    EXPECT_EQ(m.width, 16);
    EXPECT_EQ(m.height, 16);
    EXPECT_TRUE(m.enabled);
    EXPECT_FALSE(m.checked);
    EXPECT_EQ(m.colour[1], 200);
    EXPECT_EQ(m.font.GetSize(), 16);
    EXPECT_EQ(m.font.GetColour(0), 255);
    EXPECT_EQ(m.font.GetEdgeColour(0), 0);
    EXPECT_EQ(m.textPosition, 4);
    EXPECT_TRUE(m.IsChanged());
}

// The whole road: the layer's input finds the box member under the cursor,
// a left press and release over it toggle the box, and the program hears
// ChangedFlg under the check box's number.
TEST_F(CheckBox, APressAndReleaseThroughTheLayersInputToggleIt)
{
    testing::CFakePartsInput input;
    auto& box = MakeCheckBox(5);
    box.Model().SetSize(20, 20);
    // The box covers 100 to 120 both ways, so the cursor at 110, 110 is inside it.
    Part(5).SetPos(100, 100);
    struct SFlags : IEventObserver {
        void OnEvent(IEventSender*, IEventArgs* args) override
        {
            if (args->GetEventCode() == kEventChangedFlg) {
                seen.push_back(args->GetVariables()[0].boolValue);
            }
        }
        std::vector<bool> seen;
    } radio;
    box.AddCheckObserver(&radio);
    // The whole engine is updated instead of one part, because the input has to run as well.
    auto frame = [&] { engine->Update(16, 16, true, 1.0f, 1.0f); };
    frame();
    ASSERT_NE(engine->MainScene().Stack().GetActiveOrTop().GetInput(), nullptr);
    engine->MainScene().Stack().GetActiveOrTop().GetInput()->Start();
    input.x = 110;
    input.y = 110;
    frame();
    frame();
    EXPECT_TRUE(box.IsOnCursor());
    engine->MainScene().Messages().Queue().clear();
    input.keys.insert(1);
    // Press and release need a frame each; both within one frame would leave the input nothing to
    // notice.
    frame();
    input.keys.erase(1);
    frame();
    frame();
    EXPECT_TRUE(box.Model().checked);
    EXPECT_EQ(radio.seen, (std::vector<bool>{true}));
    bool heard = false;
    for (const CGUIMessage& message : engine->MainScene().Messages().Queue()) {
        if (message.code == kEventChangedFlg) {
            heard = true;
            EXPECT_EQ(message.number, 5);
        }
    }
    // The loop above passes on an empty queue, so the flag makes sure that a message was there at
    // all.
    EXPECT_TRUE(heard);

    // Released away from the box: nothing changes.
    input.keys.insert(1);
    frame();
    input.x = 400;
    frame();
    input.keys.erase(1);
    frame();
    // The press began on the box, but the cursor left it before the release, so neither the state
    // nor the count of notifications moves.
    EXPECT_TRUE(box.Model().checked);
    EXPECT_EQ(radio.seen.size(), 1u);
}

}  // namespace
}  // namespace partsengine
