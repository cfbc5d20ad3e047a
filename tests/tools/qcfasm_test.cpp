/*
 * Checks the qcfasm assembler by feeding its output to the virtual machine's own program loader.
 * Source text goes through CAssembler into a CProgramWriter, Build turns that into bytes and
 * CProgramImage loads them; the tests then compare the image and its code bytes with values worked
 * out by hand. Tests that load a program share the Assembled helper and must assert its loaded
 * flag before they read the image. Tests of bad source call CAssembler directly and compare its
 * messages word for word.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/sjis_literal.h"
#include "platform/message_box.h"
#include "qcfasm/assembler.h"
#include "support/source_path.h"
#include "support/unique_name.h"
#include "vm/program_image.h"

namespace {

using qcfasm::CAssembler;
using qcfasm::CProgramWriter;
using ryn3vm::CObjType;
using ryn3vm::CProgramImage;
using ryn3vm::Opcode;
namespace typecode = ryn3vm::typecode;

// Assembles and loads; any failure fails the test with its reasons.
class Assembled {
public:
    // The assembler reads UTF-8, while narrow literals here are Shift_JIS.
    explicit Assembled(std::u8string_view utf8) : Assembled(std::string(utf8.begin(), utf8.end())) {}
    // Runs the whole path at once. An assembly error leaves both flags false and skips the loader,
    // while a load error leaves assembled true and loaded false.
    explicit Assembled(const std::string& source)
    {
        CAssembler assembler;
        assembled = assembler.Assemble(source, "t.qasm", writer);
        for (const std::string& error : assembler.GetErrors()) {
            ADD_FAILURE() << error;
        }
        if (!assembled) {
            return;
        }
        const auto bytes = writer.Build();
        loaded = image.LoadProgram(bytes.data(), bytes.size(), "t.qcf");
        EXPECT_TRUE(loaded) << image.GetLoadError();
    }

    CProgramWriter writer;
    CProgramImage image;
    bool assembled = false;
    bool loaded = false;
};

// Copies with memcpy because operands are not aligned: the first one follows a two-byte opcode and
// so sits at offset 2. The caller must make sure that offset + 4 stays inside code.
std::int32_t OperandAt(std::span<const std::uint8_t> code, std::size_t offset)
{
    std::int32_t value = 0;
    std::memcpy(&value, code.data() + offset, 4);
    return value;
}

// Takes the low byte first, so the bytes 34 12 in hex give 0x1234 whatever the host's byte order.
std::uint16_t OpcodeAt(std::span<const std::uint8_t> code, std::size_t offset)
{
    return static_cast<std::uint16_t>(code[offset] | code[offset + 1] << 8);
}

TEST(Qcfasm, CodeIsEncodedAsWritten)
{
    Assembled program(
        u8R"qasm(
.function int main()
    Push 7
    Push -1
    Push 0xFFFFFFFF
    Push 1.5
top:
    JumpIfZero done
    Rotate 3, 1
    Jump top          ; back to the loop
done:
    Return
.end
)qasm");
    ASSERT_TRUE(program.loaded);
    const auto& code = program.image.GetCode();
    struct Step {
        Opcode opcode;
        std::vector<std::int32_t> operands;
    };
    float half = 1.5f;
    std::int32_t halfBits = 0;
    std::memcpy(&halfBits, &half, 4);
    // Jump operands are byte addresses from the start of the code. An instruction takes two bytes
    // plus four for each operand: FunctionStart and four Push instructions put top at 6 + 24 = 30,
    // then JumpIfZero (6), Rotate (10) and Jump (6) put done at 52.
    const std::int32_t top = 6 + 4 * 6;
    const std::int32_t done = top + 6 + 10 + 6;
    // FunctionStart, FunctionEnd and FileEnd are not written in the source; the assembler adds
    // them. Push -1 and Push 0xFFFFFFFF give the same 32 bits, so both are expected as -1.
    const std::vector<Step> steps = {
        {Opcode::FunctionStart, {0}}, {Opcode::Push, {7}},        {Opcode::Push, {-1}},
        {Opcode::Push, {-1}},         {Opcode::Push, {halfBits}}, {Opcode::JumpIfZero, {done}},
        {Opcode::Rotate, {3, 1}},     {Opcode::Jump, {top}},      {Opcode::Return, {}},
        {Opcode::FunctionEnd, {0}},   {Opcode::FileEnd, {}},
    };
    std::size_t offset = 0;
    for (const Step& step : steps) {
        ASSERT_LE(offset + 2 + 4 * step.operands.size(), code.size());
        EXPECT_EQ(OpcodeAt(code, offset), static_cast<std::uint16_t>(step.opcode)) << offset;
        offset += 2;
        for (std::int32_t operand : step.operands) {
            EXPECT_EQ(OperandAt(code, offset), operand) << offset;
            offset += 4;
        }
    }
    // The last step ends at byte 62, and nothing may follow it. The function's address is 6
    // because it points past FunctionStart.
    EXPECT_EQ(offset, code.size());
    EXPECT_EQ(program.image.GetFunction(0)->address, 6u);
    EXPECT_EQ(program.image.GetMainFunction(), 0);
}

TEST(Qcfasm, WholeProgramRoundTrip)
{
    Assembled program(
        u8R"qasm(
.gameversion 321
.callbacks
.enum Colour
.group Save
.global int score "得点" group Save
.global array<ref string> names
.global Colour tint
.global Point? maybe

.struct Point
    .member int x = 3
    .member float y = 0.5
    .member string label = "点"
    .constructor Point::Point
    .destructor 4
    .interface 1 8
.end

.delegate bool OnClick(int x, ref Point p)

.library system
    .function void Exit(int code)
    .function int GetTime()
.end
.library Math
    .function float Sqrt(float value)
.end

.switch 選択 int
    .case 1 one
    .case -2 other
    .default other
.end
.switch named string
    .case "left" one
.end

.function void Point::Point()
    Return
.end

.function int main(int a = 5, ref float b, string c = "x\n\"y\"", bool d = true) nested check 77
    .local array<int> values
    CallHll Math, Sqrt, 0
    CallHll 0, GetTime, 0
    CallFunc Point::Point
    CallFunc "message(int, int, string)"
    NewString "left"
    NewString "fresh"
    Msg "メッセージ"
    Switch 選択
    StringSwitch named
    NewStruct Point, -1
    PrepareCallDelegate OnClick
    ToString ref int
one:
    Return
other:
    Return
.end
)qasm");
    ASSERT_TRUE(program.loaded);
    const CProgramImage& image = program.image;
    EXPECT_EQ(image.GetGameVersion(), 321u);

    // Three functions come from .callbacks and take indices 0 to 2, so Point::Point is 3 and main
    // is 4. The constructor, the destructor and the CallFunc operands below rest on this
    // numbering.
    ASSERT_EQ(image.GetFunctionCount(), 5);
    const ryn3vm::FunctionDesc* main = image.GetFunction(image.GetMainFunction());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->signature, "main(int, ref float, string, bool)");
    EXPECT_TRUE(main->nested);
    EXPECT_EQ(main->checkValue, 77u);
    // A ref float takes two slots, the second a placeholder of type void. The slots are a, b,
    // void, c and d, which makes five, and the local array follows as variable 5.
    EXPECT_EQ(main->argumentSlotCount, 5u);
    ASSERT_EQ(main->variables.size(), 6u);
    EXPECT_EQ(main->variables[0].defaultInt, 5);
    EXPECT_EQ(main->variables[2].type.GetCode(), typecode::kVoid);
    EXPECT_EQ(main->variables[3].defaultString, "x\n\"y\"");
    EXPECT_EQ(main->variables[4].defaultInt, 1);
    EXPECT_EQ(main->variables[5].type.GetTypeName(), "array<int>");
    for (int i = 0; i < image.GetFunctionCount(); ++i) {
        // A copy, because the signature is cleared before the comparison: the loaded function has
        // one, the writer's record does not.
        ryn3vm::FunctionDesc loaded = *image.GetFunction(i);
        loaded.signature.clear();
        EXPECT_EQ(loaded, program.writer.functions[i]) << i;
    }

    const ryn3vm::StructDesc* point = image.FindStruct("Point");
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(*point, program.writer.structs[0]);
    EXPECT_EQ(point->constructor, 3);
    EXPECT_EQ(point->destructor, 4);
    EXPECT_EQ(point->interfacePairs, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 8}}));
    ASSERT_EQ(point->members.size(), 3u);
    EXPECT_FLOAT_EQ(point->members[1].defaultFloat, 0.5f);
    EXPECT_EQ(point->members[2].defaultString, "点"_sj);

    EXPECT_EQ(image.GetDelegate(0)->name, "OnClick");
    EXPECT_EQ(BuildSignature(*image.GetDelegate(0)), "OnClick(int, ref Point)");

    EXPECT_EQ(image.FindGlobal("得点"_sj), 0);
    EXPECT_EQ(image.GetGlobal(0)->group, image.FindGroup("Save"));
    EXPECT_EQ(image.GetGlobal(1)->type.GetTypeName(), "array<ref string>");
    EXPECT_EQ(image.GetGlobal(2)->type, CObjType(typecode::kEnum, 0));
    EXPECT_EQ(image.GetGlobal(3)->type.GetTypeName(), "Point?");

    ASSERT_EQ(image.GetLibraryCount(), 2);
    EXPECT_EQ(image.GetLibrary(0)->name, "system");
    EXPECT_EQ(image.GetLibraryFunction(1, 0)->returnType, CObjType(typecode::kFloat));

    // "left" is both a switch case and an operand but is stored once, at index 0; "fresh" is the
    // second entry. Default values and the text of Msg do not count here.
    EXPECT_EQ(image.GetStringCount(), 2) << "string operands and cases share one table";
    EXPECT_EQ(image.GetString(0), "left");
    EXPECT_EQ(image.GetMessage(0), "メッセージ"_sj);

    // Operands resolved by name, in the order of the instructions above.
    const auto& code = image.GetCode();
    std::size_t at = main->address;
    // Checks one instruction and moves at past it, so the calls must follow the source with none
    // left out; a skipped one would shift every later comparison.
    const auto expectInstruction = [&](Opcode opcode, std::vector<std::int32_t> operands) {
        EXPECT_EQ(OpcodeAt(code, at), static_cast<std::uint16_t>(opcode)) << at;
        at += 2;
        for (std::int32_t operand : operands) {
            EXPECT_EQ(OperandAt(code, at), operand) << at;
            at += 4;
        }
    };
    // Math is declared second and becomes library 1, with Sqrt as its function 0. The next call
    // gives its library as a number and its function by name: GetTime is function 1 of library 0.
    expectInstruction(Opcode::CallHll, {1, 0, 0});
    expectInstruction(Opcode::CallHll, {0, 1, 0});
    expectInstruction(Opcode::CallFunc, {3});
    expectInstruction(Opcode::CallFunc, {0});
    expectInstruction(Opcode::NewString, {0});
    expectInstruction(Opcode::NewString, {1});
    expectInstruction(Opcode::Msg, {0});
    expectInstruction(Opcode::Switch, {0});
    expectInstruction(Opcode::StringSwitch, {1});
    expectInstruction(Opcode::NewStruct, {0, -1});
    expectInstruction(Opcode::PrepareCallDelegate, {0});
    expectInstruction(Opcode::ToString, {typecode::kRefInt});
    // Labels take up no bytes, so one is the address of the first Return and other lies two bytes
    // later. The switch tables checked below must hold these addresses.
    const std::int32_t one = static_cast<std::int32_t>(at);
    expectInstruction(Opcode::Return, {});
    const std::int32_t other = static_cast<std::int32_t>(at);

    const ryn3vm::SwitchTable* choose = image.GetSwitch(0);
    EXPECT_EQ(choose->cases.at(1), one);
    EXPECT_EQ(choose->cases.at(-2), other);
    EXPECT_EQ(choose->defaultAddress, other);
    std::int32_t address = 0;
    EXPECT_TRUE(image.FindStringCase(*image.GetSwitch(1), "left", address));
    EXPECT_EQ(address, one);
}

TEST(Qcfasm, CallbacksDirectiveGivesTheFunctionsTheMachineChecks)
{
    Assembled program(u8".callbacks\n");
    ASSERT_TRUE(program.loaded);
    EXPECT_GE(program.image.FindFunctionBySignature("message(int, int, string)"), 0);
    const int rate = program.image.FindFunctionBySignature("message::detail::GetMessageSpeedRate()");
    ASSERT_GE(rate, 0);
    EXPECT_EQ(program.image.GetFunction(rate)->returnType, CObjType(typecode::kFloat));
    EXPECT_GE(program.image.FindFunctionBySignature(
                  "message::detail::GetReadMessageTextColor(ref int, ref int, ref int)"),
              0);
    EXPECT_EQ(program.image.GetLibraryCount(), 1) << "library 0 is always system";
}

TEST(Qcfasm, SharedNamesAreCalledBySignature)
{
    Assembled program(
        u8R"qasm(
.function void Draw(int x)
    Return
.end
.function void Draw(float x)
    CallFunc "Draw(int)"
    CallFunc 1
    Return
.end
)qasm");
    ASSERT_TRUE(program.loaded);
    const auto& code = program.image.GetCode();
    // This is the address of the first CallFunc, whose operand is at + 2; the second CallFunc
    // starts at + 6 and has its operand at + 8. The quoted signature picks function 0, and the
    // plain number 1 is taken as an index. With no main in the source, the main index is -1.
    const std::uint32_t second = program.image.GetFunction(1)->address;
    EXPECT_EQ(OperandAt(code, second + 2), 0);
    EXPECT_EQ(OperandAt(code, second + 8), 1);
    EXPECT_EQ(program.image.GetMainFunction(), -1);
}

TEST(Qcfasm, ErrorsNameFileLineAndReason)
{
    const std::vector<std::pair<std::string, std::string>> rows = {
        {".function void main()\n    Pus 1\n.end\n", "t.qasm:2: unknown instruction 'Pus'"},
        {".function void main()\n    Push\n.end\n", "t.qasm:2: expected an operand"},
        {".function void main()\n    Return 1\n.end\n", "t.qasm:2: 'Return' takes 0 operands"},
        {".function void main()\n    Rotate 1 2\n.end\n",
         "t.qasm:2: 'Rotate' takes 2 operands separated by commas"},
        {".function void main()\n    Jump nowhere\n.end\n", "t.qasm:2: undefined label 'nowhere'"},
        {".function void main()\nx:\nx:\n    Return\n.end\n", "t.qasm:3: label 'x' is defined twice"},
        {"Return\n", "t.qasm:1: instruction 'Return' outside a function"},
        {".global Widget w\n", "t.qasm:1: unknown type 'Widget'"},
        {".function void main()\n", "t.qasm:2: missing .end for the block begun on line 1"},
        {".end\n", "t.qasm:1: .end without a block"},
        {".frobnicate\n", "t.qasm:1: unknown directive '.frobnicate'"},
        {".function void main()\n    Msg \"open\n.end\n", "t.qasm:2: unterminated string"},
        {".function void main()\n    CallFunc helper\n.end\n", "t.qasm:2: unknown function 'helper'"},
        {".function void f(int a)\n.end\n.function void f(float a)\n.end\n"
         ".function void main()\n    CallFunc f\n.end\n",
         "t.qasm:6: function name 'f' is shared; write its signature in quotes"},
        {".function void main()\n    CallHll system, Missing, 0\n.end\n",
         "t.qasm:2: library 'system' has no function 'Missing'"},
        {".function void main()\n    CallHll Sound, Play, 0\n.end\n", "t.qasm:2: unknown library 'Sound'"},
        {".function void main()\n    Switch table\n.end\n", "t.qasm:2: unknown switch 'table'"},
        {".global int x = 1\n", "t.qasm:1: unexpected '='"},
        {".function void f(int a = \"text\")\n.end\n", "t.qasm:1: bad default 'text'"},
        {".function void f(ref void a)\n.end\n", "t.qasm:1: 'ref' cannot precede this type"},
        {".struct S\n    .local int x\n.end\n", "t.qasm:2: .local outside a function"},
        {".switch s float\n", "t.qasm:1: a switch is 'int' or 'string'"},
        {".group G\n.group G\n", "t.qasm:2: group 'G' is declared twice"},
        {".switch s int\n.end\n.switch s string\n.end\n", "t.qasm:3: switch 's' is defined twice"},
        {".function void main()\n    Push 1.5.5\n.end\n", "t.qasm:2: bad value '1.5.5'"},
    };
    for (const auto& [source, error] : rows) {
        SCOPED_TRACE(source);
        CAssembler assembler;
        CProgramWriter writer;
        EXPECT_FALSE(assembler.Assemble(source, "t.qasm", writer));
        // Calling front() on an empty vector is undefined, so an empty list has to end the test
        // here.
        ASSERT_FALSE(assembler.GetErrors().empty());
        EXPECT_EQ(assembler.GetErrors().front(), error);
    }
}

TEST(Qcfasm, ErrorsOnSeveralLinesAreAllReported)
{
    CAssembler assembler;
    CProgramWriter writer;
    // Assembly goes on after a bad line. An undefined label is certain only once the rest of the
    // function has been read, yet the list is expected in line order.
    EXPECT_FALSE(assembler.Assemble(".function void main()\n    Bad\n    Push x\n    Jump y\n.end\n",
                                    "t.qasm", writer));
    EXPECT_EQ(assembler.GetErrors(),
              (std::vector<std::string>{"t.qasm:2: unknown instruction 'Bad'", "t.qasm:3: bad value 'x'",
                                        "t.qasm:4: undefined label 'y'"}));
}

// A folder of source files for .include, removed afterwards.
class QcfasmInclude : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::temp_directory_path() / testsupport::UniqueName("veyra_qcfasm");
        std::filesystem::create_directories(folder_ / "lib");
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    void Write(const std::string& name, const std::string& text)
    {
        // Binary mode keeps a newline as one byte on every platform. The temporary stream is
        // destroyed at the end of the statement, which closes the file before the assembler opens
        // it.
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }
    // This file is never written: the main source is passed as text, and the path only names it in
    // messages and gives relative includes a folder to start from.
    std::string Main() const { return (folder_ / "main.qasm").string(); }

    std::filesystem::path folder_;
};

TEST_F(QcfasmInclude, IncludedFilesReadBesideTheirIncluderAndTheirCodeBelongsToTheIncludeLine)
{
    // decl.qasm is found beside calls.qasm, although the main file is one folder up. body.qasm is
    // included by its full path, inside a function.
    Write("lib/calls.qasm", ".include \"decl.qasm\"\n");
    Write("lib/decl.qasm", ".library Lib\n    .function int Get()\n.end\n");
    Write("lib/body.qasm", "    Push 1\n    Pop\n");
    CAssembler assembler;
    CProgramWriter writer;
    const std::string source =
        ".include \"lib/calls.qasm\"\n"
        ".function void main()\n"
        ".include \"" +
        (folder_ / "lib/body.qasm").string() +
        "\"\n"
        "    CallHll Lib, Get, 0\n"
        "    Return\n"
        ".end\n";
    ASSERT_TRUE(assembler.Assemble(source, Main(), writer))
        << ::testing::PrintToString(assembler.GetErrors());
    ASSERT_EQ(writer.libraries.size(), 2u);
    EXPECT_EQ(writer.libraries[1].name, "Lib");
    // Holds one entry for each line, counted from 0: index 1 is the .function line, which has no
    // code, and index 2 the second .include. The six lines end in a newline, so the empty text
    // after it counts as a seventh.
    const std::vector<std::int32_t>& lines = assembler.GetLineAddresses();
    ASSERT_EQ(lines.size(), 7u) << "the main file's lines only";
    EXPECT_EQ(lines[1], -1);
    EXPECT_NE(lines[2], -1) << "the included Push";
    EXPECT_GT(lines[3], lines[2]);
}

TEST_F(QcfasmInclude, ErrorsNameTheIncludedFileAndItsLine)
{
    Write("lib/bad.qasm", "; fine\n    Pus 1\n");
    Write("lib/self.qasm", ".include \"self.qasm\"\n");
    Write("lib/open.qasm", ".function void f()\n");
    const std::string lib = (folder_ / "lib").string();
    // A message names the file in which the fault lies. A file that includes itself is stopped by
    // the depth limit, and a block left open in an included file is reported at the end of the
    // main source, together with the place where it began.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {".function void main()\n.include \"lib/bad.qasm\"\n.end\n",
         lib + "/bad.qasm:2: unknown instruction 'Pus'"},
        {"\n.include \"lib/none.qasm\"\n",
         Main() + ":2: cannot read the included file '" + lib + "/none.qasm'"},
        {".include lib\n", Main() + ":1: .include takes one file name in quotes"},
        {".include \"lib/self.qasm\"\n", lib + "/self.qasm:1: .include nests deeper than 16 files"},
        {".include \"lib/open.qasm\"\n",
         Main() + ":2: missing .end for the block begun on line 1 of " + lib + "/open.qasm"},
    };
    for (const auto& [source, error] : rows) {
        SCOPED_TRACE(source);
        CAssembler assembler;
        CProgramWriter writer;
        EXPECT_FALSE(assembler.Assemble(source, Main(), writer));
        ASSERT_FALSE(assembler.GetErrors().empty());
        EXPECT_EQ(assembler.GetErrors().front(), error);
    }
}

TEST(Qcfasm, HelloSampleAssemblesAndLoads)
{
    const std::filesystem::path path = testsupport::SourcePath("samples/hello/hello.qasm");
    std::ifstream file(path);
    ASSERT_TRUE(file) << path;
    std::stringstream text;
    text << file.rdbuf();
    // The text is a std::string, so the file's bytes reach the assembler unchanged.
    Assembled program(text.str());
    ASSERT_TRUE(program.loaded);
    EXPECT_EQ(program.image.GetFunction(program.image.GetMainFunction())->name, "main");
    EXPECT_EQ(program.image.GetMessageCount(), 1);
}

}  // namespace
