/*
 * Drives message window controls through engine frames and checks the sprites, positions, colours
 * and timings that come out of the model. A test fills the window's model, raises changed when a
 * window already drawn must rebuild, runs a frame, and then reads the window, text and mark
 * members. Two sources outside the model feed it: a small assembled program giving text speed and
 * read colour, and the skip store that tells whether a message was read. These and the main
 * definition file are process-wide, so the fixture drops them after each test. The later tests
 * send a filled model through its save image and its dump and compare the results.
 */
#include "parts/controls/message_window_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/file.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "control_test_support.h"
#include "controls_fixture.h"
#include "data/ex_reader_factory.h"
#include "data/main_ex_file.h"
#include "parts/controls/generated_state_images.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/loop_cg_sprite.h"
#include "parts/sprites/text_sprite.h"
#include "qcfasm/assembler.h"
#include "qcfasm/program_writer.h"
#include "support/vm_test_host.h"
#include "vm/engine_callbacks.h"
#include "vm/tessel_vm.h"
#include "vmlib/msgskip/msg_skip.h"

namespace partsengine {
namespace {

// The program's two message functions: the rate, and a read colour that
// writes red 300, green -5 and blue 128 through the references.
std::string Program(const char* rate)
{
    // The rate goes in unchanged as the operand of Push, so it has to be a literal the assembler
    // accepts, such as 0.5 or 3.0e38. In the colour function the three references start at local
    // slots 0, 2 and 4, two slots apiece, which is why the pushed indexes step by two.
    return std::string(R"qasm(
.function void message(int number, int count, string text)
    Return
.end
.function float message::detail::GetMessageSpeedRate()
    Push )qasm") +
           rate +
           R"qasm(
    Return
.end
.function void message::detail::GetReadMessageTextColor(ref int red, ref int green, ref int blue)
    PushLocalPageNumber
    Push 0
    Ref 2
    Push 300
    Assign 1
    Pop
    PushLocalPageNumber
    Push 2
    Ref 2
    Push -5
    Assign 1
    Pop
    PushLocalPageNumber
    Push 4
    Ref 2
    Push 128
    Assign 1
    Pop
    Return
.end
.function void main()
    Return
.end
)qasm";
}

// Adds a virtual machine host to the controls fixture. The machine gets the address of this
// member, so it must be gone before the fixture is destroyed.
class MessageWindow : public ControlsTest {
protected:
    void TearDown() override
    {
        // The machine goes first, while the host it was given and the base fixture still stand.
        // The calls are made even for tests that started no program, store or definition file.
        ryn3vm::GetVMHolder().Reset();
        msgskip::DestroyMsgSkip();
        MainEXFile::Release();
        ControlsTest::TearDown();
    }

    // The default number 5 matches the Part(5) that most tests here run and observe. Tests needing
    // several windows at once pass their own numbers.
    CGUIMessageWindowView& MakeWindow(int32_t number = 5)
    {
        return MakeControl<CGUIMessageWindowView>(number, kControlMessageWindow);
    }

    // The program assembled into the base folder and started, as the engine runs it.
    void StartProgram(const char* rate)
    {
        // A test may start a second program, so the running machine is dropped before the code
        // file is overwritten and a new machine is created.
        ryn3vm::GetVMHolder().Reset();
        qcfasm::CAssembler assembler;
        qcfasm::CProgramWriter writer;
        // The ASSERT macros need a void function and leave just this helper. A program that fails
        // to assemble is recorded as a failure, but the calling test still continues.
        ASSERT_TRUE(assembler.Assemble(Program(rate), "mw.qasm", writer));
        const std::vector<uint8_t> bytes = writer.Build();
        host.baseFolder = filesystem::GetBaseFolder();
        host.saveRoot = host.baseFolder;
        // The file name is appended directly, so the base folder has to end with its separator.
        host.codeName = host.baseFolder + "code.qcf";
        ASSERT_TRUE(
            filesystem::WriteFileFromMemory(host.codeName, bytes.data(), static_cast<int32_t>(bytes.size())));
        ryn3vm::CreateVM(0);
        ryn3vm::CTesselVM* vm = ryn3vm::GetCurrentMachine();
        ASSERT_NE(vm, nullptr);
        // The binder accepts the image without binding anything, which is enough because the
        // program text declares no library functions.
        vm->SetLibraryBinder([](ryn3vm::CProgramImage&) { return true; });
        // The same host object fills both host parameters and must outlive the machine.
        ASSERT_TRUE(vm->Init(&host, &host));
    }

