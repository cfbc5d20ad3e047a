// Development mode follows the debug information beside the compiled program,
// and definition text reaches its named values only through it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/output_log.h"
#include "base/sjis_literal.h"
#include "data/debug_file_interface.h"
#include "data/ex_reader_impl.h"
#include "game_folder.h"
#include "mainsystem/entry.h"
#include "mainsystem/main_system.h"
#include "platform/host_fs.h"
#include "platform/process_spawn.h"
#include "qcfasm/assembler.h"
#include "qcfasm/debug_info_builder.h"
#include "qcfasm/debug_info_writer.h"

namespace {

using mainsystem::CMainSystem;

// Lets the main system start without running a program: every call reports success at once, and no
// interface is handed out.
class CIdleVM : public common::SuicideRefCounter<IVM> {
public:
    bool Init(IMainSystem*, IInitMainSystem*) override { return true; }
    bool Run() override { return true; }
    bool RunUntilPump() override { return true; }
    void* GetInterface(const common::InterfaceId*) override { return nullptr; }
};

// Runs each test in a new game folder that has the start-up ini and the save folder setting but no
// debug information. A test adds that itself before it calls Init, then asks the started system
// what it offers.
class DevelopmentModeTest : public mainsystemtest::GameFolderTest {
protected:
    void SetUp() override
    {
        GameFolderTest::SetUp();
        // No CodeName is given, so the default code.qcf applies. That is why the tests call their
        // debug file code.DebugA.
        Write("VeyraStart.ini", "GameName = \"Game\" BootName = \"VeyraDevelopmentModeTest\"");
        // The length has to be passed: without it the string would stop at the first zero byte and
        // hold 4 bytes instead of 12.
        Write("InstallInfo\\SaveFolderSetting.ini", std::string("SFSF\0\0\0\0\2\0\0\0", 12));
    }

    // Replaces the parts that would need a real game: the component list is emptied and the
    // machine becomes the idle one.
    static CMainSystem::SParts Parts()
    {
        CMainSystem::SParts parts;
        parts.components.clear();
        parts.window = [](std::uint64_t) { return new mainwindow::CMainWindow(0); };
        parts.machine = [](std::uint64_t) {
            // The machine is passed on through the global holder; the function itself hands back
            // only a success flag.
            ryn3vm::GetVMHolder().Reset(new CIdleVM());
            return true;
        };
        return parts;
    }

    // Builds debug information with one source file and one named constant, Level = 42, the value
    // the Ketri test expects to read back.
    void WriteDebugInfo(const std::string& name)
    {
        qcfasm::DebugInfo info;
        info.files.resize(1);
        info.files[0].name = "main.qasm";
        info.intConstants = {{"Level", 42}};
        const std::vector<std::uint8_t> bytes = qcfasm::BuildDebugInfo(info);
        // Built from the iterator range, so zero bytes in the binary data are kept.
        Write(name, std::string(bytes.begin(), bytes.end()));
    }

    // A missing interface counts as off, just like one that answers false.
    static bool IsDevelopmentMode(CMainSystem& system)
    {
        auto* mode = static_cast<IDebugMode*>(system.GetInterface(IID_IDebugMode));
        return mode != nullptr && mode->IsDebugMode();
    }

    // Loads "V = ::<name>" with the constants the main system gives out.
    static bool LoadKetri(CMainSystem& system, const std::string& name, std::string& log, std::int32_t& value)
    {
        // Null when the system has no debug information; the reader is then given no constants at
        // all.
        auto* constants = static_cast<IDebugFile*>(system.GetInterface(IID_IDebugFile));
        exfile::CEXReader* reader = new exfile::CEXReader();
        // The holder owns the reader, so the log and the value are copied out before it goes at
        // the end of the function.
        common::CInterfacePtr<IEXReader> holder(reader);
        const std::string text = "V = ::" + name;
        const bool loaded =
            reader->LoadText(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), constants);
        log = reader->GetAnalyser().GetLog();
        // Read even after a failed load, so callers should trust the value only when the result is
        // true.
        value = reader->GetInt("V", -1);
        return loaded;
    }
};

