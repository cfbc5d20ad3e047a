#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/sjis_literal.h"
#include "game_folder.h"
#include "mainsystem/entry.h"
#include "mainsystem/main_system.h"
#include "mainsystem/main_window.h"
#include "mainsystem/open_web.h"
#include "mainsystem/system_service_library.h"
#include "mainsystem/window_interfaces.h"
#include "platform/control_dialog.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "platform/window_messages.h"
#include "qcfasm/assembler.h"
#include "qcfasm/debug_info_builder.h"
#include "qcfasm/program_writer.h"
#include "vm/hll_binder.h"
#include "vm/library_table.h"
#include "vmlib/savedata/save_data.h"
#include "vmlib/state/system_library.h"

namespace {

using mainsystem::CMainSystem;

// The "system" library as far as these programs use it, numbered by place.
constexpr char kSystemLibrary[] = R"qasm(
.gameversion 100
.callbacks
.library system
    .function bool ResumeSave(string key, string fileName, ref int result)
    .function void ResumeLoad(string key, string fileName)
    .function void PumpMessages()
    .function void Exit(int code)
    .function void Reset()
    .function bool IsDebugMode()
    .function bool WriteResumeComments()
    .function bool ReadResumeComments()
    .function bool GlobalSave()
    .function bool GlobalLoad()
    .function bool ExistsResumeFile(string name)
    .function bool DeleteResumeFile(string name)
    .function bool CopyResumeFile(string destination, string source)
    .function void Sleep(int milliseconds)
    .function string Output(string text)
    .function string OutputLine(string text)
    .function string Error(string text)
    .function int ErrorOkCancel(string text)
    .function string ErrorIgnorable(string text)
    .function void OpenWeb(string address)
    .function string GetSaveFolder()
    .function string GetGameName()
.end
.library Ryn3VM
    .function bool GetFunctionNames(array<string> names)
    .function bool StartProfiling()
    .function bool StopProfiling()
.end
)qasm";

// Ends the program the way a game does: exit, then pump until the pump says quit.
constexpr char kExit[] = R"qasm(
    Push 0
    CallHll system, Exit, 0
pump:
    CallHll system, PumpMessages, 0
    Jump pump
)qasm";

