// An assembled program that includes the library block the build makes drives
// the parts engine through the machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "parts/controls/gui_control_view.h"
#include "parts/core/draw_transform.h"
#include "parts/core/fake_parts_input.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/gui_message_list.h"
#include "parts/core/parts_events.h"
#include "parts/core/projection.h"
#include "parts/library/partsengine_library.h"
#include "parts/sprites/ll_parts.h"
#include "platform/host_fs.h"
#include "qcfasm/assembler.h"
#include "qcfasm/program_writer.h"
#include "support/recording_parts_sprites.h"
#include "support/vm_test_host.h"
#include "vm/engine_callbacks.h"
#include "vm/program_image.h"
#include "vm/script_argument.h"
#include "vm/tessel_vm.h"
#include "vm/vm.h"

namespace partslibtest {
namespace {

// Script programs written in assembly are put behind the build's library block, assembled, loaded
// into a real virtual machine and run to their end, with their PartsEngine calls served by the
// real dispatcher. What a program reads back leaves it through a small Check library, whose
// dispatcher appends to vectors at file level. A test runs one program through RunProgram and then
// compares these vectors, and in several cases the main scene itself, with what is expected. The
// click test also sets g_step before the run, so that C++ code moves the cursor and button between
// the script's frames. The fixture empties this shared state before each test.
constexpr char kProgram[] = R"qasm(
.library Check
    .function void Text(string text)
    .function void Number(int value)
    .function bool Step()
.end
.function void main()
    Push 5
    Push 80
    Push 24
    CallHll PartsEngine, ButtonSetSize, 0
    Push 5
    NewString "OK"
    CallHll PartsEngine, ButtonSetText, 0
    Push 6
    NewString "abcdef"
    CallHll PartsEngine, TextBoxSetText, 0
    Push 6
    Push 4
    CallHll PartsEngine, TextBoxSetMaxLength, 0
    Push 5
    CallHll PartsEngine, ButtonGetText, 0
    CallHll Check, Text, 0
    Push 6
    CallHll PartsEngine, TextBoxGetText, 0
    CallHll Check, Text, 0
    Push 6
    CallHll PartsEngine, TextBoxGetMaxLength, 0
    CallHll Check, Number, 0
    Push 6
    Push 1
    CallHll PartsEngine, GetType, 0
    CallHll Check, Number, 0
    Return
.end
)qasm";

// A hit area under the cursor, frames until the test's input has clicked it,
// then every queued message's number and code (an empty queue answers code -1).
constexpr char kClickProgram[] = R"qasm(
.library Check
    .function void Text(string text)
    .function void Number(int value)
    .function bool Step()
.end
.function void main()
    Push 7
    Push 80
    Push 24
    Push 1
    CallHll PartsEngine, RectHitSetSize, 0
    Pop
    Push 7
    Push 100.0
    Push 100.0
    CallHll PartsEngine, SetPos, 0
    Push 7
    Push 1
    CallHll PartsEngine, SetClickAllowed, 0
    CallHll PartsEngine, BeginInput, 0
frame:
    Push 16
    Push 16
    Push 0
    Push 1.0
    Push 1.0
    CallHll PartsEngine, Update, 0
    CallHll Check, Step, 0
    JumpIfNotZero frame
message:
    CallHll PartsEngine, GetMessageCode, 0
    Push 0
    IntLess
    JumpIfNotZero done
    CallHll PartsEngine, GetMessageNumber, 0
    CallHll Check, Number, 0
    CallHll PartsEngine, GetMessageCode, 0
    CallHll Check, Number, 0
    CallHll PartsEngine, PopMessage, 0
    Jump message
done:
    Return
.end
)qasm";

// Part 1 numbered by the program, then a number of function 1 and two engine
// ids of function 799.
constexpr char kNumbersProgram[] = R"qasm(
.library Check
    .function void Text(string text)
    .function void Number(int value)
    .function bool Step()
.end
.function void main()
    Push 1
    Push 3
    CallHll PartsEngine, SetZ, 0
    CallHll PartsEngine, GetFreeNumber, 0
    CallHll Check, Number, 0
    CallHll PartsEngine, AllocateEngineID, 0
    CallHll Check, Number, 0
    CallHll PartsEngine, AllocateEngineID, 0
    CallHll Check, Number, 0
    Return
.end
)qasm";