TEST_F(DevelopmentModeTest, FollowsTheDebugInformationBesideTheProgram)
{
    struct Case {
        const char* file;
        bool development;
    };
    const Case cases[] = {
        {nullptr, false}, {"code.DebugA", true}, {"CODE.debuga", true}, {"other.DebugA", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file != nullptr ? c.file : "none");
        if (c.file != nullptr) {
            WriteDebugInfo(c.file);
        }
        {
            // The inner scope destroys the system before its debug file is deleted and the next
            // case starts.
            CMainSystem system(Parts());
            ASSERT_TRUE(system.Init(0, ""));
            EXPECT_EQ(IsDevelopmentMode(system), c.development);
            EXPECT_EQ(system.GetInterface(IID_IDebugFile) != nullptr, c.development);
            EXPECT_NE(system.GetInterface(IID_IDebugFunctionTable), nullptr) << "the machine always asks";
            system.Terminate();
        }
        // All cases share one folder. A code.DebugA left behind would switch development mode on
        // for other.DebugA too.
        if (c.file != nullptr) {
            std::filesystem::remove(HostPath(c.file));
        }
    }
    EXPECT_TRUE(notices_.empty());
}

TEST_F(DevelopmentModeTest, LogChannelsAreOfferedInDevelopmentModeWhileTheLogToolIsThere)
{
    struct Case {
        bool debugInformation;
        bool tool;
        bool offered;
    };
    // Either condition alone is not enough: the tool without debug information and debug
    // information without the tool both leave the log out.
    for (const Case& c : {Case{false, true, false}, Case{true, false, false}, Case{true, true, true}}) {
        SCOPED_TRACE(testing::Message() << c.debugInformation << c.tool);
        // Clears what the previous case left. Both calls do nothing when the path is missing, so
        // the first pass needs no special case.
        std::filesystem::remove_all(HostPath("DP"));
        std::filesystem::remove(HostPath("code.DebugA"));
        if (c.debugInformation) {
            WriteDebugInfo("code.DebugA");
        }
        if (c.tool) {
            // An empty file will do, as only its presence matters here.
            Write("DP\\DPLogViewer", "");
        }
        CMainSystem system(Parts());
        ASSERT_TRUE(system.Init(0, ""));
        auto* log = static_cast<IOutputLog*>(system.GetInterface(IID_IOutputLog));
        EXPECT_EQ(log != nullptr, c.offered);
        if (log != nullptr) {
            EXPECT_EQ(log->Create("game"), 1) << "a fresh log holds only Ketri";
        }
        system.Terminate();
        EXPECT_EQ(system.GetInterface(IID_IOutputLog), nullptr) << "gone with the run";
    }
}

TEST_F(DevelopmentModeTest, DebugInformationThatDoesNotLoadEndsStartUpSilently)
{
    // With CodeName = folder.qcf the name looked for is folder.DebugA. A directory has that name
    // here, and start-up goes on as if there were no debug information.
    std::filesystem::create_directories(HostPath("folder.DebugA"));
    Write("VeyraStart.ini",
          "GameName = \"Game\" BootName = \"VeyraDevelopmentModeTest\" CodeName = \"folder.qcf\"");
    {
        CMainSystem system(Parts());
        ASSERT_TRUE(system.Init(0, "")) << "a folder of that name is no debug information";
        EXPECT_FALSE(IsDevelopmentMode(system));
        system.Terminate();
    }
    // Drops CodeName again, so that code.DebugA is the file looked for.
    Write("VeyraStart.ini", "GameName = \"Game\" BootName = \"VeyraDevelopmentModeTest\"");
    // The name matches but the content breaks off after five bytes, so this file is found and then
    // fails to load.
    Write("code.DebugA", "TDBG\x02");
    // RunEntry is given no folder, so the game folder is made the current one. That setting
    // belongs to the whole process and is put back afterwards.
    std::string current;
    ASSERT_TRUE(filesystem::GetCurrentFolder(current));
    ASSERT_TRUE(filesystem::SetCurrentFolder(engine_));
    // EXPECT rather than ASSERT, so that a mismatch still reaches the line that restores the
    // folder.
    EXPECT_EQ(mainsystem::RunEntry(""), mainsystem::kStartupFailedExitCode);
    filesystem::SetCurrentFolder(current);
    EXPECT_TRUE(notices_.empty());
}

TEST_F(DevelopmentModeTest, KetriConstantsComeOnlyFromLoadedDebugInformation)
{
    std::string log;
    std::int32_t value = 0;
    {
        // Without debug information the step does nothing: no message of its own.
        CMainSystem system(Parts());
        ASSERT_TRUE(system.Init(0, ""));
        // The result is left unchecked on purpose; only the missing message matters here.
        LoadKetri(system, "Level", log, value);
        EXPECT_EQ(log.find("Ketri定数が存在しませんでした。"_sj), std::string::npos) << log;
        system.Terminate();
    }
    // Written before the second system's Init, and after the first system has ended with its
    // scope.
    WriteDebugInfo("code.DebugA");
    CMainSystem system(Parts());
    ASSERT_TRUE(system.Init(0, ""));
    ASSERT_TRUE(LoadKetri(system, "Level", log, value)) << log;
    EXPECT_EQ(value, 42);
    // Once constants are loaded, an unknown name is an error: the load fails and the log names the
    // constant.
    EXPECT_FALSE(LoadKetri(system, "Missing", log, value));
    EXPECT_NE(log.find("【Missing】Ketri定数が存在しませんでした。"_sj), std::string::npos) << log;
    system.Terminate();
}

}  // namespace

