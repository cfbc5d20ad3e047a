// What every control shares: events through the part, the member set, the
// frame's order, the font record, text measuring and placing, generated images.
#include "parts/controls/gui_control_view.h"

#include <gtest/gtest.h>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "controls_fixture.h"
#include "parts/controls/control_text.h"
#include "parts/controls/dump_text.h"

namespace partsengine {
namespace {

// A control of one member, its size fixed, counting its rebuilds.
class CProbeView : public CGUIControlView {
public:
    explicit CProbeView(CGUIComponent& owner) : CGUIControlView(kControlPanel, owner)
    {
        MuteEvents(kInnerValueEvents);
        member = CreateMember();
    }
    int32_t GetSize(int32_t& w, int32_t& h, int32_t state) const override
    {
        // Only state 1 has the real size. The odd 7 x 7 for other states would show up at once if
        // GetWidth or GetHeight passed their own state through.
        w = state == 1 ? 100 : 7;
        h = state == 1 ? 40 : 7;
        return 0;
    }
    bool Save(fileimage::CFileImageMaker& maker) const override
    {
        // The count is the whole saved block, and LoadModel reads it back, so a test can tell a
        // restored probe from a new one.
        maker.WriteInt(rebuilds);
        return true;
    }
    bool LoadEX(int32_t, int32_t, const common::CEXTreeReader&) override { return true; }
    bool Dump(const std::string&, std::string&) const override { return true; }

    std::shared_ptr<CGUIComponent> member;
    int rebuilds = 0;
    // Starts true so that the first frame rebuilds. It is not saved, so a loaded probe rebuilds
    // once more on top of the count it read.
    bool changed = true;

protected:
    bool LoadModel(int32_t, fileimage::CFileImageAnalyser& in) override { return in.ReadInt(rebuilds); }
    void RebuildIfChanged() override
    {
        if (changed) {
            changed = false;
            ++rebuilds;
            PreparePlainMember(*member);
        }
    }
    void ConfigureMembers() override
    {
        int32_t x = 0, y = 0;
        // The member is shifted by the owner's origin mode rather than given that mode itself:
        // mode 5 on 100 x 40 puts it at -50, -20.
        GetOriginOffset(owner_.Model().originMode, GetWidth(1), GetHeight(1), x, y);
        member->Model().posX = static_cast<float>(x);
        member->Model().posY = static_cast<float>(y);
    }
};

// A part that is loaded, not made by MakeControl, gets its probe through this function too, which
// is why LoadModel can be tested on part 6.
CGUIView* MakeProbe(CGUIComponent& owner)
{
    return new CProbeView(owner);
}

class GUIControl : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        SetControlViewMaker(kControlPanel, &MakeProbe);
    }
    void TearDown() override
    {
        // The maker is registered outside the fixture object, so it has to be taken out again, or
        // panels in later tests would still be built as probes.
        SetControlViewMaker(kControlPanel, nullptr);
        ControlsTest::TearDown();
    }
};

TEST_F(GUIControl, CreatedReachesTheOwnerOnceAndNeverAfterALoad)
{
    auto& probe = MakeControl<CProbeView>(5, kControlPanel);
    CEventLog log;
    // The observer must be attached before the first frame, because that is when the created event
    // is sent. The second frame shows that it is not sent again.
    Part(5).Subject().AddObserver(&log);
    Frame(Part(5));
    Frame(Part(5));
    EXPECT_EQ(log.Count(kEventCreated), 1);
    EXPECT_EQ(probe.rebuilds, 1) << "rebuilt only while changed";

    fileimage::CFileImageMaker maker;
    ASSERT_TRUE(Part(5).Save(maker));
    fileimage::CFileImageAnalyser in(maker.bytes);
    // Part 6 has no view yet; the load makes one from the saved control type and fills it from the
    // block. Its log is attached before its first frame, so a created event there would be caught.
    ASSERT_TRUE(Part(6).Load(kPartsSaveVersion, in));
    CEventLog loaded;
    Part(6).Subject().AddObserver(&loaded);
    Frame(Part(6));
    EXPECT_EQ(loaded.Count(kEventCreated), 0);
    EXPECT_EQ(static_cast<CProbeView*>(Part(6).GetView())->rebuilds, 2)
        << "the block read back, then one rebuild";
}