    // The kind is checked before the cast, so a missing sprite or one of another kind gives null.
    // The result is borrowed: the local SpritePtr ends at the return, and the parts view has to
    // keep the sprite alive.
    static CTextSprite* Text(CGUIMessageWindowView& window)
    {
        SpritePtr sprite = window.GetTextMember()->GetPartsView()->GetSprite(1);
        return sprite && sprite->Kind() == kSpriteKindText ? static_cast<CTextSprite*>(sprite.Get())
                                                           : nullptr;
    }

    vmtest::CVMTestHost host;
};

TEST_F(MessageWindow, WithoutPicturesItIsAGeneratedPanelOf1024By256)
{
    auto& window = MakeWindow();
    EXPECT_EQ(window.GetWidth(1), 1024);
    EXPECT_EQ(window.GetHeight(1), 256);
    // The size above is known before any frame, while the panel's construction steps are read
    // after one.
    Frame(Part(5));
    CConstructionSprite* panel = SlotConstruction(*window.GetWindowMember(), 1);
    ASSERT_NE(panel, nullptr);
    CConstructionSprite expected(nullptr);
    expected.AddCreatePixelOnlySurface(1024, 256);
    // The expected sprite is drawn by the same two calls, and the whole step lists are compared,
    // so an additional step in the panel would fail as surely as a wrong colour.
    CGUIPlainCG::DrawBevelNormal(expected, 1024, 256, SPlainColor{200, 200, 200});
    EXPECT_EQ(panel->GetSteps(), expected.GetSteps()) << "no text step";
    ASSERT_NE(Text(window), nullptr);
    EXPECT_TRUE(Text(window)->GetTagProcessing());
    SpritePtr mark = window.GetMarkMember()->GetPartsView()->GetSprite(1);
    ASSERT_EQ(mark->Kind(), kSpriteKindText);
    EXPECT_EQ(static_cast<CTextSprite*>(mark.Get())->GetText(), "▼"_sj);
    EXPECT_FALSE(window.GetMarkMember()->Model().shown);

    // A name without a picture gives width 0 and not the generated panel's 1024, so falling back
    // to the panel depends on the name being empty.
    window.Model().SetCGName("nothing");
    EXPECT_EQ(window.GetWidth(1), 0) << "the name decides, the picture need not exist";
}

TEST_F(MessageWindow, TheProgramSetsTheSpeedAndTheColourOfReadText)
{
    StartProgram("0.5");
    auto& window = MakeWindow();
    window.Model().alreadyRead = true;
    // Speed and colour are taken over when the window rebuilds, so changed is raised before each
    // frame that should show a new value.
    window.Model().changed = true;
    Frame(Part(5));
    CTextSprite* text = Text(window);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetTimePerCharacter(), 11) << "23 x 0.5, truncated";
    const auto& font = text->GetDecoration().property;
    EXPECT_EQ(font.GetColour(0), 255) << "300 clamped";
    EXPECT_EQ(font.GetColour(1), 0) << "-5 clamped";
    EXPECT_EQ(font.GetColour(2), 128);
    EXPECT_EQ(font.GetColour(3), 255);
    EXPECT_EQ(font.GetSize(), 26);

    window.Model().alreadyRead = false;
    // The program still runs and would give green 0, so the 255 expected below proves that its
    // colour is skipped for unread text.
    window.Model().changed = true;
    Frame(Part(5));
    EXPECT_EQ(text->GetDecoration().property.GetColour(1), 255) << "unread text keeps its colour";

    // A rate far beyond the int range saturates instead of overflowing.
    StartProgram("3.0e38");
    // 23 x 3.0e38 is about 6.9e39, past the largest int and even the largest float, so the product
    // must be limited before it is converted. The text pointer from the first frame is still used,
    // so rebuilding has to keep the same sprite.
    window.Model().changed = true;
    Frame(Part(5));
    EXPECT_EQ(text->GetTimePerCharacter(), std::numeric_limits<int32_t>::max());
    ryn3vm::GetVMHolder().Reset();
    window.Model().changed = true;
    Frame(Part(5));
    EXPECT_EQ(text->GetTimePerCharacter(), 0) << "no program: the rate reads as 0";
}