// The whole engine on a game folder holding an assembled program: the real
// components, the headless window and the bytecode machine.
class MachineRunTest : public mainsystemtest::GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        Write("VeyraStart.ini",
              "GameName = \"Game\" CodeName = \"code.qcf\" BootName = \"VeyraMachineRunTest\" "
              "SaveFolder = \"SaveData\"");
        Write("InstallInfo\\SaveFolderSetting.ini", std::string("SFSF\0\0\0\0\2\0\0\0", 12));
        // The program file is named relative to the folder the game is started in.
        ASSERT_TRUE(filesystem::GetCurrentFolder(oldCurrent_));
        ASSERT_TRUE(filesystem::SetCurrentFolder(engine_));
    }

    void TearDown() override
    {
        if (!oldCurrent_.empty()) {
            filesystem::SetCurrentFolder(oldCurrent_);
        }
        savedata::g_SaveFolderPath.clear();
        HoldKeys({});
        GameFolderTest::TearDown();
    }

    // With `development`, the program's debug information beside it puts the engine in development mode.
    // `declarations` (globals, more libraries) come before main.
    void Assemble(const std::string& main, bool development = false, const std::string& declarations = "")
    {
        qcfasm::CAssembler assembler;
        qcfasm::CProgramWriter writer;
        const std::string source =
            std::string(kSystemLibrary) + declarations + ".function void main()\n" + main + ".end\n";
        const bool assembled = assembler.Assemble(source, "t.qasm", writer);
        for (const std::string& error : assembler.GetErrors()) {
            ADD_FAILURE() << error;
        }
        ASSERT_TRUE(assembled);
        const std::vector<std::uint8_t> bytes = writer.Build();
        Write("code.qcf", std::string(bytes.begin(), bytes.end()));
        std::filesystem::remove(HostPath("code.DebugA"));
        if (development) {
            const std::vector<std::uint8_t> debug =
                qcfasm::BuildDebugInfo(qcfasm::MakeDebugInfo(assembler, writer, "t.qasm", source));
            Write("code.DebugA", std::string(debug.begin(), debug.end()));
        }
    }

    static void HoldKeys(const std::vector<int>& keys)
    {
        std::uint8_t state[256] = {};
        for (const int key : keys) {
            state[key] = 0x80;
        }
        platform::SetKeyboardState(state);
    }

    bool Noticed(const std::string& text) const
    {
        for (const std::string& notice : notices_) {
            if (notice.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    std::string oldCurrent_;
};

TEST_F(MachineRunTest, ProgramGreetsThroughTheSystemLibraryAndExits)
{
    Assemble("    NewString \"Hello from the program.\"\n    CallHll system, Error, 0\n    Pop\n" +
             std::string(kExit));
    {
        CMainSystem system;
        ASSERT_TRUE(system.Init(0, "")) << testing::PrintToString(notices_);
        EXPECT_NE(ryn3vm::GetSystemLibraryHost(), nullptr);
        EXPECT_EQ(system.Run(), 0);
        EXPECT_EQ(ryn3vm::GetSystemLibraryHost(), nullptr) << "the host outlived its machine";
    }
    EXPECT_EQ(notices_, std::vector<std::string>{"Hello from the program."});
    EXPECT_EQ(hllbinder::CHLLBinder("system").GetDispatcher(), nullptr);
}

TEST_F(MachineRunTest, ProgramSeesTheSaveFolderAndGameNameOfStartUp)
{
    Assemble(R"qasm(
    CallHll system, GetSaveFolder, 0
    CallHll system, Error, 0
    Pop
    CallHll system, GetGameName, 0
    CallHll system, Error, 0
    Pop
)qasm" + std::string(kExit));
    CMainSystem system;
    ASSERT_TRUE(system.Init(0, "")) << testing::PrintToString(notices_);
    const std::string saveFolder = std::string(system.GetPaths().GetSaveRoot()) + "SaveData";
    EXPECT_EQ(savedata::g_SaveFolderPath, saveFolder + "\\");
    EXPECT_EQ(system.Run(), 0);
    EXPECT_EQ(notices_, (std::vector<std::string>{saveFolder, "Game"}));
}

// Without a display nobody can close the window: a program with nothing left to
// run must end the run instead of leaving it pumping for ever.
TEST_F(MachineRunTest, ProgramOpensAWebPageThroughTheWindowsOpener)
{
    Assemble("    NewString \"https://example.invalid/news\"\n    CallHll system, OpenWeb, 0\n" +
             std::string(kExit));
    CMainSystem system;
    ASSERT_TRUE(system.Init(0, "")) << testing::PrintToString(notices_);
    auto* web =
        dynamic_cast<mainwindow::COpenWeb*>(static_cast<IOpenWeb*>(system.GetInterface(IID_IOpenWeb)));
    ASSERT_NE(web, nullptr);
    std::vector<std::string> asked, opened;
    web->SetConfirm([&](const std::string&, const std::string& address, const std::string&) {
        asked.push_back(address);
        return true;
    });
    web->SetOpener([&](const std::string& target) {
        opened.push_back(target);
        return true;
    });
    EXPECT_EQ(system.Run(), 0);
    EXPECT_EQ(asked, std::vector<std::string>{"https://example.invalid/news"});
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.invalid/news"});
}

// A game asks SystemService for the system's name and shows it. The name is the
// Windows version, the service pack and the architecture, each ending in "：";
// Linux is no Windows version and has no service pack, so the first two are
// "不明" and nothing, and the architecture is the processor's.
TEST_F(MachineRunTest, ProgramReadsTheSystemsNameAsAnUnknownWindows)
{
#if defined(__x86_64__)
    const std::string architecture = "64："_sj;
#elif defined(__i386__)
    const std::string architecture = "32："_sj;
#elif defined(__arm__)
    const std::string architecture = "ARM："_sj;
#else
    const std::string architecture = "etc："_sj;
#endif
    Assemble("    CallHll SystemService, GetOSName, 0\n    CallHll system, Error, 0\n    Pop\n" +
                 std::string(kExit),
             false, systemservice::SystemServiceLibrary().AssemblerBlock());
    CMainSystem system;
    ASSERT_TRUE(system.Init(0, "")) << testing::PrintToString(notices_);
    EXPECT_EQ(system.Run(), 0);
    EXPECT_EQ(notices_, std::vector<std::string>{std::string("不明：："_sj) + architecture});
}

// Shows "<what>: yes" or "<what>: no" for the bool the last call left on the stack.
std::string ShowBool(const std::string& what)
{
    static int labels = 0;
    const std::string no = "no" + std::to_string(labels), shown = "shown" + std::to_string(labels++);
    return "    JumpIfZero " + no + "\n    NewString \"" + what + ": yes\"\n    Jump " + shown + "\n" + no +
           ":\n    NewString \"" + what + ": no\"\n" + shown + ":\n    CallHll system, Error, 0\n    Pop\n";
}

// In development mode a pump of the window's messages with both profiler keys held starts a measurement
// of the keys; a player who lets go ends it, never one the program started.
TEST_F(MachineRunTest, ProfilerKeysHeldAtAPumpMeasureTheProgramInDevelopmentMode)
{
    const std::string measuring =
        "    CallHll system, PumpMessages, 0\n    CallHll Ryn3VM, StopProfiling, 0\n" + ShowBool("measuring");
    const struct {
        const char* what;
        bool development;
        std::vector<int> keys;
        const char* notice;
    } cases[] = {
        {"both keys", true, {platform::VK_OEM_1, platform::VK_OEM_PLUS}, "measuring: yes"},
        {"one key", true, {platform::VK_OEM_1}, "measuring: no"},
        {"the other key", true, {platform::VK_OEM_PLUS}, "measuring: no"},
        {"no key", true, {}, "measuring: no"},
        {"a player's installation", false, {platform::VK_OEM_1, platform::VK_OEM_PLUS}, "measuring: no"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        notices_.clear();
        Assemble(measuring + kExit, c.development);
        HoldKeys(c.keys);
        CMainSystem system;
        ASSERT_TRUE(system.Init(0, "")) << testing::PrintToString(notices_);
        EXPECT_EQ(system.Run(), 0);
        EXPECT_EQ(notices_, std::vector<std::string>{c.notice});
    }

    // The player lets go while the program shows a box; the next pump ends the keys' measurement. One the
    // program starts itself goes on while the keys are up.
    Assemble(R"qasm(
    CallHll system, PumpMessages, 0
    NewString "let go"
    CallHll system, Error, 0
    Pop
    CallHll system, PumpMessages, 0
    CallHll Ryn3VM, StopProfiling, 0
)qasm" + ShowBool("measuring after letting go") +
                 "    CallHll Ryn3VM, StartProfiling, 0\n    Pop\n    CallHll system, PumpMessages, 0\n"
                 "    CallHll Ryn3VM, StopProfiling, 0\n" +
                 ShowBool("the program's own measuring") + kExit,
             true);
    notices_.clear();
    HoldKeys({platform::VK_OEM_1, platform::VK_OEM_PLUS});
    platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
        notices_.push_back(request.text);
        if (request.text == "let go") {
            HoldKeys({});
        }
        return platform::kMessageBoxOk;
    });
    CMainSystem system;
    ASSERT_TRUE(system.Init(0, "")) << testing::PrintToString(notices_);
    EXPECT_EQ(system.Run(), 0);
    EXPECT_EQ(notices_, (std::vector<std::string>{"let go", "measuring after letting go: no",
                                                  "the program's own measuring: yes"}));
}