// Position, shown flag and a button's enabled flag, then accessors of the model
// (a depth, four anchors, a colour clamped, the origin mode's default, a float
// and the update lock, whose setter the frame serves), read and written by calls
// the machine serves from its words: parts 0 and 9 are none, 7 starts as a check box.
constexpr char kWordFormsProgram[] = R"qasm(
.library Check
    .function void Text(string text)
    .function void Number(int value)
.end
.function void main()
    Push 5
    Push 12.5
    Push -3.0
    CallHll PartsEngine, SetPos, 0
    Push 0
    Push 1.0
    Push 1.0
    CallHll PartsEngine, SetPos, 0
    Push 5
    CallHll PartsEngine, GetShow, 0
    CallHll Check, Number, 0
    Push 5
    Push 0
    CallHll PartsEngine, SetShow, 0
    Push 5
    CallHll PartsEngine, GetShow, 0
    CallHll Check, Number, 0
    Push 0
    CallHll PartsEngine, GetShow, 0
    CallHll Check, Number, 0
    Push 6
    Push 0
    CallHll PartsEngine, ButtonSetEnabled, 0
    Push 6
    CallHll PartsEngine, ButtonGetEnabled, 0
    CallHll Check, Number, 0
    Push 7
    Push 1
    CallHll PartsEngine, CheckBoxSetCheck, 0
    Push 7
    CallHll PartsEngine, ButtonGetEnabled, 0
    CallHll Check, Number, 0
    Push 9
    CallHll PartsEngine, GetShow, 0
    CallHll Check, Number, 0
    Push -2
    CallHll PartsEngine, ButtonGetEnabled, 0
    CallHll Check, Number, 0
    Push 5
    Push -4
    CallHll PartsEngine, SetZ, 0
    Push 5
    CallHll PartsEngine, GetZ, 0
    CallHll Check, Number, 0
    Push 5
    Push 1
    Push 0
    Push 1
    Push 0
    CallHll PartsEngine, SetAnchors, 0
    Push 5
    CallHll PartsEngine, GetAnchorLeft, 0
    CallHll Check, Number, 0
    Push 5
    CallHll PartsEngine, GetAnchorBottom, 0
    CallHll Check, Number, 0
    Push 5
    Push 300
    Push -7
    Push 12
    CallHll PartsEngine, SetAddColor, 0
    Push 5
    CallHll PartsEngine, GetAddColorR, 0
    CallHll Check, Number, 0
    Push 5
    CallHll PartsEngine, GetAddColorG, 0
    CallHll Check, Number, 0
    Push 5
    CallHll PartsEngine, GetAddColorB, 0
    CallHll Check, Number, 0
    Push 0
    CallHll PartsEngine, GetOriginMode, 0
    CallHll Check, Number, 0
    Push 5
    Push -2.5
    CallHll PartsEngine, SetScaleX, 0
    Push 5
    Push 1
    CallHll PartsEngine, SetUpdateLock, 0
    Push 5
    CallHll PartsEngine, GetUpdateLock, 0
    CallHll Check, Number, 0
    Return
.end
)qasm";

// The message window's font read into ten globals, the fourth reference null.
std::string FontProgram()
{
    // The slot that global(i) pushes is the place of variable ri in this list, so the order of the
    // declarations matters. r5 and r9 are float because the font's weight and edge width are read
    // into them; the loops below treat these two slots apart.
    std::string program = R"qasm(
.global int r0
.global int r1
.global int r2
.global int r3
.global int r4
.global float r5
.global int r6
.global int r7
.global int r8
.global float r9
.library Check
    .function void Text(string text)
    .function void Number(int value)
    .function bool Step()
.end
.function void main()
)qasm";
    // A variable is named by two stack values, the number of the global page and the slot in it.
    // The same pair serves as the target of Assign, as the operand of Ref and as a reference
    // argument of MessageWindowGetFont.
    const auto global = [](int i) {
        return "    PushGlobalPageNumber\n    Push " + std::to_string(i) + "\n";
    };
    // Each variable starts at -1, which no value set below equals, so a variable that still holds
    // -1 after the read was not written. The Pop drops the value that Assign leaves, which keeps
    // the stack level.
    for (int i = 0; i < 10; ++i) {
        program +=
            global(i) + (i == 5 || i == 9 ? "    Push -1.0\n" : "    Push -1\n") + "    Assign 1\n    Pop\n";
    }
    // Part 9 comes first, then the ten font values in the order in which the references are passed
    // later. All ten differ, so two references filled in the wrong order would show in the result.
    program += "    Push 9\n    Push 2\n    Push 24\n    Push 10\n    Push 20\n    Push 30\n    Push 1.5\n";
    program += "    Push 40\n    Push 50\n    Push 60\n    Push 2.5\n";
    program += "    CallHll PartsEngine, MessageWindowSetFont, 0\n    Push 9\n";
    for (int i = 0; i < 10; ++i) {
        // The null reference is page -1 with slot 0. It takes two stack values like a real one, so
        // the references after it keep their places.
        program += i == 3 ? std::string("    Push -1\n    Push 0\n") : global(i);
    }
    program += "    CallHll PartsEngine, MessageWindowGetFont, 0\n";
    for (int i = 0; i < 10; ++i) {
        program += global(i) + "    Ref 1\n";
        // Check.Number takes an int, so the two floats are multiplied by ten before the
        // conversion: 1.5 is reported as 15 and 2.5 as 25, where a plain conversion would lose the
        // half.
        if (i == 5 || i == 9) {
            program += "    Push 10.0\n    FloatMultiplies\n    FloatToInt\n";
        }
        program += "    CallHll Check, Number, 0\n";
    }
    program += "    Return\n.end\n";
    return program;
}