TEST_F(MessageWindow, TheReadSkipStoreDecidesAlreadyRead)
{
    // The store must exist before SetMessage runs, because the model looks the message up at that
    // moment and keeps the answer in alreadyRead.
    ASSERT_TRUE(msgskip::CreateMsgSkip());
    msgskip::CMsgSkip* store = msgskip::GetMsgSkip();
    ASSERT_TRUE(store->Init(64, ""));
    store->SetRead(7);
    store->SetPosition("scene", 3, 40);
    CGUIMessageWindowModel m;
    struct SCase {
        const char* text;
        int32_t number;
        const char* scenario;
        int32_t scenarioNumber, position;
        bool read;
    };
    // One model runs through the rows in order, and the order matters. With neither a positive
    // number nor a scenario the former answer stays: c keeps b's false, e keeps d's true and k
    // keeps j's true. A scenario name outranks the number: h is unread although 7 is marked read.
    // Within scene 3 the stored position 40 is the limit, so 40 is read and 41 is not.
    const SCase cases[] = {
        {"a", 7, "", 0, 0, true},        {"b", 8, "", 0, 0, false},      {"c", 0, "", 0, 0, false},
        {"d", 7, "", 0, 0, true},        {"e", 0, "", 0, 0, true},       {"f", 0, "scene", 3, 40, true},
        {"g", 0, "scene", 3, 41, false}, {"h", 7, "scene", 4, 1, false}, {"i", 0, "other", 3, 1, false},
        {"j", 7, "", 0, 0, true},        {"k", -1, "", 0, 0, true},
    };
    for (const SCase& c : cases) {
        m.changed = false;
        m.SetMessage(c.text, c.number, c.scenario, c.scenarioNumber, c.position);
        EXPECT_EQ(m.alreadyRead, c.read) << c.text;
        EXPECT_TRUE(m.changed);
    }
    m.changed = false;
    // The last row left text k and number -1. Here just the scenario arguments differ, which does
    // not count as a new message.
    m.SetMessage("k", -1, "scene", 3, 0);
    EXPECT_FALSE(m.changed) << "the same text and number change nothing";
    msgskip::DestroyMsgSkip();
    // The model still holds true from k, and 7 was marked read in the store, so false here comes
    // from the store being absent.
    m.SetMessage("l", 7, "", 0, 0);
    EXPECT_FALSE(m.alreadyRead) << "no store, nothing read";
}

TEST_F(MessageWindow, SettingTheSameMessageTwiceDoesNotRestartTheText)
{
    auto& window = MakeWindow();
    window.SetText("hello", 3, "", 0, 0);
    Frame(Part(5));
    CTextSprite* text = Text(window);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), "hello");
    // Some time has to pass first, otherwise an elapsed time of 0 could not tell a restart from no
    // restart.
    text->Tick(40);
    const int32_t elapsed = text->GetElapsed();
    ASSERT_GT(elapsed, 0);
    window.SetText("hello", 3, "", 0, 0);
    EXPECT_EQ(text->GetElapsed(), elapsed);
    // The text is the same but the number differs, which makes it a new message: the clock
    // restarts at once and the text returns with the next frame.
    window.SetText("hello", 4, "", 0, 0);
    EXPECT_EQ(text->GetElapsed(), 0);
    EXPECT_EQ(text->GetText(), "") << "emptied until the next update";
    Frame(Part(5));
    EXPECT_EQ(text->GetText(), "hello");
}