// Files dropped on the window in development mode are system events, their names texts that SystemService
// function 54 writes into the string variable the program hands it, whether the program declares the
// parameter `ref string` or plain `string` (the variable's own page either way).
TEST_F(MachineRunTest, DroppedFileNamesGoIntoTheStringVariableHandedPlainOrByReference)
{
    const std::string library = systemservice::SystemServiceLibrary().AssemblerBlock();
    ASSERT_NE(library.find("PopSystemMessageText(ref string"), std::string::npos);
    // s (0) is the variable, code (1) takes the drop's code and count.
    const std::string variable = "    PushGlobalPageNumber\n    Push 0\n    Ref 1\n";
    const std::string popCode =
        "    PushGlobalPageNumber\n    Push 1\n    CallHll SystemService, PopSystemMessageCode, 0\n    Pop\n";
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "string" : "ref string");
        std::string declared = library;
        if (plain) {
            for (size_t at = declared.find("ref string"); at != std::string::npos;
                 at = declared.find("ref string", at)) {
                declared.erase(at, 4);
            }
        }
        const std::string pass = variable + (plain ? "    Duplicate 1\n    PageInc\n" : "");
        Assemble(
            "    PushGlobalPageNumber\n    Push 0\n    NewString \"unset\"\n    Assign 1\n    Pop\n"
            "    NewString \"drop\"\n    CallHll system, Error, 0\n    Pop\n" +
                popCode + popCode + pass + "    CallHll SystemService, PopSystemMessageText, 0\n" +
                ShowBool("popped") + variable + "    Duplicate 1\n    PageInc\n" +
                "    CallHll system, Error, 0\n    Pop\n" + pass +
                "    CallHll SystemService, PopSystemMessageText, 0\n" + ShowBool("popped again") + kExit,
            true, ".global string s\n.global int code\n" + declared);
        notices_.clear();
        CMainSystem system;
        ASSERT_TRUE(system.Init(0, "")) << testing::PrintToString(notices_);
        auto* window = dynamic_cast<mainwindow::CMainWindow*>(
            static_cast<IMainWindow*>(system.GetInterface(IID_IMainWindow)));
        ASSERT_NE(window, nullptr);
        platform::SetMessageBoxResponder([&](const platform::MessageBoxRequest& request) {
            notices_.push_back(request.text);
            if (request.text == "drop") {
                platform::Message drop;
                drop.message = platform::WM_DROPFILES;
                drop.files = {"C:\\Game\\a.txt"};
                window->WindowProc(drop);
            }
            return platform::kMessageBoxOk;
        });
        EXPECT_EQ(system.Run(), 0);
        EXPECT_EQ(notices_,
                  (std::vector<std::string>{"drop", "popped: yes", "C:\\Game\\a.txt", "popped again: no"}));
    }
}