TEST_F(GUIControl, MembersSpeakForTheControlButTheirValueEventsStayInside)
{
    auto& probe = MakeControl<CProbeView>(5, kControlPanel);
    CEventLog log;
    Part(5).Subject().AddObserver(&log);
    SMouseClickEventArgs click(1, 2, 1);
    probe.member->OnEvent(nullptr, &click);
    for (int32_t code : {kEventScroll, kEventChanged, kEventChangedFlg, kEventSelected}) {
        SValueEventArgs<kEventChanged> value(0);
        // An event whose code is set at run time, so one loop can send all four value events
        // without needing their real argument types.
        struct SAny : IEventArgs {
            int32_t code;
            std::vector<CGUIMessageVariable> GetVariables() const override { return {}; }
            int32_t GetEventCode() const override { return code; }
        } any;
        any.code = code;
        probe.member->OnEvent(nullptr, &any);
    }
    // Five events went into the member and the exact list holds one, so the four value codes were
    // stopped by the mute set in the probe's constructor.
    ASSERT_EQ(log.codes, (std::vector<int32_t>{kEventMouseClick}));
    EXPECT_EQ(log.senders[0], static_cast<IEventSender*>(probe.member.get())) << "with the member as sender";
}

TEST_F(GUIControl, SizeIsStateOneAndMembersFollowTheOriginMode)
{
    auto& probe = MakeControl<CProbeView>(5, kControlPanel);
    // Asked for states 3 and 2, the answers are still 100 and 40, not 7: the view's size is always
    // taken from state 1.
    EXPECT_EQ(probe.GetWidth(3), 100);
    EXPECT_EQ(probe.GetHeight(2), 40);
    Part(5).Model().originMode = 5;
    Frame(Part(5));
    EXPECT_EQ(probe.member->Model().posX, -50.0f);
    EXPECT_EQ(probe.member->Model().posY, -20.0f);
    EXPECT_EQ(probe.GetState(), 1);
    std::vector<CGUIComponent*> members;
    probe.ForEachMember([&](CGUIComponent& m) { members.push_back(&m); });
    EXPECT_EQ(members, (std::vector<CGUIComponent*>{probe.member.get()}));
}

TEST(ControlText, OriginOffsetsByMode)
{
    // Modes 1 to 9 run row by row from the top left to the bottom right, each step moving by half
    // the size. Modes 0 and 10 lie outside that range and give no offset.
    const int32_t expected[11][2] = {{0, 0},      {0, 0},   {-50, 0},   {-100, 0},   {0, -20}, {-50, -20},
                                     {-100, -20}, {0, -40}, {-50, -40}, {-100, -40}, {0, 0}};
    for (int32_t mode = 0; mode <= 10; ++mode) {
        // Starting from 1 shows that a zero offset is really written and not just left over.
        int32_t x = 1, y = 1;
        GetOriginOffset(mode, 100, 40, x, y);
        EXPECT_EQ(x, expected[mode][0]) << mode;
        EXPECT_EQ(y, expected[mode][1]) << mode;
    }
    int32_t x = 0, y = 0;
    // A negative size is not rejected: mode 9 subtracts the whole size, and 0 - (-7) gives 7.
    GetOriginOffset(9, -7, -7, x, y);
    EXPECT_EQ(x, 7);
    GetOriginOffset(5, 7, 7, x, y);
    EXPECT_EQ(x, -3) << "halves truncate toward zero";
}

TEST(ControlText, PlacementByKeypadPositionInsideThreePixelMargins)
{
    // Centring works inside the margins: for position 5, x = (200 - 20 - 6) / 2 + 3 = 90 and y =
    // (30 - 10 - 6) / 2 + 3 = 10. The far edge is 200 - 20 - 3 = 177. Positions outside 1 to 9
    // give 0, 0 without a margin.
    struct SCase {
        int32_t position, x, y;
    };
    // A 20 x 10 text in a 200 x 30 image.
    const SCase cases[] = {{1, 3, 3},  {2, 90, 3},  {3, 177, 3},  {4, 3, 10}, {5, 90, 10}, {6, 177, 10},
                           {7, 3, 17}, {8, 90, 17}, {9, 177, 17}, {0, 0, 0},  {10, 0, 0}};
    for (const SCase& c : cases) {
        int32_t x = -1, y = -1;
        PlaceControlText(c.position, 200, 30, 20, 10, x, y);
        EXPECT_EQ(x, c.x) << c.position;
        EXPECT_EQ(y, c.y) << c.position;
    }
    int32_t x = 0, y = 0;
    PlaceControlText(5, 10, 10, 15, 15, x, y);
    EXPECT_EQ(x, -2) << "(10 - 15 - 6) / 2 + 3, truncated toward zero";
}