// These are globals because the dispatcher is a plain function that is handed no test object.
// Order is kept within each vector but not between them: a text and a number recorded in turn
// can't be put back in sequence.
std::vector<std::string> g_texts;
std::vector<std::int32_t> g_numbers;
// Called by Check.Step after each frame with the frame's index; false ends the frames.
std::function<bool(int)> g_step;
int g_frame = 0;

// The function index is the place of the declaration in the programs' Check block: 0 is Text, 1 is
// Number, 2 is Step. A program may leave out Step at the end, as the word forms program does, but
// can't reorder the others.
ryn3vm::ScriptValue* CheckDispatch(ryn3vm::ScriptValue* result, int function,
                                   std::vector<ryn3vm::ScriptArgument>* arguments)
{
    // Step takes no argument, so it is answered before the arguments are looked at. The first call
    // passes frame 0. Without a g_step the answer is false and the counter stands still, which
    // ends a frame loop after its first frame.
    if (function == 2) {
        *result = ryn3vm::ScriptValue::MakeBool(g_step && g_step(g_frame++));
        return result;
    }
    if (arguments != nullptr && !arguments->empty()) {
        // The else branch takes every index but 0 and 2, so a further function added to Check
        // would have its first argument stored as a number.
        if (function == 0) {
            g_texts.push_back((*arguments)[0].GetString());
        } else {
            g_numbers.push_back((*arguments)[0].GetInt());
        }
    }
    *result = ryn3vm::ScriptValue::MakeTyped(0);
    return result;
}

