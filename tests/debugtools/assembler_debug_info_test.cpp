// The assembler's debug information read back by the engine's reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/file.h"
#include "debugtools/debug_file.h"
#include "platform/host_fs.h"
#include "platform/process_spawn.h"
#include "qcfasm/assembler.h"
#include "qcfasm/debug_info_builder.h"

namespace {

// The trailing numbers count from 1, as an editor shows lines, while the assembler's address table
// and the debug file count from 0. So "Push 1", marked 9, is index 8 in the test below.
constexpr char kSource[] =
    ".const int Level = 7\n"                   // 1
    ".const float Rate = 0.5\n"                // 2
    ".const string Title = \"ketri\"\n"        // 3
    ".const bool Loud = true\n"                // 4
    ".global int gCount\n"                     // 5
    ".struct S\n"                              // 6
    ".end\n"                                   // 7
    ".function void main()\n"                  // 8
    "    Push 1\n"                             // 9
    "\n"                                       // 10
    "    Pop\n"                                // 11
    "    Return\n"                             // 12
    ".end\n"                                   // 13
    ".function int S@Get(int a, ref int b)\n"  // 14
    "    Push 2\n"                             // 15
    "    Return\n"                             // 16
    ".end\n";                                  // 17

// Takes one program from source text to debug image and back without touching the disk, then
// compares what the reader reports with the assembler's own tables. The assembler and writer stay
// in scope because the later checks use them as the reference.
TEST(AssemblerDebugInfoTest, MapsLinesAndNamesWhatTheProgramHolds)
{
    qcfasm::CAssembler assembler;
    qcfasm::CProgramWriter writer;
    ASSERT_TRUE(assembler.Assemble(kSource, "t.qasm", writer));
    // MakeDebugInfo draws on both the assembler and the writer, so it has to follow a successful
    // Assemble. The name and text passed here are what the reader returns as file 0.
    const auto bytes = qcfasm::BuildDebugInfo(qcfasm::MakeDebugInfo(assembler, writer, "t.qasm", kSource));
    debugfile::CDebugFile file;
    ASSERT_TRUE(file.LoadImage(bytes.data(), bytes.size()));

    ASSERT_EQ(file.GetFileCount(), 1u);
    EXPECT_STREQ(file.GetFileName(0), "t.qasm");
    EXPECT_STREQ(reinterpret_cast<const char*>(file.GetFileText(0)->GetData()), kSource);
    // Every line with an instruction maps its own first position back to itself.
    const std::vector<std::int32_t>& lines = assembler.GetLineAddresses();
    // Counts the round trips, so that a table filled with -1 cannot let the loop pass without
    // checking anything.
    int mapped = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::uint32_t position = 0;
        // An entry of -1 marks a line without code. Index 15 is the last "Return": no later line
        // gives it an end, so its position is not expected to map back.
        if (lines[i] == -1 || i == 15) {
            continue;
        }
        ASSERT_TRUE(file.GetLineAddress(0, static_cast<std::int32_t>(i), position)) << i;
        EXPECT_EQ(position, static_cast<std::uint32_t>(lines[i]));
        std::int32_t found = -1;
        std::int32_t line = -1;
        // The lookup runs the other way here, from position to file and line. For "Pop", index 10,
        // the address taken from the table must lead back to 10 and not to the empty index 9.
        ASSERT_TRUE(file.FindPosition(found, line, position)) << i;
        EXPECT_EQ(line, static_cast<std::int32_t>(i));
        ++mapped;
    }
    // Indexes 8, 10, 11 and 14 make up the four; index 15 was skipped above.
    EXPECT_EQ(mapped, 4) << "lines 9, 11, 12 and 15; the last, 16, only bounds 15";
    EXPECT_EQ(lines[9], -1) << "the empty line 10 has no code";