namespace {

// The built engine on the sample game, assembled here with and without its debug
// information: both greet and end with 0; only the first runs in development
// mode, which makes the snapshot folder in the save folder.
TEST(DevelopmentModeRunTest, SampleStartsInDevelopmentModeOnlyWithItsDebugInformation)
{
    const char* source = std::getenv("VEYRA_SOURCE_DIR");
    // Must come before the path is built, since a std::string cannot be made from a null pointer.
    ASSERT_NE(source, nullptr);
    std::ifstream in(std::string(source) + "/samples/hello/hello.qasm", std::ios::binary);
    // The extra parentheses around the first iterator keep the line from being parsed as a
    // function declaration.
    const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    qcfasm::CAssembler assembler;
    qcfasm::CProgramWriter writer;
    ASSERT_TRUE(assembler.Assemble(program, "hello.qasm", writer));
    const std::vector<std::uint8_t> code = writer.Build();
    // Uses the assembler and writer that have just produced the code, so it has to follow
    // Assemble.
    const std::vector<std::uint8_t> debug =
        qcfasm::BuildDebugInfo(qcfasm::MakeDebugInfo(assembler, writer, "hello.qasm", program));

    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("veyra-devrun-" + std::to_string(std::random_device{}()));
    const std::string binary = std::string(VEYRA_TEST_BINARY_DIR) + "/bin/VeyraRun";
    // The two runs differ only in code.DebugA, so a different outcome can come only from that
    // file.
    for (const bool withDebug : {false, true}) {
        SCOPED_TRACE(withDebug);
        const std::filesystem::path game = home / (withDebug ? "debug" : "plain");
        std::filesystem::create_directories(game);
        std::filesystem::copy_file(std::string(source) + "/samples/hello/VeyraStart.ini",
                                   game / "VeyraStart.ini");
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the engine starts.
        std::ofstream(game / "code.qcf", std::ios::binary)
            .write(reinterpret_cast<const char*>(code.data()), static_cast<std::streamsize>(code.size()));
        if (withDebug) {
            std::ofstream(game / "code.DebugA", std::ios::binary)
                .write(reinterpret_cast<const char*>(debug.data()),
                       static_cast<std::streamsize>(debug.size()));
        }
        const std::filesystem::path documents = game / "documents";
        // Each run gets its own documents folder, which keeps the snapshot search below from
        // seeing the other run's folders.
        setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
        setenv("XDG_DATA_HOME", (game / "data").c_str(), 1);
        std::filesystem::create_directories(game / "runtime");
        setenv("XDG_RUNTIME_DIR", (game / "runtime").c_str(), 1);
        std::string enginePath;
        std::string oldCurrent;
        ASSERT_TRUE(platform::ToEnginePath(game.string(), enginePath));
        ASSERT_TRUE(filesystem::GetCurrentFolder(oldCurrent));
        ASSERT_TRUE(filesystem::SetCurrentFolder(enginePath));
        std::string output;
        int exitCode = -1;
        // The timeout command ends a hanging engine after 60 seconds with exit code 124, which
        // then fails the exit code check.
        const bool ran = platform::RunProgramCaptured({"timeout", "60", binary, "-C=1"}, output, exitCode);
        // Restored before the result is asserted, because a failing ASSERT leaves the function.
        filesystem::SetCurrentFolder(oldCurrent);
        ASSERT_TRUE(ran);
        EXPECT_NE(output.find("Hello from VeyraRun."), std::string::npos) << output;
        EXPECT_EQ(exitCode, 0) << output;
        bool snapshots = false;
        // The test does not create this folder itself. The iterator throws if it is missing, so
        // the engine must have made it in both runs.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(documents)) {
            snapshots = snapshots || (entry.is_directory() && entry.path().filename() == "Snapshot");
        }
        EXPECT_EQ(snapshots, withDebug);
    }
    // With an error code the removal does not throw, so a failed clean-up does not fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

}  // namespace