TEST_F(MachineRunTest, HeadlessRunEndsOnceTheProgramHasNothingLeftToRun)
{
    // A game never returns from main: the machine reports it like any other stop.
    const struct {
        const char* name;
        const char* main;
        const char* notice;
    } cases[] = {
        {"main returns", "    Return\n", "main関数の処理が終わりました"_sj},
        {"stack underflow", "    Pop\n    Return\n", "値スタックの語が足りません"_sj},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notices_.clear();
        Assemble(c.main);
        CMainSystem system;
        ASSERT_TRUE(system.Init(0, "")) << testing::PrintToString(notices_);
        EXPECT_EQ(system.Run(), mainsystem::kProgramErrorExitCode);
        EXPECT_TRUE(Noticed(c.notice)) << testing::PrintToString(notices_);
    }
}

// The machine's error dialog as the player works it: ticking "skip this error
// from now on" and going on keeps the same error at the same place from being
// shown again; the same text elsewhere is shown, and so is any error after
// "停止" was chosen with the tick.
TEST_F(MachineRunTest, AnErrorTickedOnceIsNotShownAgainAtTheSamePlace)
{
    const std::string check = R"qasm(
.function void Check()
    NewString "same"
    CallHll system, ErrorIgnorable, 0
    Pop
    Return
.end
)qasm";
    struct SShown {
        std::string message;
        std::vector<std::string> callStack;
    };
    const struct {
        const char* name;
        int button;
        std::vector<std::string> messages;
    } cases[] = {
        {"continued", 1, {"same", "same"}},
        {"stopped", 2, {"same"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        notices_.clear();
        std::vector<SShown> shown;
        platform::SetControlDialogResponder([&](platform::ControlDialog& dialog) {
            const platform::DialogControl* text = dialog.Find(1002);
            const platform::DialogControl* list = dialog.Find(1001);
            ASSERT_NE(text, nullptr);
            ASSERT_NE(list, nullptr);
            shown.push_back({text->text, list->lines});
            dialog.SetChecked(1004, true);
            dialog.Press(c.button);
        });
        Assemble(R"qasm(
    CallFunc Check
    CallFunc Check
    CallFunc Check
    NewString "same"
    CallHll system, ErrorIgnorable, 0
    Pop
    NewString "done"
    CallHll system, Error, 0
    Pop
)qasm" + std::string(kExit),
                 true, check);
        CMainSystem system;
        ASSERT_TRUE(system.Init(0, "")) << testing::PrintToString(notices_);
        system.Run();
        platform::SetControlDialogResponder({});
        std::vector<std::string> messages;
        for (const SShown& dialog : shown) {
            messages.push_back(dialog.message);
        }
        EXPECT_EQ(messages, c.messages);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[0].callStack, (std::vector<std::string>{"Check", "main"}));
        if (shown.size() > 1) {
            EXPECT_EQ(shown[1].callStack, std::vector<std::string>{"main"});
        }
        EXPECT_EQ(Noticed("done"), c.button == 1) << testing::PrintToString(notices_);
    }
}

}  // namespace
