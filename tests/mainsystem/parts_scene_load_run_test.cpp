// The built engine program runs an assembled game that saves its parts into an
// array and loads them back into both scenes, then ends itself: the scene swaps
// reach the graph engine, and the run must still end with 0 and leave nothing
// behind for the leak check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/file.h"
#include "platform/host_fs.h"
#include "platform/process_spawn.h"
#include "qcfasm/assembler.h"
#include "qcfasm/program_writer.h"

namespace {

// Parts 5 and 6, 6 under 5, saved into the global array, then loaded into the
// main scene (803) and the second scene (804); only when all three answer true
// does it say so before it ends. An array handed over by value is the call's to let go: the program
// adds the reference it takes, as compiled code does.
constexpr char kSaveAndLoadProgram[] = R"qasm(
.global array<int> data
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
.end
.function void main()
    Push 5
    Push 80
    Push 24
    CallHll PartsEngine, ButtonSetSize, 0
    Push 6
    Push 12.5
    Push 30.0
    CallHll PartsEngine, SetPos, 0
    Push 5
    Push 6
    CallHll PartsEngine, AddChild, 0
    Push 16
    Push 16
    Push 0
    Push 1.0
    Push 1.0
    CallHll PartsEngine, Update, 0
    PushGlobalPageNumber
    Push 0
    Push 1
    ArrayAlloc 1
    Pop
    PushGlobalPageNumber
    Push 0
    Ref 1
    PushGlobalPageNumber
    Push 0
    Ref 1
    PageInc
    Push 1
    CallHll PartsEngine, SaveParts, 0
    JumpIfZero failed
    PushGlobalPageNumber
    Push 0
    Ref 1
    PushGlobalPageNumber
    Push 0
    Ref 1
    PageInc
    CallHll PartsEngine, LoadParts, 0
    JumpIfZero failed
    PushGlobalPageNumber
    Push 0
    Ref 1
    PushGlobalPageNumber
    Push 0
    Ref 1
    PageInc
    CallHll PartsEngine, LoadPartsSecondScene, 0
    JumpIfZero failed
    NewString "Parts saved and loaded."
    CallHll system, Error, 0
    Pop
failed:
    Push 0
    CallHll system, Exit, 0
pump:
    CallHll system, PumpMessages, 0
    Jump pump
.end
)qasm";

TEST(PartsSceneLoadWholeProgram, SavesLoadsBothScenesAndEndsCleanly)
{
    const char* source = std::getenv("VEYRA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string block =
        std::string(VEYRA_TEST_BINARY_DIR) + "/src/parts/library/generated/partsengine.qasm";
    const std::string program =
        ".gameversion 100\n.callbacks\n.include \"" + block + "\"\n" + kSaveAndLoadProgram;
    qcfasm::CAssembler assembler;
    qcfasm::CProgramWriter writer;
    ASSERT_TRUE(assembler.Assemble(program, "main.qasm", writer))
        << ::testing::PrintToString(assembler.GetErrors());
    const std::vector<std::uint8_t> code = writer.Build();

    const std::filesystem::path game = std::filesystem::temp_directory_path() /
                                       ("veyra-partsload-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(game / "runtime");
    std::filesystem::copy_file(std::string(source) + "/samples/hello/VeyraStart.ini",
                               game / "VeyraStart.ini");
    std::ofstream(game / "code.qcf", std::ios::binary)
        .write(reinterpret_cast<const char*>(code.data()), static_cast<std::streamsize>(code.size()));
    setenv("XDG_DOCUMENTS_DIR", (game / "documents").c_str(), 1);
    setenv("XDG_DATA_HOME", (game / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (game / "runtime").c_str(), 1);

    std::string enginePath;
    std::string oldCurrent;
    ASSERT_TRUE(platform::ToEnginePath(game.string(), enginePath));
    ASSERT_TRUE(filesystem::GetCurrentFolder(oldCurrent));
    ASSERT_TRUE(filesystem::SetCurrentFolder(enginePath));
    // The sanitizers report on the error stream: it is read with the output.
    const std::string binary = std::string(VEYRA_TEST_BINARY_DIR) + "/bin/VeyraRun";
    std::string output;
    int exitCode = -1;
    const bool ran = platform::RunProgramCaptured({"sh", "-c", "exec timeout 60 \"$0\" -C=1 2>&1", binary},
                                                  output, exitCode, 1 << 20);
    filesystem::SetCurrentFolder(oldCurrent);
    std::error_code ignored;
    std::filesystem::remove_all(game, ignored);
    ASSERT_TRUE(ran);
    EXPECT_NE(output.find("Parts saved and loaded."), std::string::npos) << output;
    EXPECT_EQ(exitCode, 0) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
}

}  // namespace