TEST_F(GUIControl, MeasuringTakesTheSpacingsOffOnceAndPairsOnlyWholeCharacters)
{
    StartTextSurfaces();
    const auto font = PackFont();  // X 6, Y 8, Z 4 wide, 16 high
    struct SCase {
        std::string text;
        int32_t charSpace, lineSpace, width, height;
    };
    // Every character and every line adds its spacing, then one spacing is taken off. "XY" with 2
    // is 6 + 8 + 2 = 16 wide. The line spacing comes off even for a single line, so 16 high with 4
    // gives 12. Empty text is 0 x 0 whatever the spacings, while a lone line break counts as two
    // lines.
    const SCase cases[] = {
        {"", 5, 5, 0, 0},
        {"X", 0, 0, 6, 16},
        {"XY", 2, 0, 16, 16},
        {"XY", 0, 4, 14, 12},
        {"XYZ\nZ", 1, 3, 20, 16 + 16 + 3 - 3},
        {"Z\nXY\nX", 0, 0, 14, 48},
        {"\n", 0, 0, 0, 32},
    };
    for (const SCase& c : cases) {
        int32_t w = -1, h = -1;
        MeasureControlText(font, c.text, w, h, c.charSpace, c.lineSpace);
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(h, c.height) << c.text;
    }
    // A lead byte at the very end stands alone: two characters, not one
    // that reaches past the text.
    const std::string tail = std::string("X") + '\x81';
    int32_t lead = 0;
    // The width of a lone lead byte depends on the font, so it is measured here and taken as 0
    // when measuring fails, instead of being written into the expected value.
    if (!textsurface::MeasureTextWidth(font, std::string(1, '\x81'), lead)) {
        lead = 0;
    }
    int32_t w = 0, h = 0;
    MeasureControlText(font, tail, w, h, 10, 0);
    // The spacing of 10 appears once because two characters were counted; a pair made with the
    // missing second byte would give another width.
    EXPECT_EQ(w, 6 + 10 + lead);
    EXPECT_FALSE(IsLeadByteAt(tail, 1));
    EXPECT_TRUE(IsLeadByteAt("表"_sj, 0));
}