    ASSERT_EQ(file.GetFunctionCount(), writer.functions.size());
    EXPECT_STREQ(file.GetFunction(0)->GetSignature(), "void main()");
    EXPECT_STREQ(file.FindFunction("S@Get")->GetSignature(), "int S@Get(int a, ref int b)");
    // The body of S is empty in the source, so its one method can only come from the function
    // named "S@Get": the part before the "@" ties it to the struct.
    ASSERT_EQ(file.GetStructCount(), 1u);
    ASSERT_EQ(file.GetStruct(0)->GetMethodCount(), 1);
    EXPECT_STREQ(file.GetStruct(0)->GetMethod(0)->GetName(), "S@Get");
    ASSERT_EQ(file.GetVarSourceCount(0), 1u);
    EXPECT_STREQ(file.GetVarSource(0, 0)->GetName(), "gCount");
    EXPECT_EQ(file.GetVarSource(0, 0)->GetType()->GetTypeCode(), 10);

    // Each constant is read through the getter for its declared type. 0.5 has an exact binary
    // form, so the float can be compared with plain equality.
    EXPECT_EQ(file.GetIntConstant("Level"), 7);
    EXPECT_EQ(file.GetFloatConstant("Rate"), 0.5f);
    EXPECT_STREQ(file.GetStringConstant("Title"), "ketri");
    EXPECT_TRUE(file.GetBoolConstant("Loud"));
}