TEST_F(MessageWindow, TheTextBlockStandsAtTheSamePointOfItselfAsOfTheArea)
{
    struct SCase {
        uint8_t position;
        float x, y;
        uint8_t runPosition;
    };
    // Area (10, 15, 401, 101), origin mode 1.
    const SCase cases[] = {{1, 10, 15, 7},  {2, 210, 15, 8}, {3, 411, 15, 9}, {5, 210, 65, 8},
                           {6, 411, 65, 9}, {7, 10, 116, 7}, {9, 411, 116, 9}};
    int32_t number = 10;
    for (const SCase& c : cases) {
        // Each case gets a new component, numbers 10 to 16, so no placement carries over from the
        // case before.
        auto& window = MakeWindow(number++);
        window.Model().textArea = common::CRect(10, 15, 401, 101);
        window.Model().textPosition = c.position;
        Frame(window.GetOwnerComponent());
        EXPECT_EQ(window.GetTextMember()->Model().posX, c.x) << int(c.position);
        EXPECT_EQ(window.GetTextMember()->Model().posY, c.y) << int(c.position);
        EXPECT_EQ(window.GetTextMember()->Model().originMode, c.position);
        EXPECT_EQ(Text(window)->GetTextPosition(), c.runPosition);
    }
    auto& centred = MakeWindow(30);
    centred.Model().textArea = common::CRect(10, 15, 400, 100);
    centred.Model().textPosition = 5;
    centred.Model().mark.position[0] = 7;
    centred.Model().mark.position[1] = 8;
    // Origin mode 5 puts the centre of the 1024 by 256 panel on the part's position, so the
    // members move by -512 and -128. The text's point (210, 65) and the mark's (7, 8) move by the
    // same amount as the panel.
    Part(30).Model().originMode = 5;
    Frame(Part(30));
    EXPECT_EQ(centred.GetTextMember()->Model().posX, 210.0f - 512.0f);
    EXPECT_EQ(centred.GetTextMember()->Model().posY, 65.0f - 128.0f);
    EXPECT_EQ(centred.GetWindowMember()->Model().posX, -512.0f);
    EXPECT_EQ(centred.GetMarkMember()->Model().posX, 7.0f - 512.0f);
    EXPECT_EQ(centred.GetMarkMember()->Model().posY, 8.0f - 128.0f);
}