// The engine, the view factory, the screen size and the machine belong to the process, not to the
// fixture, so SetUp and TearDown have to put them in place and take them away around each test.
class PartsEngineProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The random suffix keeps test processes that run at the same time from writing to one
        // another's code file.
        hostFolder_ = std::filesystem::temp_directory_path() /
                      ("veyra-partsengine-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(hostFolder_);
        // A failure here ends SetUp and skips the test's body, while TearDown still runs. The
        // paths below are built from folder_, the engine's form of the path; hostFolder_ stays the
        // form for the standard library.
        ASSERT_TRUE(platform::ToEnginePath(hostFolder_.string(), folder_));
        host_.baseFolder = folder_ + "\\";
        host_.saveRoot = folder_ + "\\";
        host_.codeName = folder_ + "\\code.qcf";
        // The projection is made for the same 1280 by 720 as the screen size, so the two calls
        // have to be changed together.
        partsengine::SetPartsScreenSize(1280, 720);
        partsengine::CreateDefaultProjection(1280, 720);
        partsengine::InstallControlViews();
        partsengine::SetGUIEngine(std::make_unique<partsengine::CGUIEngine>());
        // Clearing g_step matters as much as emptying the vectors: the click test's function
        // refers to a local variable of that test, which is gone once the test has returned.
        g_texts.clear();
        g_numbers.clear();
        g_step = nullptr;
        g_frame = 0;
    }

    void TearDown() override
    {
        // The machine goes first, while the engine its calls reach and the host given to Init
        // still exist.
        ryn3vm::GetVMHolder().Reset();
        partsengine::SetGUIEngine(nullptr);
        partsengine::SetControlViewFactory(nullptr);
        partsengine::SetPartsScreenSize(0, 0);
        // The overload with an error code doesn't throw, so a folder that can't be removed doesn't
        // fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(hostFolder_, ignored);
    }

    // Assembles the program after the build's library block and runs it to its end.
    void RunProgram(const std::string& program)
    {
        // The block is a product of the build, found through this environment variable. A failed
        // ASSERT here and below leaves only RunProgram; the calling test goes on and then fails on
        // the empty vectors.
        const char* binary = std::getenv("VEYRA_BINARY_DIR");
        ASSERT_NE(binary, nullptr);
        const std::string block = std::string(binary) + "/src/parts/library/generated/partsengine.qasm";
        const std::string source = ".gameversion 100\n.callbacks\n.include \"" + block + "\"\n" + program;
        qcfasm::CAssembler assembler;
        qcfasm::CProgramWriter writer;
        ASSERT_TRUE(assembler.Assemble(source, (hostFolder_ / "main.qasm").string(), writer))
            << ::testing::PrintToString(assembler.GetErrors());
        // The code is written to the path held in host_.codeName, and the machine is given that
        // host in Init, so the file has to be there before Init is called.
        const std::vector<std::uint8_t> code = writer.Build();
        ASSERT_TRUE(filesystem::WriteFileFromMemory(host_.codeName, code.data(),
                                                    static_cast<std::int32_t>(code.size())));
        ASSERT_TRUE(ryn3vm::CreateVM(0));
        ryn3vm::CTesselVM* vm = ryn3vm::GetCurrentMachine();
        // Libraries are matched by name because their index depends on what the program includes
        // and declares. Both dispatchers are plain functions, and a library of another name keeps
        // what it had.
        vm->SetLibraryBinder([](ryn3vm::CProgramImage& program) {
            for (int i = 0; i < program.GetLibraryCount(); ++i) {
                ryn3vm::LibraryDesc* library = program.GetLibrary(i);
                if (library->name == "PartsEngine") {
                    library->dispatcher = &partsengine::PartsEngineDispatch;
                } else if (library->name == "Check") {
                    library->dispatcher = &CheckDispatch;
                }
            }
            return true;
        });
        // The end of main is reported like an error.
        vm->SetErrorPresenter([](usernotice::CVMErrorDialog&, std::vector<std::string>&) { return 0; });
        // As the presenter drops each report, a script that stops early is noticed only by the
        // texts and numbers it did not record.
        ASSERT_TRUE(vm->Init(&host_, &host_));
        vm->Run();
    }

    partstest::CRecordingPartsScope sprites_;
    vmtest::CVMTestHost host_;
    std::filesystem::path hostFolder_;
    std::string folder_;
};

TEST_F(PartsEngineProgram, AProgramIncludingTheBuildsBlockMakesAButtonAndATextBoxAndReadsThemBack)
{
    RunProgram(kProgram);
    // The text box got "abcdef" before its maximum of 4 was set, so "abcd" shows that setting the
    // maximum cuts a text that is already there.
    EXPECT_EQ(g_texts, (std::vector<std::string>{"OK", "abcd"}));
    EXPECT_EQ(g_numbers, (std::vector<std::int32_t>{4, 4})) << "the maximum, then the text box's type";
    // No call in the program creates part 5 explicitly; setting its size was enough to make it as
    // a button.
    ASSERT_NE(partsengine::GetGUIEngine()->MainScene().FindComponent(5), nullptr);
    EXPECT_EQ(partsengine::GetGUIEngine()->MainScene().FindComponent(5)->GetPartsType(1), 0);
}

TEST_F(PartsEngineProgram, CallsServedFromTheMachinesWordsAnswerAndChangeThePartsAsCalledThroughTheFrame)
{
    RunProgram(kWordFormsProgram);
    // The colour was set to (300, -7, 12) and comes back as 255, 0, 12, each channel held to 0 to
    // 255. The anchors were set to 1, 0, 1, 0, of which the first and last are read.
    EXPECT_EQ(g_numbers, (std::vector<std::int32_t>{1, 0, 0, 0, 1, 1, 0, -4, 1, 0, 255, 0, 12, 1, 1}))
        << "shown, hidden, no part, disabled, a new button, a new part, no part; the depth, the left and "
           "bottom anchors, red, green and blue, no part's origin mode, the update lock";
    partsengine::CGUIScene& scene = partsengine::GetGUIEngine()->MainScene();
    ASSERT_NE(scene.FindComponent(5), nullptr);
    // Exact comparison works because 12.5, -3 and -2.5 have exact float values. The program's
    // later SetPos on part 0 must not have touched part 5.
    EXPECT_EQ(scene.FindComponent(5)->Model().posX, 12.5f);
    EXPECT_EQ(scene.FindComponent(5)->Model().posY, -3.0f);
    EXPECT_EQ(scene.FindComponent(5)->Model().scaleX, -2.5f);
    ASSERT_NE(scene.FindComponent(7), nullptr);
    // A read is what changed it: ButtonGetEnabled on part 7 turned the check box into a new
    // button, hence the 1 it answered.
    EXPECT_EQ(scene.FindComponent(7)->GetPartsType(1), 0) << "the check box starts again as a button";
    EXPECT_NE(scene.FindComponent(9), nullptr) << "made on first use";
}