// Code pulled in by ".include" is found in the included file under its own
// name and lines, so the debugger stops, pauses and steps in it; the including
// file keeps its own lines before and after the include.
TEST(AssemblerDebugInfoTest, IncludedCodeIsFoundInItsOwnFileAndLines)
{
    // The random suffix keeps runs that overlap from sharing a folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("veyra-include-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    const std::string included =
        ".function void helper()\n"  // 1
        "    Push 1\n"               // 2
        "    Pop\n"                  // 3
        "    Return\n"               // 4
        ".end\n";                    // 5
    // Only the included part is written to disk; the main source is handed over as text. The
    // stream is a temporary, so it is flushed and closed at the end of this statement, before the
    // assembler opens the file.
    std::ofstream(folder / "part.qasm") << included;
    const std::string main =
        ".function void main()\n"   // 1
        "    CallFunc helper\n"     // 2
        "    Return\n"              // 3
        ".end\n"                    // 4
        ".include \"part.qasm\"\n"  // 5
        ".function void after()\n"  // 6
        "    Push 2\n"              // 7
        "    Pop\n"                 // 8
        "    Return\n"              // 9
        ".end\n";                   // 10
    qcfasm::CAssembler assembler;
    qcfasm::CProgramWriter writer;
    // The full path is given although main.qasm does not exist there: the include names
    // "part.qasm" without a folder, and this path is what places it.
    ASSERT_TRUE(assembler.Assemble(main, (folder / "main.qasm").string(), writer));
    const auto bytes = qcfasm::BuildDebugInfo(qcfasm::MakeDebugInfo(assembler, writer, "main.qasm", main));
    debugfile::CDebugFile file;
    ASSERT_TRUE(file.LoadImage(bytes.data(), bytes.size()));
    // The including file comes first and the included one second; the file numbers in the table
    // below rely on that order.
    ASSERT_EQ(file.GetFileCount(), 2u);
    EXPECT_STREQ(file.GetFileName(0), "main.qasm");
    EXPECT_STREQ(file.GetFileName(1), "part.qasm");
    EXPECT_STREQ(reinterpret_cast<const char*>(file.GetFileText(1)->GetData()), included.c_str());

    // (file, line counted from 0) of each line with code whose position maps back to it;
    // the last line with code of a file bounds the one before it.
    struct SLine {
        int file;
        int line;
    };
    // In source order helper sits between indexes 2 and 6 of main.qasm. A lookup that knew only
    // main's lines would give helper's positions to its index 2, so the pairs with file 1 check
    // that the included file wins there. The final "Return" of each file, {1, 3} and {0, 8}, is
    // left out for want of a line to bound it.
    for (const SLine& expected :
         {SLine{0, 1}, SLine{0, 2}, SLine{1, 1}, SLine{1, 2}, SLine{0, 6}, SLine{0, 7}}) {
        std::uint32_t position = 0;
        ASSERT_TRUE(file.GetLineAddress(expected.file, expected.line, position))
            << expected.file << ":" << expected.line;
        std::int32_t foundFile = -1;
        std::int32_t foundLine = -1;
        ASSERT_TRUE(file.FindPosition(foundFile, foundLine, position))
            << expected.file << ":" << expected.line;
        EXPECT_EQ(foundFile, expected.file) << expected.line;
        EXPECT_EQ(foundLine, expected.line) << expected.file;
    }
    // The error_code overload reports a failed removal instead of throwing, so cleanup cannot fail
    // the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST(AssemblerDebugInfoTest, BadConstantsAreErrors)
{
    // In order: a name where an integer belongs, a string for a float, a number for a string, a
    // type that constants do not have, a missing "=", and a missing value.
    for (const char* line : {".const int A = x", ".const float A = \"s\"", ".const string A = 3",
                             ".const long A = 3", ".const int A 3", ".const int A ="}) {
        // A new assembler and writer for each line, so no case can fail merely because of an error
        // left by the one before.
        qcfasm::CAssembler assembler;
        qcfasm::CProgramWriter writer;
        EXPECT_FALSE(assembler.Assemble(line, "t.qasm", writer)) << line;
    }
}

// Runs the real command line tool twice on the same source, with and without -g, and loads the
// resulting file through the engine's path handling rather than from memory.
TEST(AssemblerDebugInfoTest, DashGWritesTheDebugInformationBesideTheProgram)
{
    const char* binaries = std::getenv("VEYRA_BINARY_DIR");
    // Without the variable there is no tool to start, and the test fails rather than passing with
    // nothing run.
    ASSERT_NE(binaries, nullptr);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("veyra-qcfasm-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "t.qasm") << kSource;
    const std::string qcfasm = std::string(binaries) + "/bin/qcfasm";
    std::string output;
    // Starts at -1 so that an exit code that was never filled in cannot look like success. The
    // call's own result is checked apart from the program's exit code.
    int exitCode = -1;
    ASSERT_TRUE(platform::RunProgramCaptured(
        {qcfasm, "-g", "-o", (folder / "game.qcf").string(), (folder / "t.qasm").string()}, output,
        exitCode));
    EXPECT_EQ(exitCode, 0) << output;
    // A different output name from the first run: game.DebugA already exists by now, and only a
    // separate stem can show that this run wrote no debug file.
    ASSERT_TRUE(platform::RunProgramCaptured(
        {qcfasm, "-o", (folder / "plain.qcf").string(), (folder / "t.qasm").string()}, output, exitCode));
    EXPECT_EQ(exitCode, 0) << output;
    // Confirms that the second run produced its program, so the missing debug file below is not
    // just the result of a run that wrote nothing.
    EXPECT_TRUE(std::filesystem::exists(folder / "plain.qcf"));
    EXPECT_FALSE(std::filesystem::exists(folder / "plain.DebugA")) << "only with -g";

    std::string path;
    // The debug file takes the program's stem with the extension replaced, game.qcf giving
    // game.DebugA. Load expects an engine path, so the host path is converted first.
    ASSERT_TRUE(platform::ToEnginePath((folder / "game.DebugA").string(), path));
    debugfile::CDebugFile file;
    ASSERT_TRUE(file.Load(path));
    EXPECT_TRUE(file.IsDebugMode());
    // The command line gave the full path of the source, but the debug file holds the bare name.
    EXPECT_STREQ(file.GetFileName(0), "t.qasm");
    EXPECT_EQ(file.GetIntConstant("Level"), 7);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