TEST_F(MessageWindow, BrightnessFromTheMainDefinitionFileAndTheDrawStatesFactors)
{
    ASSERT_TRUE(MainEXFile::Create());
    const std::string definitions = "Ｅ＿メッセージウィンドウ\r\n*\t明るさ乗算色 = [40, 50, 300]\r\n"_sj;
    auto reader = exfile::CreateReaderFromText(reinterpret_cast<const uint8_t*>(definitions.data()),
                                               definitions.size());
    ASSERT_TRUE(reader);
    // The definition has to be in the reader list before the brightness is asked for below.
    ASSERT_TRUE(MainEXFile::GetReaderList()->AddReaderFirst(reader.Get()));
    auto& window = MakeWindow();
    EXPECT_EQ(window.GetBrightness()[0], 40);
    // The brightness is handed out as written, 300 included. Limiting to 255 happens later, when
    // the member's multiply colour is computed.
    EXPECT_EQ(window.GetBrightness()[2], 300);
    window.Model().inactiveMultiply[0] = window.Model().inactiveMultiply[1] =
        window.Model().inactiveMultiply[2] = 128;
    struct SCase {
        bool active;
        float colourFactor, alphaFactor;
        int32_t multiply[3];
        int32_t alpha;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The colour is brightness + (own - brightness) x factor, where own is 255 when active and 128
    // here when inactive. At 0.5 and active, 40 + 215 x 0.5 = 147.5 gives 147, and 277.5 is
    // limited to 255. At 1.0e30 the sign of the difference decides: 128 is above 40 and 50 but
    // below 300, hence 255, 255, 0. NaN gives 0. Alpha is 255 x factor, so 0.5 gives 127.
    const SCase cases[] = {
        {false, 1.0f, 1.0f, {128, 128, 128}, 255}, {false, 0.0f, 0.5f, {40, 50, 255}, 127},
        {true, 1.0f, 0.0f, {255, 255, 255}, 0},    {true, 0.5f, 1.0f, {147, 152, 255}, 255},
        {false, nan, nan, {0, 0, 0}, 0},           {false, 1.0e30f, 1.0e30f, {255, 255, 0}, 255},
    };
    for (const SCase& c : cases) {
        window.Model().active = c.active;
        SPartsDrawState state;
        state.messageWindowColourFactor = c.colourFactor;
        state.messageWindowAlphaFactor = c.alphaFactor;
        // Update is called directly because the two factors come from the draw state, which is
        // built by hand here.
        window.Update(16, state, 0, 0);
        const CGUIModel& member = window.GetWindowMember()->Model();
        EXPECT_EQ(member.multiply[0], c.multiply[0]) << c.colourFactor;
        EXPECT_EQ(member.multiply[1], c.multiply[1]) << c.colourFactor;
        EXPECT_EQ(member.multiply[2], c.multiply[2]) << c.colourFactor;
        EXPECT_EQ(member.alpha, c.alpha) << c.alphaFactor;
    }
}

TEST_F(MessageWindow, TheMarkIsAFlatALoopCGByItsNumbersACGOrATriangle)
{
    archive->Add("mark", cgtest::SolidQNT(8, 8, {1, 1, 1, 255}));
    StartCGManager();
    flats.sizes["wait"] = {4, 4};
    auto& window = MakeWindow();
    // This refers into the live model. Writes through it do not raise changed, so the second
    // variant below raises it by hand.
    SKeyWaitMark& mark = window.Model().mark;
    mark.cgName = "missing%d";
    mark.loopCount = 3;
    // The third position value becomes the mark member's z, not a pixel offset.
    mark.position[2] = 9;
    window.Model().markShown = true;
    Frame(Part(5));
    EXPECT_EQ(window.GetMarkMember()->GetPartsView()->GetSprite(1)->Kind(), kSpriteKindLoopCG)
        << "a count makes a loop CG even without its pictures";
    EXPECT_EQ(window.GetMarkMember()->Model().z, 9);
    EXPECT_TRUE(window.GetMarkMember()->Model().shown);
    mark.loopCount = 0;
    mark.cgName = "mark";
    window.Model().changed = true;
    Frame(Part(5));
    EXPECT_EQ(window.GetMarkMember()->GetPartsView()->GetSprite(1)->Kind(), kSpriteKindCG);
    // The CG name is still set to mark, so the flat appearing shows that a flat name outranks it.
    // No flag is raised by hand after this setter.
    window.Model().SetKeyWaitMarkFlatName("wait");
    Frame(Part(5));
    EXPECT_EQ(flats.shown, (std::vector<std::string>{"wait@1"}));
}

TEST_F(MessageWindow, ChangedPassesWithTheViewAsSenderButScrollChangedFlgAndSelectedDoNot)
{
    auto& window = MakeWindow();
    CEventLog log;
    Part(5).Subject().AddObserver(&log);
    SChangedEventArgs changed;
    SScrollEventArgs scroll(1, 1);
    SChangedFlgEventArgs flag(true);
    SSelectedEventArgs selected(1);
    for (IEventArgs* args : std::initializer_list<IEventArgs*>{&changed, &scroll, &flag, &selected}) {
        // The events enter at the text member, with no sender, and have to travel through the view
        // to reach the observer on the part.
        window.GetTextMember()->OnEvent(nullptr, args);
    }
    ASSERT_EQ(log.codes, (std::vector<int32_t>{kEventChanged}));
    // The cast picks the view's sender base, so the same base pointer is compared even if the view
    // has several bases.
    EXPECT_EQ(log.senders[0], static_cast<IEventSender*>(&window));
}

TEST_F(MessageWindow, ARestoredWindowShowsItsWholeTextAndNeverRaisesCreated)
{
    auto& window = MakeWindow();
    // This is the live model of part 5, not a copy, so later changes to m are also what
    // Part(5).Save writes.
    CGUIMessageWindowModel& m = window.Model();
    m.active = true;
    // Values out of the colour range, like this 300, must survive saving unlimited.
    m.inactiveMultiply[1] = 300;
    m.SetCGName("win");
    m.SetKeyWaitMarkCG("mk", 1, 2, 3);
    m.mark.position[1] = -4;
    m.text = "line one\nline \"two\"";
    m.textArea = common::CRect(1, 2, 3, 4);
    m.textPosition = 6;
    m.SetTextProperty(textsurface::CTextSurfaceProperty(1, 30, 1, 2, 3, 0.5f, 1.0f, 4, 5, 6));
    m.characterSpeed = 50;
    m.characterSpacing = 2;
    m.lineSpacing = 7;
    m.alreadyRead = true;
    m.messageNumber = 12;
    const std::vector<uint8_t> block = controltest::SaveBlock(window);
    CGUIMessageWindowModel back;
    fileimage::CFileImageAnalyser in(block);
    ASSERT_TRUE(back.Load(45, in));
    EXPECT_EQ(controltest::DumpOf(back), controltest::DumpOf(m));
    // The active flag takes 1 byte and each colour 4, so inactiveMultiply[1] is complete after 1 +
    // 4 + 4 = 9 bytes. That is the 9 passed beside its expected value of 300.
    controltest::ExpectEveryCutFails<CGUIMessageWindowModel>(
        block, 45, [](const CGUIMessageWindowModel& cut) { return cut.inactiveMultiply[1]; }, 300, 9);

    controltest::CEXText ex(controltest::DumpOf(m));
    CGUIMessageWindowModel fromDump;
    ASSERT_TRUE(fromDump.LoadEX(ex.Tree()));
    EXPECT_EQ(controltest::DumpOf(fromDump), controltest::DumpOf(m));

    // Version 38 holds the text position in four bytes.
    std::vector<uint8_t> old = block;
    // Offset of the text position: the active flag, three colours, the names with their
    // terminators (win 4, mk 3, two empty ones 1 each), six mark numbers, the text with its
    // terminator, and the area. With 19 bytes of text this is 82.
    const size_t at = 1 + 12 + (4 + 1 + 3 + 1) + 24 + m.text.size() + 1 + 16;
    // Guards the offset sum: if the layout shifts, the test stops here instead of widening the
    // wrong byte.
    ASSERT_EQ(old[at], 6);
    // Three zero bytes after the 6 turn it into the little-endian four-byte form of the same
    // value.
    old.insert(old.begin() + static_cast<std::ptrdiff_t>(at) + 1, {0, 0, 0});
    CGUIMessageWindowModel older;
    fileimage::CFileImageAnalyser oldIn(old);
    ASSERT_TRUE(older.Load(38, oldIn));
    EXPECT_EQ(controltest::DumpOf(older), controltest::DumpOf(m));

    m.SetCGName("");
    m.markShown = true;
    fileimage::CFileImageMaker maker;
    ASSERT_TRUE(Part(5).Save(maker));
    fileimage::CFileImageAnalyser partIn(maker.bytes);
    // Part 6 was given no type by the test. Loading creates its view, and the cast below relies on
    // the saved type being a message window.
    ASSERT_TRUE(Part(6).Load(45, partIn));
    auto& restored = *static_cast<CGUIMessageWindowView*>(Part(6).GetView());
    EXPECT_FALSE(restored.Model().markShown) << "the mark waits for the program again";
    CTextSprite* text = Text(restored);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), m.text);
    // Checked before any frame of part 6, so the load itself has to complete the text.
    EXPECT_TRUE(text->IsTextComplete());
    CEventLog log;
    Part(6).Subject().AddObserver(&log);
    Frame(Part(6));
    EXPECT_EQ(log.Count(kEventCreated), 0);

    controltest::CEXText fromData(controltest::DumpOf(m));
    // Unlike the load above, definition text is read into an existing view, so the type is set
    // first.
    auto& defined = MakeWindow(7);
    CEventLog definedLog;
    Part(7).Subject().AddObserver(&definedLog);
    ASSERT_TRUE(defined.ReadEXTypeInfo(fromData.Tree()));
    EXPECT_TRUE(Text(defined)->IsTextComplete());
    Frame(Part(7));
    EXPECT_EQ(definedLog.Count(kEventCreated), 0);
}

TEST_F(MessageWindow, DefinitionDataWithoutKeysGivesItsOwnDefaults)
{
    controltest::CEXText empty("");
    CGUIMessageWindowModel m;
    // A value other than the default, so the 0 expected below shows that loading resets the mark.
    m.mark.loopCount = 4;
    ASSERT_TRUE(m.LoadEX(empty.Tree()));
    EXPECT_EQ(m.mark.loopCount, 0) << "no mark tree: the mark starts over";
    EXPECT_EQ(m.inactiveMultiply[0], 0);
    EXPECT_EQ(m.textArea, common::CRect(0, 0, 0, 0));
    EXPECT_EQ(m.textPosition, 0);
    EXPECT_EQ(m.font.GetSize(), 0);
    EXPECT_EQ(m.characterSpeed, 0);
    EXPECT_EQ(m.lineSpacing, 0);
    EXPECT_EQ(m.messageNumber, -1);
    EXPECT_TRUE(m.changed);
}

}  // namespace
}  // namespace partsengine