TEST_F(PartsEngineProgram, FunctionOneNumbersFromTheRegistrysRangeAndEngineIdsKeepTheirOwnPool)
{
    RunProgram(kNumbersProgram);
    ASSERT_EQ(g_numbers.size(), 3u);
    // The range is half open and a million numbers wide, far from the small numbers the programs
    // choose themselves.
    EXPECT_GE(g_numbers[0], 1000010000);
    EXPECT_LT(g_numbers[0], 1001010000);
    EXPECT_EQ(g_numbers[1], 1) << "a fresh engine's first id";
    EXPECT_EQ(g_numbers[2], 2);
    partsengine::CGUIScene& scene = partsengine::GetGUIEngine()->MainScene();
    ASSERT_NE(scene.FindComponent(1), nullptr) << "the program's own part 1 stays";
    EXPECT_EQ(scene.FindComponent(1)->Model().z, 3);
    // Handing out the number is what marks it as used, for the program makes no part with it.
    EXPECT_TRUE(scene.Stack().Registry().LayerNumbers().IsUsed(g_numbers[0]));
}

TEST_F(PartsEngineProgram, MessageWindowFontIsWrittenIntoEachReferenceGiven)
{
    RunProgram(FontProgram());
    // Font type and size, the colour, weight x 10, the edge colour, edge width x 10;
    // the null fourth reference leaves green's variable as it was.
    EXPECT_EQ(g_numbers, (std::vector<std::int32_t>{2, 24, 10, -1, 30, 15, 40, 50, 60, 25}));
}

// The player's click on a part the program made reaches the program as a
// message it reads through functions 58 and 61: the real layer input over a
// scripted cursor and button, the real hit area sprite and the scene's queue.
TEST_F(PartsEngineProgram, AClickReachesTheProgramThroughTheMessageFunctions)
{
    partsengine::InstallLLPartsFactory();
    partsengine::testing::CFakePartsInput input;
    // The cursor starts far from the part, which is 80 by 24 and placed at (100, 100), so moving
    // to (110, 110) later counts as entering it.
    input.x = 500;
    input.y = 500;
    // The script calls this after the frame's Update, so a change shows in the next one: the move
    // made at 0 is seen by frame 1, the press made at 2 by frame 3 and the release made at 3 by
    // frame 4. The answer is false at 5, which makes six updates. The capture is by reference, so
    // input has to outlive the run.
    g_step = [&](int frame) {
        switch (frame) {
            case 0:
                input.x = 110;
                input.y = 110;
                break;
            case 2:
                input.keys.insert(1);
                break;
            case 3:
                input.keys.erase(1);
                break;
            default:
                break;
        }
        return frame < 5;
    };
    RunProgram(kClickProgram);
    // The program records two numbers for each message, the part and then the code. The loop below
    // reads i + 1 without a check of its own and relies on this.
    ASSERT_EQ(g_numbers.size() % 2, 0u);
    std::vector<std::int32_t> codes;
    for (std::size_t i = 0; i < g_numbers.size(); i += 2) {
        // The layer's own events come as messages of part 0.
        if (g_numbers[i] == 7) {
            codes.push_back(g_numbers[i + 1]);
        } else {
            EXPECT_EQ(g_numbers[i], 0) << "message " << i / 2;
        }
    }
    // One enter or more will do, but one press and release has to give exactly one click.
    EXPECT_NE(std::find(codes.begin(), codes.end(), partsengine::kEventMouseEnter), codes.end())
        << ::testing::PrintToString(codes);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), partsengine::kEventMouseClick), 1)
        << ::testing::PrintToString(codes);
    EXPECT_TRUE(partsengine::GetGUIEngine()->MainScene().Messages().Queue().empty()) << "all popped";
}

}  // namespace
}  // namespace partslibtest