TEST(ControlText, FontRecordSavesBlueFirstClampsAndStopsAtTheFirstShortField)
{
    textsurface::CTextSurfaceProperty font(3, 20, 10, 20, 30, 1.5f, 2.0f, 40, 50, 60);
    fileimage::CFileImageMaker maker;
    SaveFontRecord(maker, font);
    // Ten fields of four bytes: type, size, three colour values, two floats and three outline
    // colour values.
    ASSERT_EQ(maker.bytes.size(), 40u);
    int32_t first = 0;
    fileimage::CFileImageAnalyser peek(maker.bytes);
    // The three reads overwrite one variable, passing over type and size, so what remains is the
    // first colour value.
    peek.ReadInt(first);
    peek.ReadInt(first);
    peek.ReadInt(first);
    EXPECT_EQ(first, 30) << "blue first";

    textsurface::CTextSurfaceProperty back;
    fileimage::CFileImageAnalyser in(maker.bytes);
    ASSERT_TRUE(LoadFontRecord(in, back));
    EXPECT_TRUE(back == font);

    for (size_t cut = 0; cut < maker.bytes.size(); ++cut) {
        std::vector<uint8_t> part(maker.bytes.begin(),
                                  maker.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        fileimage::CFileImageAnalyser shortIn(part);
        textsurface::CTextSurfaceProperty into;
        EXPECT_FALSE(LoadFontRecord(shortIn, into)) << cut;
        // Eight bytes cover type and size. From there on a failed load still leaves the size in
        // the target, so a caller cannot count on an unchanged record after a failure.
        if (cut >= 8) {
            EXPECT_EQ(into.GetSize(), 20) << "the fields before the cut are kept";
        }
    }

    fileimage::CFileImageMaker wild;
    // Type 0 and size 16, then blue 999, green -4 and red 300, which must be held to 255, 0 and
    // 255. The fourth colour value is not in the record and comes back as 255.
    for (int32_t v : {0, 16, 999, -4, 300}) {
        wild.WriteInt(v);
    }
    wild.WriteFloat(0);
    wild.WriteFloat(0);
    for (int32_t v : {0, 0, 0}) {
        wild.WriteInt(v);
    }
    fileimage::CFileImageAnalyser wildIn(wild.bytes);
    ASSERT_TRUE(LoadFontRecord(wildIn, back));
    EXPECT_EQ(back.GetColour(0), 255);
    EXPECT_EQ(back.GetColour(1), 0);
    EXPECT_EQ(back.GetColour(2), 255);
    EXPECT_EQ(back.GetColour(3), 255);

    std::string out;
    CDumpText dump("", out);
    DumpFontRecord(dump, font);
    // The dump lists red first, unlike the saved record, so the two orders must not be mixed up.
    EXPECT_EQ(
        out,
        "フォントタイプ = 3\r\nフォントサイズ = 20\r\nフォント色 = [10, 20, 30]\r\n"_sj
        "フォント太さ = 1.500000\r\nフォント縁取り = 2.000000\r\nフォント縁取り色 = [40, 50, 60]\r\n"_sj);
}

TEST_F(GUIControl, GeneratedImagesOfNoSizeOrBeyondAnySurfaceBuildNothing)
{
    auto member = std::make_shared<CGUIComponent>(1, nullptr, nullptr, &Part(5));
    CGUIPartsView* view = member->GetPartsView();
    ASSERT_NE(view, nullptr);
    int calls = 0;
    auto steps = [&](CConstructionSprite& s, int32_t w, int32_t h) {
        ++calls;
        s.AddFill(w, h, 1, 2, 3);
    };
    ASSERT_TRUE(BuildGeneratedImage(*view, 1, 12, 8, steps, {}));
    EXPECT_EQ(calls, 1);
    CConstructionSprite* sprite = SlotConstruction(*member, 1);
    ASSERT_NE(sprite, nullptr);
    // The callback queues one fill, so the other step comes from BuildGeneratedImage itself.
    EXPECT_EQ(sprite->GetStepCount(), 2);
    EXPECT_EQ(sprite->Width(), 12);
    // A bad size must be refused before the callback runs and before the slot is touched;
    // otherwise the 12 wide image built above would be lost.
    for (auto [w, h] : {std::pair{0, 8}, {12, -1}, {16385, 8}, {12, 1 << 30}}) {
        EXPECT_FALSE(BuildGeneratedImage(*view, 1, w, h, steps, {})) << w << " x " << h;
    }
    EXPECT_EQ(calls, 1) << "no steps were queued";
    EXPECT_EQ(sprite->Width(), 12) << "the slot keeps its image";
}

// Which control takes the wheel turned over it: lists, multi-line boxes and
// forms always, bars, combo boxes and spin boxes only while focused, the
// others when the program enabled the wheel for them. An inner part answers
// as its control does, whatever its own flag says.
using ControlWheel = ControlsTest;

TEST_F(ControlWheel, TheTypesThatTakeItAlwaysWhileFocusedOrWhenEnabled)
{
    enum EWheel { kWhenEnabled, kWhileFocused, kAlways };
    // Indexed by control type, so the order must follow the type numbers. If the count grew
    // without a new entry here, the missing ones would be zero, which reads as kWhenEnabled.
    const EWheel expected[kControlTypeCount] = {
        kWhenEnabled,  kWhenEnabled, kWhileFocused, kWhileFocused, kWhenEnabled, kAlways,
        kWhileFocused, kAlways,      kWhenEnabled,  kWhenEnabled,  kWhenEnabled, kWhileFocused,
        kWhenEnabled,  kAlways,      kWhenEnabled,  kWhenEnabled,
    };
    for (int32_t type = 0; type < kControlTypeCount; ++type) {
        SCOPED_TRACE(type);
        // A fresh part for each type, so no focus or flag carries over from the previous pass.
        CGUIComponent& part = Part(100 + type);
        part.SetType(type, 1);
        CGUIView& view = *part.GetView();
        std::shared_ptr<CGUIComponent> inner;
        if (auto* control = dynamic_cast<CGUIControlView*>(&view);
            control != nullptr && control->GetMemberSet()) {
            inner = Member(*control, 0);
        }
        if (inner) {
            // Set on the inner part alone, while the control's own flag is still off, so a true
            // answer could only come from the wrong flag.
            inner->Model().wheelEnabled = true;
        }
        EXPECT_EQ(part.AcceptsWheel(), expected[type] == kAlways);
        if (inner) {
            EXPECT_EQ(inner->AcceptsWheel(), expected[type] == kAlways)
                << "the inner part's own flag counts for nothing";
        }

        view.SetFocus(true);
        // Focus is demanded only of the types whose answer depends on it. Another type may refuse
        // it, and then the focused checks are passed over.
        if (expected[type] == kWhileFocused) {
            ASSERT_TRUE(view.IsFocused());
        }
        if (view.IsFocused()) {
            EXPECT_EQ(part.AcceptsWheel(), expected[type] != kWhenEnabled);
            if (inner) {
                EXPECT_EQ(inner->AcceptsWheel(), expected[type] != kWhenEnabled);
            }
        }
        // Focus is dropped first, so that the program's flag alone has to make every type accept
        // the wheel.
        view.SetFocus(false);

        part.Model().wheelEnabled = true;
        EXPECT_TRUE(part.AcceptsWheel());
        if (inner) {
            EXPECT_TRUE(inner->AcceptsWheel());
        }
    }
    // A plain part of no control: the program's flag alone.
    CGUIComponent& plain = Part(200);
    plain.GetPartsView();
    EXPECT_FALSE(plain.AcceptsWheel());
    plain.Model().wheelEnabled = true;
    EXPECT_TRUE(plain.AcceptsWheel());
}

}  // namespace
}  // namespace partsengine
