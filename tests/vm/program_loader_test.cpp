/*
 * Builds program files in memory, loads them into a CProgramImage and checks what the image then
 * holds or which error it reports. Most inputs come from a CProgramWriter, whose Build gives a
 * whole packed file; malformed bodies are written chunk by chunk through Body and wrapped by
 * PackProgram, so that they fail in the chunk reading and not in the unpacking. Load passes the
 * bytes on under a fixed file name, which the expected messages repeat. Where a test expects
 * failures or checks for silence, a NoticeRecorder must be in place before the load, because it
 * answers the message boxes and keeps their texts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "platform/host_fs.h"
#include "platform/message_box.h"
#include "qcfasm/program_writer.h"
#include "vm/program_image.h"

namespace {

using qcfasm::CProgramWriter;
using ryn3vm::CObjType;
using ryn3vm::CProgramImage;
using ryn3vm::Opcode;
namespace typecode = ryn3vm::typecode;

// The expected messages below spell this name out, so changing it here means changing them too.
// Load reads from memory, and no file of this name has to exist.
constexpr char kFile[] = "code.qcf";

bool Load(CProgramImage& image, const std::vector<std::uint8_t>& bytes)
{
    return image.LoadProgram(bytes.data(), bytes.size(), kFile);
}

// Runs the given writer on an empty buffer and returns the raw chunk bytes, without header or
// compression. The result has to go through PackProgram before Load can take it.
std::vector<std::uint8_t> Body(const std::function<void(fileimage::CFileImageMaker&)>& write)
{
    fileimage::CFileImageMaker out;
    write(out);
    return out.bytes;
}

// Overwrites four bytes in place, lowest byte first, as the header stores its sizes: 0x00000102
// becomes 02 01 00 00. The buffer must already reach offset + 4, since nothing is appended or
// checked.
void PutInt(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// A function whose body is one Return, with the given argument types.
int AddFunction(CProgramWriter& writer, const std::string& name, std::vector<CObjType> arguments,
                CObjType returnType = CObjType(typecode::kVoid))
{
    ryn3vm::FunctionDesc function;
    function.name = name;
    function.returnType = returnType;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        qcfasm::AddArgument(function, qcfasm::MakeVariable("a" + std::to_string(i), arguments[i]));
    }
    // The number is taken before the function is added, so the markers around the body carry the
    // index that the function will get in the writer's table.
    const int number = static_cast<int>(writer.functions.size());
    writer.Emit(Opcode::FunctionStart, {number});
    // The entry address is the one just after FunctionStart. The start marker takes 6 bytes,
    // Return 2 and the end marker 6, so the first function is entered at 6 and ends at 14, and the
    // second is entered at 20.
    function.address = writer.GetCodeSize();
    writer.Emit(Opcode::Return);
    writer.Emit(Opcode::FunctionEnd, {number});
    return writer.AddFunction(std::move(function));
}

// Answers every notice in place of a person and keeps its text.
class NoticeRecorder {
public:
    NoticeRecorder()
    {
        // The responder holds a pointer to this object, so the recorder must not be moved and must
        // take the responder away before it dies. A single responder is set at a time: with two
        // recorders alive, the one destroyed first would clear the responder of the other.
        platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
            texts.push_back(request.text);
            return platform::kMessageBoxOk;
        });
    }
    ~NoticeRecorder() { platform::SetMessageBoxResponder({}); }

    // Texts in the order in which the boxes were asked for. An empty list after a load means that
    // no box was shown.
    std::vector<std::string> texts;
};

// One broken file and the exact text it must produce. The bytes are made by a function and not
// stored, so each file is built when its row is run.
struct FailureRow {
    const char* what;
    std::function<std::vector<std::uint8_t>()> make;
    std::string message;
};

// The smallest intact file used as raw material for damage: the three engine callbacks and no
// other content. Each call builds a fresh copy, so a row may spoil its bytes freely.
std::vector<std::uint8_t> ValidFile()
{
    CProgramWriter writer;
    writer.AddEngineCallbacks();
    return writer.Build();
}

// Makes a library with one function of the given number of int arguments. The count is the point
// of it: 26 is accepted and 27 refused, and the names Graphics and Wide turn up in the message for
// 27.
qcfasm::Library LibraryWithArguments(int count)
{
    qcfasm::LibraryFunction function{"Wide", CObjType(typecode::kVoid), {}};
    for (int i = 0; i < count; ++i) {
        function.arguments.emplace_back("p" + std::to_string(i), CObjType(typecode::kInt));
    }
    return {"Graphics", {function}};
}

TEST(ProgramLoader, EachFailureShowsItsMessage)
{
    // The first three texts belong to the stages a file passes before its chunks are read:
    // reading, header and unpacking. A row expecting one of them also pins the stage that must
    // refuse it.
    const std::string readFailed = "QCFファイル【 code.qcf 】\nの読み込みに失敗しました"_sj;
    const std::string headerFailed =
        "QCFファイル【 code.qcf 】\nの解析に失敗しました\n旧バージョンのファイルの可能性があります"_sj;
    const std::string expandFailed = "QCFファイル【 code.qcf 】\nの展開に失敗しました"_sj;
    const std::vector<FailureRow> rows = {
        {"15 bytes",
         [] {
             // The header is 16 bytes long, so 15 bytes cannot even be examined and count as a
             // failed read, although the bytes that are there are good.
             auto bytes = ValidFile();
             bytes.resize(15);
             return bytes;
         },
         readFailed},
        {"16 bytes judged by the header",
         [] {
             // One byte more than the row above makes a complete header. The complaint therefore
             // changes from reading to the header's contents, which pins the limit at exactly 16.
             auto bytes = std::vector<std::uint8_t>(16, 0);
             std::memcpy(bytes.data(), "QC1", 3);
             return bytes;
         },
         headerFailed},
        {"bad signature",
         [] {
             auto bytes = ValidFile();
             bytes[2] = '3';
             return bytes;
         },
         headerFailed},
        {"non-zero header word",
         [] {
             auto bytes = ValidFile();
             // Byte 7 is the top byte of the word at offset 4, right behind the signature. That
             // word must be zero as a whole, so a test of its low byte alone would miss this file.
             bytes[7] = 1;
             return bytes;
         },
         headerFailed},
        {"bad zlib stream",
         [] {
             auto bytes = ValidFile();
             // Only the bytes behind the header are replaced, so signature and sizes still pass
             // and the unpacking itself must fail. The first one becomes 0xC3 ^ 16 = 0xD3, whose
             // low four bits are 3, while a zlib stream needs 8 there for deflate.
             for (std::size_t i = 16; i < bytes.size(); ++i) {
                 bytes[i] = static_cast<std::uint8_t>(0xC3 ^ i);
             }
             return bytes;
         },
         expandFailed},
        {"packed size past the data",
         [] {
             auto bytes = ValidFile();
             // Offset 12 holds the packed size. The data starts at 16, so size - 16 is the largest
             // value that fits, and one more points a single byte past the end.
             PutInt(bytes, 12, static_cast<std::uint32_t>(bytes.size() - 16 + 1));
             return bytes;
         },
         expandFailed},
        {"body shorter than its stated size",
         [] {
             auto bytes = ValidFile();
             // Offset 8 holds the unpacked size. Stating one byte too many leaves the stream
             // intact but makes it end early; the next row states one too few, so the stream still
             // has output left. The size must match exactly, not just be large enough.
             std::uint32_t stated = 0;
             std::memcpy(&stated, bytes.data() + 8, 4);
             PutInt(bytes, 8, stated + 1);
             return bytes;
         },
         expandFailed},
        {"body longer than its stated size",
         [] {
             auto bytes = ValidFile();
             std::uint32_t stated = 0;
             std::memcpy(&stated, bytes.data() + 8, 4);
             PutInt(bytes, 8, stated - 1);
             return bytes;
         },
         expandFailed},
        {"unpacked size beyond any deflate ratio",
         [] {
             auto bytes = ValidFile();
             // Deflate gives at most about a thousand bytes for each packed byte, so a file this
             // small cannot hold nearly 4 GiB. The row expects the ordinary unpacking message for
             // it.
             PutInt(bytes, 8, 0xFFFFFFF0u);
             return bytes;
         },
         expandFailed},
        {"short tag", [] { return qcfasm::PackProgram(Body([](auto& out) { out.WriteText("VE"); })); },
         "QCFファイル【 code.qcf 】でチャンク解析に失敗しました"_sj},
        {"unknown chunk", [] { return qcfasm::PackProgram(Body([](auto& out) { out.WriteText("XYZW"); })); },
         "QCFファイル【 code.qcf 】の中に解析不能なチャンク【 XYZW 】が現れました"_sj},
        {"version 13",
         [] {
             CProgramWriter writer;
             // This row and the next take the versions on either side of 14, so that neither an
             // older nor a newer file slips through. The message quotes the number found and does
             // not name the file.
             writer.formatVersion = 13;
             return writer.Build();
         },
         "このQCFファイルのバージョン【 13 】は対応していません"_sj},
        {"version 15",
         [] {
             CProgramWriter writer;
             writer.formatVersion = 15;
             return writer.Build();
         },
         "このQCFファイルのバージョン【 15 】は対応していません"_sj},
        {"library function with 27 arguments",
         [] {
             CProgramWriter writer;
             // The empty system library stands in front, so the faulty one is at index 1 and its
             // name must come from its own entry. This message gives library, function and
             // argument count, and ends with a line break.
             writer.libraries = {{"system", {}}, LibraryWithArguments(27)};
             return writer.Build();
         },
         "hll [Graphics] Function [Wide] Over NumofParameter [27]\n"},
        {"string case equal to the string count",
         [] {
             CProgramWriter writer;
             AddFunction(writer, "main", {});
             writer.AddString("a");
             writer.AddString("b");
             // Cases of a string switch hold string numbers. With two strings 0 and 1 are valid,
             // so 2 is the first number out of range. Both targets are 2, inside the 14 bytes of
             // code, so the string number alone is at fault.
             writer.AddSwitch({ryn3vm::kStringSwitch, -1, {{0, 2}, {2, 2}}});
             return writer.Build();
         },
         "switchテーブル生成に失敗しました"_sj},
        {"string switch without strings",
         [] {
             CProgramWriter writer;
             AddFunction(writer, "main", {});
             // Without a string table the count is 0, so even case 0 is out of range.
             writer.AddSwitch({ryn3vm::kStringSwitch, -1, {{0, 2}}});
             return writer.Build();
         },
         "switchテーブル生成に失敗しました"_sj},
        {"function entry past the code",
         [] {
             CProgramWriter writer;
             AddFunction(writer, "main", {});
             // The code is 14 bytes long, so address 14 is the first one outside it. The row pins
             // the comparison: an entry equal to the size is refused, not just one beyond it.
             writer.functions[0].address = writer.GetCodeSize();
             return writer.Build();
         },
         "QCFファイル【 code.qcf 】\nの関数【 main 】の開始アドレス【 14 】がコード領域の外にあります"_sj},
        {"switch default past the code",
         [] {
             CProgramWriter writer;
             AddFunction(writer, "main", {});
             // The table has no cases, so the address at fault is the default, 100, and the
             // message names table 0.
             writer.AddSwitch({ryn3vm::kIntSwitch, 100, {}});
             return writer.Build();
         },
         "QCFファイル【 code.qcf 】\nのswitchテーブル【 0 】の飛び先アドレス【 100 "_sj
         "】がコード領域の外にあります"_sj},
        {"negative case target",
         [] {
             CProgramWriter writer;
             AddFunction(writer, "main", {});
             // Table 0 has the default -1, which means that there is none and must pass. The fault
             // is in table 1, whose case 7 jumps to -2; its case 5 jumps to 6 and is good. The
             // message must therefore name table 1 and address -2.
             writer.AddSwitch({ryn3vm::kIntSwitch, -1, {}});
             writer.AddSwitch({ryn3vm::kIntSwitch, -1, {{5, 6}, {7, -2}}});
             return writer.Build();
         },
         "QCFファイル【 code.qcf 】\nのswitchテーブル【 1 】の飛び先アドレス【 -2 "_sj
         "】がコード領域の外にあります"_sj},
        {"constructor not a function",
         [] {
             CProgramWriter writer;
             AddFunction(writer, "main", {});
             // One function exists, so number 0 is the only valid one and 1 equals the count. The
             // destructor is -1, which means none and is accepted.
             writer.AddStruct({"Point", {}, 1, -1, {}});
             return writer.Build();
         },
         "QCFファイル【 code.qcf 】\nの構造体【 Point 】のコンストラクタ関数番号【 1 】が不正です"_sj},
        {"destructor not a function",
         [] {
             CProgramWriter writer;
             AddFunction(writer, "main", {});
             // Constructor 0 is valid here, so the destructor must be checked on its own. Of the
             // negative numbers -1 stands for none; -5 shows that the others are not waved through
             // with it.
             writer.AddStruct({"Point", {}, 0, -5, {}});
             return writer.Build();
         },
         "QCFファイル【 code.qcf 】\nの構造体【 Point 】のデストラクタ関数番号【 -5 】が不正です"_sj},
    };
    for (const FailureRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Recorder and image are new for each row, so no text or error is carried over. Comparing
        // with a list of one text also checks that a failure shows its box once and not again from
        // an outer step.
        NoticeRecorder notices;
        CProgramImage image;
        EXPECT_FALSE(Load(image, row.make()));
        EXPECT_EQ(notices.texts, std::vector<std::string>{row.message});
        EXPECT_EQ(image.GetLoadError(), row.message);
    }
}

TEST(ProgramLoader, LibraryFunctionWithTwentySixArgumentsLoads)
{
    CProgramWriter writer;
    // The other side of the limit tested above: 26 arguments load, and all 26 types can be read
    // back from function 0 of library 1.
    writer.libraries = {{"system", {}}, LibraryWithArguments(26)};
    CProgramImage image;
    ASSERT_TRUE(Load(image, writer.Build())) << image.GetLoadError();
    EXPECT_EQ(image.GetLibraryFunction(1, 0)->argumentTypes.size(), 26u);
}

TEST(ProgramLoader, EmptyBodyLoadsWithDefaults)
{
    NoticeRecorder notices;
    CProgramImage image;
    // Packing no chunks at all still gives a valid header and stream. No chunk is compulsory, so
    // the image must load and fall back on its defaults: no main function, shown as -1, and game
    // version 100.
    ASSERT_TRUE(Load(image, qcfasm::PackProgram({}))) << image.GetLoadError();
    EXPECT_EQ(image.GetCodeSize(), 0u);
    EXPECT_EQ(image.GetMainFunction(), -1);
    EXPECT_EQ(image.GetGameVersion(), 100u);
    EXPECT_EQ(image.GetFunctionCount(), 0);
    // Index 0 is already out of range in an empty table. Functions answer with a null pointer and
    // messages with an empty text.
    EXPECT_EQ(image.GetFunction(0), nullptr);
    EXPECT_EQ(image.GetMessage(0), "");
    EXPECT_TRUE(notices.texts.empty());
}

TEST(ProgramLoader, RecordsPastTheEndFailWithoutMessage)
{
    NoticeRecorder notices;
    // The body has records of many kinds, most with nested lists or texts, so that the cuts below
    // fall inside counts, names, types and element lists.
    CProgramWriter writer;
    writer.AddEngineCallbacks();
    writer.AddStruct({"Point", {{1, 2}}, -1, -1, {qcfasm::MakeVariable("x", CObjType(typecode::kInt))}});
    writer.AddSwitch({ryn3vm::kIntSwitch, 0, {{1, 0}}});
    writer.AddString("text");
    writer.AddMessage("hello");
    writer.libraries = {
        {"system", {{"Exit", CObjType(typecode::kVoid), {{"code", CObjType(typecode::kInt)}}}}}};
    const std::vector<std::uint8_t> body = writer.BuildBody();
    // Cutting the body anywhere inside a record must fail cleanly; cutting
    // at a chunk boundary may load, so only crashes and false successes matter.
    int failures = 0;
    // Every length from one byte to one short of the whole body is tried. Each piece is packed
    // anew, so header and sizes agree with it and the failure comes from the chunk reader, not
    // from the unpacking.
    for (std::size_t cut = 1; cut < body.size(); ++cut) {
        std::vector<std::uint8_t> shortBody(body.begin(), body.begin() + cut);
        CProgramImage image;
        if (!Load(image, qcfasm::PackProgram(shortBody))) {
            ++failures;
            const std::string& error = image.GetLoadError();
            // A record that ends early may fail silently. A cut can also lose a later chunk that
            // an earlier one refers to, so the messages about chunks, addresses and function
            // numbers are accepted as well.
            EXPECT_TRUE(error.empty() || error.find("チャンク"_sj) != std::string::npos ||
                        error.find("アドレス"_sj) != std::string::npos ||
                        error.find("関数番号"_sj) != std::string::npos)
                << "cut at " << cut << ": " << error;
        }
    }
    // Guards the loop itself: if each cut were accepted, the checks inside the branch would not
    // run and the test would pass without having tested anything.
    EXPECT_GT(failures, 0);
}

TEST(ProgramLoader, HugeCountsAreRefusedBeforeAllocation)
{
    // Each row writes what follows the tag. 0x7FFFFFFF is the largest positive int and passes a
    // test for negative numbers, while -1 is 0xFFFFFFFF when read as unsigned; both have to be
    // refused against the bytes that are really there.
    const std::vector<std::pair<const char*, std::function<void(fileimage::CFileImageMaker&)>>> rows = {
        {"FUNC", [](auto& out) { out.WriteInt(0x7FFFFFFF); }},
        {"STRT", [](auto& out) { out.WriteInt(0x7FFFFFFF); }},
        {"GLOB", [](auto& out) { out.WriteInt(0x7FFFFFFF); }},
        {"HLL0", [](auto& out) { out.WriteInt(0x7FFFFFFF); }},
        {"SWI0", [](auto& out) { out.WriteInt(0x7FFFFFFF); }},
        {"STR0", [](auto& out) { out.WriteInt(-1); }},
        {"ENUM", [](auto& out) { out.WriteInt(-1); }},
        {"OBJG", [](auto& out) { out.WriteInt(-1); }},
        {"MSG1",
         [](auto& out) {
             out.WriteInt(-1);
             out.WriteInt(0);
         }},
        {"DELG",
         [](auto& out) {
             out.WriteInt(0);
             out.WriteInt(0x7FFFFFFF);
         }},
        {"CODE", [](auto& out) { out.WriteInt(-1); }},
        // One function whose type claims four billion elements.
        {"FUNC",
         [](auto& out) {
             out.WriteInt(1);
             out.WriteInt(0);
             out.WriteString("f");
             out.WriteInt(typecode::kArray);
             out.WriteInt(-1);
             out.WriteInt(-1);
         }},
        // One function with a huge variable list.
        {"FUNC",
         [](auto& out) {
             out.WriteInt(1);
             out.WriteInt(0);
             out.WriteString("f");
             qcfasm::WriteTypeRecord(out, CObjType(typecode::kVoid));
             out.WriteInt(0);
             out.WriteInt(0x7FFFFFFF);
             out.WriteInt(0);
             out.WriteInt(0);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.first);
        std::vector<std::uint8_t> body = Body([&](fileimage::CFileImageMaker& out) {
            out.WriteText(row.first);
            row.second(out);
            // The 64 zero bytes let the reader find some data behind the count. The refusal must
            // then come from the count being too large for what is left, not from the data ending
            // right after it.
            out.WriteBytes(std::string(64, '\0').data(), 64);
        });
        NoticeRecorder notices;
        CProgramImage image;
        EXPECT_FALSE(Load(image, qcfasm::PackProgram(body)));
        // These files are refused without a box, unlike the rows in EachFailureShowsItsMessage.
        EXPECT_TRUE(notices.texts.empty());
    }
}

TEST(ProgramLoader, TypesNestAtMostSixtyFourDeep)
{
    NoticeRecorder notices;
    // Counts the innermost int as a level, so nested(1) is a plain int and nested(3) is an array
    // of arrays of int. The loop builds from the inside out.
    const auto nested = [](int levels) {
        CObjType type(typecode::kInt);
        for (int i = 1; i < levels; ++i) {
            type = CObjType(typecode::kArray, -1, {type});
        }
        return type;
    };
    // 64 and 65 stand on the two sides of the limit, and 200 shows that much deeper types are
    // refused in the same way.
    for (const auto& [levels, loads] :
         std::vector<std::pair<int, bool>>{{64, true}, {65, false}, {200, false}}) {
        SCOPED_TRACE(levels);
        CProgramWriter writer;
        writer.AddGlobal({"g", "g", nested(levels), -1});
        CProgramImage image;
        ASSERT_EQ(Load(image, writer.Build()), loads);
        if (loads) {
            // 64 levels are 63 arrays around an int, and GetArrayDepth answers 62 for them, hence
            // levels - 2.
            EXPECT_EQ(image.GetGlobal(0)->type.GetArrayDepth(), levels - 2);
        }
    }
    EXPECT_TRUE(notices.texts.empty());
}

TEST(ProgramLoader, MoreArgumentSlotsThanVariablesIsRefused)
{
    NoticeRecorder notices;
    CProgramWriter writer;
    AddFunction(writer, "f", {CObjType(typecode::kInt)});
    // The one int argument makes one variable. Claiming two slots would have the argument list run
    // past the end of the variables, so the file must be refused.
    writer.functions[0].argumentSlotCount = 2;
    CProgramImage image;
    EXPECT_FALSE(Load(image, writer.Build()));
}

// A signature spells a type's name once per argument slot, so a small packed file
// could ask for gigabytes of text. One function's signature is held to 64 KiB: a
// struct named with 1,000 letters fits 65 times, and the 66th argument refuses the
// file with the chunk message instead of building the text.
TEST(ProgramLoader, ASignaturePastSixtyFourKilobytesRefusesTheFile)
{
    // The struct's long name costs the file its letters once, while each further argument adds a
    // type record and another 1,000 letters to the signature.
    const auto build = [](int arguments) {
        CProgramWriter writer;
        writer.AddStruct({std::string(1000, 'S'), {}, -1, -1, {}});
        AddFunction(
            writer, "f",
            std::vector<CObjType>(static_cast<std::size_t>(arguments), CObjType(typecode::kStruct, 0)));
        return writer.Build();
    };
    {
        NoticeRecorder notices;
        CProgramImage image;
        ASSERT_TRUE(Load(image, build(65))) << image.GetLoadError();
        // The name, "(" and ")" make 3, the first type 1,000, and each of the other 64 types 1,002
        // with its comma and space. That is 65,131, below 65,536; one more argument gives 66,133.
        EXPECT_EQ(image.GetFunction(0)->signature.size(), 3u + 1000u + 64u * 1002u);
    }
    const std::string message = "QCFファイル【 code.qcf 】でチャンク解析に失敗しました"_sj;
    NoticeRecorder notices;
    CProgramImage image;
    EXPECT_FALSE(Load(image, build(66)));
    EXPECT_EQ(notices.texts, std::vector<std::string>{message});
    EXPECT_EQ(image.GetLoadError(), message);
}

TEST(ProgramLoader, PlainNamesAndSignatures)
{
    CProgramWriter writer;
    const int first = AddFunction(writer, "Draw", {CObjType(typecode::kInt), CObjType(typecode::kRefString)});
    const int second = AddFunction(writer, "Draw", {CObjType(typecode::kFloat)});
    // The twin has the same name and the same signature as the function before it. It still gets a
    // number of its own, but a look-up by signature must give the earlier one.
    const int twin = AddFunction(writer, "Draw", {CObjType(typecode::kFloat)});
    const int single =
        AddFunction(writer, "Colour", {CObjType(typecode::kRefInt), CObjType(typecode::kRefInt)});
    CProgramImage image;
    ASSERT_TRUE(Load(image, writer.Build())) << image.GetLoadError();

    // Three functions are called Draw, so the plain name is ambiguous and finds none of them, not
    // the first. A look-up by signature tells them apart.
    EXPECT_EQ(image.FindFunction("Draw"), nullptr);
    EXPECT_EQ(image.FindFunctionBySignature("Draw(int, ref string)"), first);
    EXPECT_EQ(image.FindFunctionBySignature("Draw(float)"), second);
    EXPECT_NE(twin, second);
    // The void second slots of the references are left out of the signature.
    EXPECT_EQ(image.GetFunction(single)->signature, "Colour(ref int, ref int)");
    ASSERT_NE(image.FindFunction("Colour"), nullptr);
    EXPECT_EQ(image.FindFunction("Colour")->number, single);
    // Signatures are compared as whole texts. Leaving out one argument finds nothing and gives -1,
    // even though only one function is called Colour.
    EXPECT_EQ(image.FindFunctionBySignature("Colour(ref int)"), -1);
}

// Names are entered into the index as the functions are read, some way behind them: in tables shorter
// and longer than that way, every name borne once is found with its own number, and a name borne twice,
// however far apart, by neither.
TEST(ProgramLoader, PlainNamesAreFoundInTablesOfEverySize)
{
    // Sizes around 16 and 33 end the table just before, at and after the point where the names
    // entered late catch up, and 70 leaves room for all the distances below.
    for (const int count : {1, 15, 16, 17, 33, 70}) {
        std::vector<std::string> names;
        for (int i = 0; i < count; ++i) {
            names.push_back("Unique" + std::to_string(i));
        }
        // Pairs at distances below, at and beyond the way behind.
        std::vector<std::string> shared;
        // Places one pair per distance at the first two free positions so far apart. With 70 names
        // the pairs land on 0 and 1, 2 and 17, 3 and 19, 4 and 21, 5 and 45. In a table too short
        // for a distance that pair is left out, so with one name there are none.
        for (const int distance : {1, 15, 16, 17, 40}) {
            // A position is free while it still has its first name. Without this test a later pair
            // could overwrite half of an earlier one, which would leave a shared name borne once
            // and break the check at the end.
            const auto free = [&names](int i) {
                return names[static_cast<std::size_t>(i)].starts_with("Unique");
            };
            for (int at = 0; at + distance < count; ++at) {
                if (free(at) && free(at + distance)) {
                    const std::string name = "Twice" + std::to_string(distance);
                    names[static_cast<std::size_t>(at)] = name;
                    names[static_cast<std::size_t>(at + distance)] = name;
                    shared.push_back(name);
                    break;
                }
            }
        }
        CProgramWriter writer;
        for (const std::string& name : names) {
            AddFunction(writer, name, {});
        }
        CProgramImage image;
        ASSERT_TRUE(Load(image, writer.Build())) << count << " " << image.GetLoadError();
        for (int i = 0; i < count; ++i) {
            const std::string& name = names[static_cast<std::size_t>(i)];
            // Shared names are passed over here and checked in the loop below, where the look-up
            // must give a null pointer.
            if (std::count(names.begin(), names.end(), name) != 1) {
                continue;
            }
            const ryn3vm::FunctionDesc* found = image.FindFunction(name);
            ASSERT_NE(found, nullptr) << count << " " << name;
            EXPECT_EQ(found->number, i) << count << " " << name;
        }
        for (const std::string& name : shared) {
            EXPECT_EQ(image.FindFunction(name), nullptr) << count << " " << name;
        }
    }
}

// Signatures of plain types are made while the functions are read; those naming a
// struct, delegate or enum wait for their tables, which the writer puts after the
// functions. Each must still land on its own function.
TEST(ProgramLoader, SignaturesNamingLaterTablesAreMadeAfterThem)
{
    CProgramWriter writer;
    writer.AddStruct({"Point", {}, -1, -1, {}});
    writer.AddEnum("Colour");
    // The lambda is called at once and serves to fill in a descriptor inside the argument list.
    // The delegate gets number 0, as do the struct and the enum, and the argument types below
    // refer to them by it.
    writer.AddDelegate([] {
        ryn3vm::FunctionDesc delegate;
        delegate.name = "OnClick";
        delegate.returnType = CObjType(typecode::kVoid);
        return delegate;
    }());
    const CObjType point(typecode::kStruct, 0);
    const CObjType ints(typecode::kArray, -1, {CObjType(typecode::kInt)});
    // Plain and waiting signatures take turns, and the last row takes no arguments. A signature
    // filled in late but put on the wrong function would thus show up against its neighbours.
    const struct {
        const char* name;
        std::vector<CObjType> arguments;
        const char* signature;
    } rows[] = {
        {"Plain", {CObjType(typecode::kInt), CObjType(typecode::kString)}, "Plain(int, string)"},
        {"Move", {point, CObjType(typecode::kArray, -1, {point})}, "Move(Point, array<Point>)"},
        {"Fire", {CObjType(typecode::kDelegate, 0)}, "Fire(OnClick)"},
        {"Grid", {CObjType(typecode::kArray, -1, {ints})}, "Grid(array<array<int>>)"},
        {"Paint", {CObjType(typecode::kRefEnum, 0), CObjType(typecode::kFloat)}, "Paint(ref Colour, float)"},
        {"Pick",
         {CObjType(typecode::kOptional, -1, {CObjType(typecode::kRefStruct, 0)})},
         "Pick(ref Point?)"},
        {"Last", {}, "Last()"},
    };
    for (const auto& row : rows) {
        AddFunction(writer, row.name, row.arguments);
    }
    CProgramImage image;
    ASSERT_TRUE(Load(image, writer.Build())) << image.GetLoadError();
    ASSERT_EQ(image.GetFunctionCount(), static_cast<int>(std::size(rows)));
    for (int i = 0; i < image.GetFunctionCount(); ++i) {
        const ryn3vm::FunctionDesc& function = *image.GetFunction(i);
        EXPECT_EQ(function.signature, rows[i].signature) << i;
        // The stored text is compared with one built afresh from the loaded function, so both ways
        // of making a signature must agree, not just match the list above.
        EXPECT_EQ(function.signature, ryn3vm::BuildSignature(function)) << i;
        // The length found by the terminating zero must equal the stated size. This fails if a
        // text has a zero inside it or runs on into the text stored behind it.
        EXPECT_EQ(std::strlen(function.signature.c_str()), function.signature.size()) << i;
        EXPECT_EQ(std::strlen(function.name.c_str()), function.name.size()) << i;
        EXPECT_EQ(image.FindFunctionBySignature(rows[i].signature), i);
    }
}

// Equal types with element types are read into one shared element list; types that differ anywhere in
// their nesting (element code, struct number, depth) keep lists of their own.
TEST(ProgramLoader, EqualElementTypesShareOneListAndOthersStayApart)
{
    CProgramWriter writer;
    writer.AddStruct({"Point", {}, -1, -1, {}});
    writer.AddStruct({"Size", {}, -1, -1, {}});
    const CObjType ints(typecode::kArray, -1, {CObjType(typecode::kInt)});
    const CObjType floats(typecode::kArray, -1, {CObjType(typecode::kFloat)});
    const CObjType points(typecode::kArray, -1, {CObjType(typecode::kStruct, 0)});
    const CObjType sizes(typecode::kArray, -1, {CObjType(typecode::kStruct, 1)});
    const CObjType grid(typecode::kArray, -1, {ints});
    // Each repeat falls in the second function, so sharing has to work across functions. The pairs
    // are 0 and 5 for ints, 4 and 6 for grid, and 2 and 7 for points.
    const std::vector<CObjType> types = {ints, floats, points, sizes, grid, ints, grid, points};
    AddFunction(writer, "First", {types[0], types[1], types[2], types[3]}, ints);
    AddFunction(writer, "Second", {types[4], types[5], types[6], types[7]}, grid);
    CProgramImage image;
    ASSERT_TRUE(Load(image, writer.Build())) << image.GetLoadError();
    // Collects the types in file order, the four of First and then the four of Second, so that
    // read[i] belongs to types[i].
    std::vector<const CObjType*> read;
    for (int f = 0; f < 2; ++f) {
        for (const ryn3vm::VariableDesc& variable : image.GetFunction(f)->variables) {
            read.push_back(&variable.type);
        }
    }
    ASSERT_EQ(read.size(), types.size());
    for (std::size_t i = 0; i < types.size(); ++i) {
        EXPECT_TRUE(read[i]->Equals(types[i])) << i << " " << read[i]->GetTypeName();
        // Compares every pair by the address of the element list. The lists must be the same
        // object exactly when the types are equal: points and sizes differ only in the struct
        // number, ints and grid only in depth, and both must stay apart.
        for (std::size_t j = 0; j < types.size(); ++j) {
            const bool shared = &read[i]->GetElements() == &read[j]->GetElements();
            EXPECT_EQ(shared, types[i] == types[j]) << i << " " << j;
        }
    }
    // Return types take part in the sharing as well. First returns ints, which is its own argument
    // 0, and Second returns grid, which is types[4].
    EXPECT_EQ(&image.GetFunction(0)->returnType.GetElements(), &read[0]->GetElements());
    EXPECT_EQ(&image.GetFunction(1)->returnType.GetElements(), &read[4]->GetElements());
}

// The index by signature is made at the first look-up, so it must follow the program
// loaded last and answer alike to threads asking at once.
TEST(ProgramLoader, SignatureLookUpsFollowTheLoadedProgram)
{
    CProgramWriter drawing;
    AddFunction(drawing, "Draw", {CObjType(typecode::kInt)});
    AddFunction(drawing, "Draw", {CObjType(typecode::kInt)});
    CProgramWriter filling;
    AddFunction(filling, "Fill", {CObjType(typecode::kFloat)});
    CProgramImage image;
    ASSERT_TRUE(Load(image, drawing.Build()));
    // -2 is neither a function number nor the -1 for not found, so a slot that a thread left
    // unwritten cannot pass for an answer. The vector has its full size before the threads start,
    // and each thread writes its own element.
    std::vector<int> found(8, -2);
    {
        // The threads are joined when the vector goes out of scope at the end of this block. The
        // results must not be read before that. No look-up by signature comes earlier, so these
        // threads race for the first one.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < found.size(); ++i) {
            threads.emplace_back([&, i] { found[i] = image.FindFunctionBySignature("Draw(int)"); });
        }
    }
    // Both Draw functions have this signature, and every thread must get the first, number 0.
    EXPECT_EQ(found, std::vector<int>(found.size(), 0));

    ASSERT_TRUE(Load(image, filling.Build()));
    EXPECT_EQ(image.FindFunctionBySignature("Draw(int)"), -1);
    EXPECT_EQ(image.FindFunctionBySignature("Fill(float)"), 0);

    // A load refused by its binder leaves no signatures to find.
    const auto bytes = drawing.Build();
    // The binder runs after the reading and returns false. The image held the filling program
    // until now, and after this load neither the old nor the new signatures may be found.
    EXPECT_FALSE(image.LoadProgram(bytes.data(), bytes.size(), kFile, [](CProgramImage&) { return false; }));
    EXPECT_EQ(image.FindFunctionBySignature("Draw(int)"), -1);
    EXPECT_EQ(image.FindFunctionBySignature(""), -1);
}

TEST(ProgramLoader, CallbackFunctionsHaveTheSignaturesTheMachineChecks)
{
    CProgramImage image;
    ASSERT_TRUE(Load(image, ValidFile()));
    // The engine callbacks are the writer's first three functions, with the numbers 0, 1 and 2 in
    // this order. The namespace is part of the name and therefore of the signature.
    EXPECT_EQ(image.FindFunctionBySignature("message(int, int, string)"), 0);
    EXPECT_EQ(image.FindFunctionBySignature("message::detail::GetMessageSpeedRate()"), 1);
    EXPECT_EQ(
        image.FindFunctionBySignature("message::detail::GetReadMessageTextColor(ref int, ref int, ref int)"),
        2);
    const ryn3vm::FunctionDesc* colour = image.GetFunction(2);
    // Each reference takes two slots, the reference itself and a void one behind it, so three of
    // them make 6. The signature checked above still lists three.
    ASSERT_EQ(colour->argumentSlotCount, 6u);
    EXPECT_EQ(colour->variables[1].type.GetCode(), typecode::kVoid);
}

TEST(ProgramLoader, FindFunctionAtTakesTheNearestEntryBelow)
{
    CProgramWriter writer;
    AddFunction(writer, "a", {});
    AddFunction(writer, "b", {});
    CProgramImage image;
    ASSERT_TRUE(Load(image, writer.Build()));
    const std::uint32_t a = image.GetFunction(0)->address;
    const std::uint32_t b = image.GetFunction(1)->address;
    // The entries are at 6 and 20, so address 0 lies below both and belongs to no function.
    EXPECT_EQ(image.FindFunctionAt(0), nullptr);
    EXPECT_EQ(image.FindFunctionAt(a)->name, "a");
    EXPECT_EQ(image.FindFunctionAt(b - 1)->name, "a");
    EXPECT_EQ(image.FindFunctionAt(b)->name, "b");
    // The search looks for the nearest entry at or below the address and knows no upper end, so
    // even an address far behind the code is given to the last function.
    EXPECT_EQ(image.FindFunctionAt(100000)->name, "b");
}

TEST(ProgramLoader, MessagesAreUnscrambled)
{
    CProgramWriter writer;
    writer.AddMessage("こんにちは、世界"_sj);
    writer.AddMessage(std::string(300, 'x'));
    writer.AddMessage("");
    CProgramImage image;
    ASSERT_TRUE(Load(image, writer.Build()));
    ASSERT_EQ(image.GetMessageCount(), 3);
    EXPECT_EQ(image.GetMessage(0), "こんにちは、世界"_sj);
    // The image keeps the scrambled bytes and GetMessage undoes them on reading. If the stored
    // bytes equalled the text, the check above would prove nothing about the unscrambling.
    EXPECT_NE(*image.GetScrambledMessage(0),
              std::vector<std::uint8_t>(writer.messages[0].begin(), writer.messages[0].end()));
    EXPECT_EQ(image.GetMessage(1), std::string(300, 'x'));
    EXPECT_EQ(image.GetMessage(2), "");
    // The third message is really empty, while 3 and -1 are out of range. The text alone does not
    // tell these cases apart; GetMessageCount does.
    EXPECT_EQ(image.GetMessage(3), "");
    EXPECT_EQ(image.GetMessage(-1), "");
}

TEST(ProgramLoader, SwitchTables)
{
    CProgramWriter writer;
    AddFunction(writer, "main", {});
    writer.AddString("left");
    writer.AddString("right");
    // Value 1 comes twice, first with 6 and then with 2. The loaded table is a map by value, so
    // the later target is the one that stays.
    writer.AddSwitch({ryn3vm::kIntSwitch, 2, {{1, 6}, {1, 2}, {-7, 6}}});
    writer.AddSwitch({ryn3vm::kStringSwitch, -1, {{1, 6}}});
    writer.AddSwitch({ryn3vm::kStringSwitch, 2, {{0, 6}}});
    CProgramImage image;
    ASSERT_TRUE(Load(image, writer.Build())) << image.GetLoadError();

    const ryn3vm::SwitchTable* ints = image.GetSwitch(0);
    EXPECT_EQ(ints->cases.at(1), 2) << "a repeated value replaces the earlier address";
    EXPECT_EQ(ints->cases.at(-7), 6);
    std::int32_t address = 0;
    // An integer table gives no answer for a text, not even its default of 2, so the kind of the
    // table is checked before the default is used.
    EXPECT_FALSE(image.FindStringCase(*ints, "left", address));

    const ryn3vm::SwitchTable* noDefault = image.GetSwitch(1);
    // Case 1 means string number 1, "right". "left" is in the string table too but is no case
    // here, and "righ" shows that a beginning of a text does not match. Without a default both
    // fail.
    EXPECT_TRUE(image.FindStringCase(*noDefault, "right", address));
    EXPECT_EQ(address, 6);
    EXPECT_FALSE(image.FindStringCase(*noDefault, "left", address));
    EXPECT_FALSE(image.FindStringCase(*noDefault, "righ", address));

    const ryn3vm::SwitchTable* withDefault = image.GetSwitch(2);
    // "up" is in no table at all. The default of 2 counts as a result, so the call returns true
    // and the caller need not handle it separately.
    EXPECT_TRUE(image.FindStringCase(*withDefault, "up", address));
    EXPECT_EQ(address, 2);
    EXPECT_EQ(image.GetSwitch(3), nullptr);
}

TEST(ProgramLoader, StringsKeepTheirExactLengths)
{
    // Lengths come from where the next text starts, so the empty texts, the last
    // text and a second table replacing the first are where an off-by-one would show.
    const std::vector<std::string> texts = {"", "a", "日本語の文"_sj, "", "last one"};
    CProgramWriter writer;
    AddFunction(writer, "main", {});
    for (const std::string& text : texts) {
        writer.AddString(text);
    }
    CProgramImage image;
    ASSERT_TRUE(Load(image, writer.Build())) << image.GetLoadError();
    ASSERT_EQ(image.GetStringCount(), static_cast<int>(texts.size()));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(image.GetString(static_cast<int>(i)), texts[i]) << i;
        // The view's data must be followed by a zero byte, since a view alone does not promise
        // one. The embedded zero is outside the stated size.
        EXPECT_EQ(image.GetString(static_cast<int>(i)).data()[texts[i].size()], '\0') << "still a C text";
    }
    EXPECT_EQ(image.GetString(-1), "");
    EXPECT_EQ(image.GetString(static_cast<int>(texts.size())), "");

    std::vector<std::uint8_t> body = Body([](fileimage::CFileImageMaker& out) {
        // Writes two string tables into one body. The second is shorter than the first, so text or
        // lengths left over from the first would show.
        for (const char* text : {"first table", "x"}) {
            out.WriteText("STR0");
            out.WriteInt(1);
            out.WriteString(text);
        }
    });
    ASSERT_TRUE(Load(image, qcfasm::PackProgram(body))) << image.GetLoadError();
    ASSERT_EQ(image.GetStringCount(), 1);
    EXPECT_EQ(image.GetString(0), "x");
}

TEST(ProgramLoader, GameVersionAndMain)
{
    CProgramWriter writer;
    AddFunction(writer, "main", {});
    writer.gameVersion = 123;
    writer.mainFunction = 0;
    CProgramImage image;
    ASSERT_TRUE(Load(image, writer.Build()));
    EXPECT_EQ(image.GetGameVersion(), 123u);
    EXPECT_EQ(image.GetMainFunction(), 0);

    // Without the two values the writer's file carries no versions. It must still load, and the
    // game version falls back to the same 100 as for an empty body.
    writer.gameVersion.reset();
    writer.formatVersion.reset();
    CProgramImage withoutVersions;
    ASSERT_TRUE(Load(withoutVersions, writer.Build()));
    EXPECT_EQ(withoutVersions.GetGameVersion(), 100u);
}

TEST(ProgramLoader, RepeatedChunks)
{
    // An empty STR0 keeps the earlier strings; STRT always replaces its table
    // while the struct-name map keeps earlier names; a second FUNC keeps the
    // earlier plain names in the map, so a name borne once per chunk is shared.
    std::vector<std::uint8_t> body = Body([](fileimage::CFileImageMaker& out) {
        out.WriteText("CODE");
        // Sixteen bytes of code are enough room for the function addresses 0 and 4 used below.
        // Without them the check against the end of the code would refuse the file.
        out.WriteInt(16);
        out.WriteBytes(std::string(16, '\0').data(), 16);
        out.WriteText("STR0");
        out.WriteInt(1);
        out.WriteString("kept");
        out.WriteText("STR0");
        out.WriteInt(0);
        out.WriteText("STRT");
        out.WriteInt(1);
        qcfasm::CProgramWriter structs;
        structs.AddStruct({"Old", {}, -1, -1, {}});
        // The struct record is written by hand: the name, an empty list, -1 twice for no
        // constructor and no destructor, and an empty member list.
        out.WriteString("Old");
        out.WriteInt(0);
        out.WriteInt(-1);
        out.WriteInt(-1);
        out.WriteInt(0);
        out.WriteText("STRT");
        out.WriteInt(0);
        ryn3vm::FunctionDesc function;
        function.name = "f";
        function.returnType = CObjType(typecode::kVoid);
        for (int chunk = 0; chunk < 2; ++chunk) {
            out.WriteText("FUNC");
            out.WriteInt(1);
            // The two records differ in their address, 0 and then 4, so the last check can tell
            // which table the image kept.
            function.address = static_cast<std::uint32_t>(chunk * 4);
            qcfasm::WriteFunctionRecord(out, function);
        }
    });
    CProgramImage image;
    ASSERT_TRUE(Load(image, qcfasm::PackProgram(body))) << image.GetLoadError();
    EXPECT_EQ(image.GetStringCount(), 1);
    EXPECT_EQ(image.GetString(0), "kept");
    EXPECT_EQ(image.GetStructCount(), 0);
    // The number comes from the name map and may lie beyond the present table: here it is 0 while
    // the struct count is 0. A caller must check it before using it as an index.
    EXPECT_EQ(image.FindStructNumber("Old"), 0);
    EXPECT_EQ(image.GetFunctionCount(), 1);
    EXPECT_EQ(image.FindFunction("f"), nullptr);
    // The first table would also have answered for address 5, but with its entry at 0. The 4 shows
    // that the second table replaced it.
    EXPECT_EQ(image.FindFunctionAt(5)->address, 4u);
}

TEST(ProgramLoader, WholeProgramReadsBackAsWritten)
{
    CProgramWriter writer;
    writer.AddEngineCallbacks();
    writer.AddEnum("Colour");
    writer.AddGroup("Save");
    writer.AddDelegate([] {
        ryn3vm::FunctionDesc delegate;
        delegate.name = "OnClick";
        delegate.returnType = CObjType(typecode::kBool);
        qcfasm::AddArgument(delegate, qcfasm::MakeVariable("x", CObjType(typecode::kInt)));
        return delegate;
    }());
    ryn3vm::VariableDesc withDefault = qcfasm::MakeVariable("label", CObjType(typecode::kString));
    withDefault.hasDefault = true;
    withDefault.defaultString = "既定"_sj;
    ryn3vm::VariableDesc rate = qcfasm::MakeVariable("rate", CObjType(typecode::kFloat));
    rate.hasDefault = true;
    rate.defaultFloat = 0.25f;
    writer.AddStruct({"Point", {{0, 4}}, 0, -1, {withDefault, rate}});
    // The two names differ on purpose. FindGlobal goes by the second one, as the look-ups below
    // show: it finds that one at 0 and gives -1 for "score".
    writer.AddGlobal({"score", "セーブ点"_sj, CObjType(typecode::kEnum, 0), 0});
    writer.AddGlobal(
        {"points", "points", CObjType(typecode::kArray, -1, {CObjType(typecode::kStruct, 0)}), -1});
    writer.libraries = {
        {"system", {{"Exit", CObjType(typecode::kVoid), {{"code", CObjType(typecode::kInt)}}}}},
        {"Math", {}}};
    writer.AddString("abc");
    writer.AddSwitch({ryn3vm::kStringSwitch, -1, {{0, 2}}});
    writer.functions[0].nested = true;
    // The top bit is set, so the value would come back changed if it were cut short on the way.
    writer.functions[0].checkValue = 0xDEADBEEF;
    writer.mainFunction = 2;
    writer.gameVersion = 7;

    CProgramImage image;
    ASSERT_TRUE(Load(image, writer.Build())) << image.GetLoadError();
    EXPECT_TRUE(
        std::equal(image.GetCode().begin(), image.GetCode().end(), writer.code.begin(), writer.code.end()));
    ASSERT_EQ(image.GetFunctionCount(), 3);
    for (int i = 0; i < 3; ++i) {
        // A copy is taken because the loaded function has a signature, which the loader makes and
        // the writer's descriptor lacks. It has to be cleared before the two can be compared as
        // wholes.
        ryn3vm::FunctionDesc loaded = *image.GetFunction(i);
        EXPECT_FALSE(loaded.signature.empty());
        loaded.signature.clear();
        EXPECT_EQ(loaded, writer.functions[i]) << i;
    }
    ASSERT_EQ(image.GetDelegateCount(), 1);
    EXPECT_EQ(*image.GetDelegate(0), writer.delegates[0]);
    EXPECT_EQ(image.FindDelegate("OnClick"), 0);
    EXPECT_EQ(*image.GetStruct(0), writer.structs[0]);
    EXPECT_EQ(image.FindStruct("Point"), image.GetStruct(0));
    EXPECT_EQ(*image.GetGlobal(0), writer.globals[0]);
    EXPECT_EQ(*image.GetGlobal(1), writer.globals[1]);
    EXPECT_EQ(image.FindGlobal("セーブ点"_sj), 0);
    EXPECT_EQ(image.FindGlobal("score"), -1);
    EXPECT_EQ(image.FindEnum("Colour"), 0);
    EXPECT_EQ(image.FindGroup("Save"), 0);
    EXPECT_EQ(image.GetGlobal(1)->type.GetTypeName(), "array<Point>");
    ASSERT_EQ(image.GetLibraryCount(), 2);
    EXPECT_EQ(image.GetLibrary(0)->name, "system");
    EXPECT_EQ(image.GetLibraryFunction(0, 0)->name, "Exit");
    EXPECT_EQ(image.GetLibraryFunction(0, 0)->argumentTypes, std::vector<CObjType>{CObjType(typecode::kInt)});
    // System has one function and Math none, so index 1 in the first and index 0 in the second are
    // both one past the end and give a null pointer.
    EXPECT_EQ(image.GetLibraryFunction(0, 1), nullptr);
    EXPECT_EQ(image.GetLibraryFunction(1, 0), nullptr);
    EXPECT_EQ(image.GetMainFunction(), 2);
    EXPECT_EQ(image.GetGameVersion(), 7u);
    std::int32_t address = 0;
    EXPECT_TRUE(image.FindStringCase(*image.GetSwitch(0), "abc", address));
}

// A function's variables are made from the program's records when first read: every default kind and
// element type reads back as written, threads reading at once share the one list made, and a copy of a
// function taken before the first read reads the same variables and changes only its own.
TEST(ProgramLoader, FunctionVariablesAreMadeOnceWhenFirstRead)
{
    CProgramWriter writer;
    writer.AddStruct({"Point", {}, -1, -1, {}});
    const auto variable = [](const std::string& name, CObjType type, auto setDefault) {
        ryn3vm::VariableDesc desc = qcfasm::MakeVariable(name, std::move(type));
        setDefault(desc);
        return desc;
    };
    const auto none = [](ryn3vm::VariableDesc&) {};
    // Covers defaults given as int, bool, float and text, a struct array, a nested array, and a
    // plain variable without default. A bool keeps its default in the int field.
    const std::vector<ryn3vm::VariableDesc> kinds = {
        variable("count", CObjType(typecode::kInt),
                 [](auto& v) {
                     v.hasDefault = true;
                     v.defaultInt = -7;
                 }),
        variable("flag", CObjType(typecode::kBool),
                 [](auto& v) {
                     v.hasDefault = true;
                     v.defaultInt = 1;
                 }),
        variable("rate", CObjType(typecode::kFloat),
                 [](auto& v) {
                     v.hasDefault = true;
                     v.defaultFloat = 2.5f;
                 }),
        variable("label", CObjType(typecode::kString),
                 [](auto& v) {
                     v.hasDefault = true;
                     v.defaultString = "既定"_sj;
                 }),
        variable("points", CObjType(typecode::kArray, -1, {CObjType(typecode::kStruct, 0)}), none),
        variable("grid",
                 CObjType(typecode::kArray, -1, {CObjType(typecode::kArray, -1, {CObjType(typecode::kInt)})}),
                 none),
        variable("plain", CObjType(typecode::kInt), none),
    };
    constexpr int kFunctions = 40;
    for (int f = 0; f < kFunctions; ++f) {
        ryn3vm::FunctionDesc function;
        function.name = "F" + std::to_string(f);
        // Functions take 0, 1 or 2 of the seven variables as arguments and the rest as locals, so
        // the boundary between the two moves from one function to the next.
        const std::size_t arguments = static_cast<std::size_t>(f) % 3;
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            // Turns the list by one place per function: function 1 starts with "flag" and ends
            // with "count". Each kind thus comes up at different positions, and a list mixed up
            // with another function's does not compare equal.
            ryn3vm::VariableDesc desc = kinds[(i + static_cast<std::size_t>(f)) % kinds.size()];
            desc.secondName = "v" + std::to_string(f) + "_" + std::to_string(i);
            if (i < arguments) {
                qcfasm::AddArgument(function, desc);
            } else {
                qcfasm::AddLocal(function, desc);
            }
        }
        writer.Emit(Opcode::FunctionStart, {f});
        function.address = writer.GetCodeSize();
        writer.Emit(Opcode::Return);
        writer.Emit(Opcode::FunctionEnd, {f});
        writer.AddFunction(std::move(function));
    }
    CProgramImage image;
    ASSERT_TRUE(Load(image, writer.Build())) << image.GetLoadError();
    ASSERT_EQ(image.GetFunctionCount(), kFunctions);

    // The copy must be taken before anything reads the variables of function 1, or it would copy a
    // list already made and miss the case being tested.
    const ryn3vm::FunctionDesc copied = *image.GetFunction(1);
    // The outer vector has its full size before the threads start, because each thread holds a
    // reference to its element and growth would move them. Each thread appends to its own list.
    std::vector<std::vector<const ryn3vm::VariableDesc*>> seen(4);
    std::vector<std::thread> readers;
    for (auto& lists : seen) {
        readers.emplace_back([&image, &lists] {
            for (int f = 0; f < kFunctions; ++f) {
                lists.push_back(image.GetFunction(f)->variables.data());
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
    for (int f = 0; f < kFunctions; ++f) {
        const ryn3vm::VariableList& variables = image.GetFunction(f)->variables;
        for (const auto& lists : seen) {
            // Compares addresses, not contents. Two threads that had each made a list would hold
            // equal variables at different places.
            EXPECT_EQ(lists[static_cast<std::size_t>(f)], variables.data()) << f;
        }
        EXPECT_EQ(variables, writer.functions[static_cast<std::size_t>(f)].variables) << f;
    }

    EXPECT_EQ(copied.variables, writer.functions[1].variables);
    ryn3vm::FunctionDesc changed = copied;
    // Writing through a second copy must leave both the image and the first copy as they were, so
    // the shared list has to be separated before the change.
    changed.variables[0].name = "changed";
    EXPECT_EQ(image.GetFunction(1)->variables[0].name, writer.functions[1].variables[0].name);
    EXPECT_EQ(copied.variables, writer.functions[1].variables);
}

TEST(ProgramLoader, BinderRunsAfterReadingAndCanFailTheLoad)
{
    CProgramWriter writer;
    writer.libraries = {{"system", {}}};
    const auto bytes = writer.Build();
    int calls = 0;
    CProgramImage bound;
    EXPECT_TRUE(bound.LoadProgram(bytes.data(), bytes.size(), kFile, [&](CProgramImage& image) {
        ++calls;
        // The binder is given the image being loaded. Seeing the one library there proves that the
        // chunks have been read by the time it runs, and its result becomes the result of the
        // load.
        return image.GetLibraryCount() == 1;
    }));
    CProgramImage refused;
    EXPECT_FALSE(refused.LoadProgram(bytes.data(), bytes.size(), kFile, [&](CProgramImage&) {
        ++calls;
        return false;
    }));
    // One call per load: a refusal is not tried again.
    EXPECT_EQ(calls, 2);
}

TEST(ProgramLoader, LoadsFromAFileAndReportsAMissingOne)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("qcf_loader_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path host = folder / "code.qcf";
    {
        const auto bytes = ValidFile();
        std::ofstream out(host, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string enginePath;
    // The loader takes engine paths, so the host path has to be converted first. The messages
    // checked at the end name the host path again.
    ASSERT_TRUE(platform::ToEnginePath(host.string(), enginePath));
    NoticeRecorder notices;
    CProgramImage loaded;
    EXPECT_TRUE(loaded.LoadProgramFile(enginePath));
    EXPECT_EQ(loaded.GetFunctionCount(), 3);

    std::string missing;
    ASSERT_TRUE(platform::ToEnginePath((folder / "none.qcf").string(), missing));
    CProgramImage absent;
    EXPECT_FALSE(absent.LoadProgramFile(missing));
    // An empty file is no program either.
    std::ofstream(folder / "empty.qcf", std::ios::binary).flush();
    std::string empty;
    ASSERT_TRUE(platform::ToEnginePath((folder / "empty.qcf").string(), empty));
    CProgramImage none;
    EXPECT_FALSE(none.LoadProgramFile(empty));
    // Two texts in this order also prove that the successful load showed no box. A missing file
    // and an empty one give the same message and differ in the path alone.
    EXPECT_EQ(
        notices.texts,
        (std::vector<std::string>{
            "QCFファイル【 "_sj + (folder / "none.qcf").string() + " 】\nの読み込みに失敗しました"_sj,
            "QCFファイル【 "_sj + (folder / "empty.qcf").string() + " 】\nの読み込みに失敗しました"_sj}))
        << "named where they are on the host";
    std::filesystem::remove_all(folder);
}

TEST(ProgramLoader, LoadingAgainStartsFromAnEmptyImage)
{
    CProgramWriter full;
    AddFunction(full, "main", {});
    full.AddMessage("first");
    full.gameVersion = 9;
    CProgramWriter bare;
    // The second program has a message but no functions, code or game version. What it lacks must
    // go back to the defaults, and its message must take index 0 instead of being added behind
    // "first".
    bare.AddMessage("second");
    CProgramImage image;
    ASSERT_TRUE(Load(image, full.Build()));
    ASSERT_TRUE(Load(image, bare.Build()));
    EXPECT_EQ(image.GetCodeSize(), 0u);
    EXPECT_EQ(image.GetFunctionCount(), 0);
    EXPECT_EQ(image.FindFunction("main"), nullptr);
    EXPECT_EQ(image.GetGameVersion(), 100u);
    EXPECT_EQ(image.GetMessage(0), "second");
}

TEST(ProgramLoader, AddressTableSortsAndKeepsTheFirstOfEqualAddresses)
{
    CProgramWriter writer;
    AddFunction(writer, "late", {});
    AddFunction(writer, "early", {});
    AddFunction(writer, "twin", {});
    // The entries were 6 and 20. After the exchange "late" is at 20 and "early" at 6, so the table
    // is no longer in address order, and the next line puts "twin" at 20 as well.
    std::swap(writer.functions[0].address, writer.functions[1].address);
    writer.functions[2].address = writer.functions[0].address;
    CProgramImage image;
    ASSERT_TRUE(Load(image, writer.Build()));
    const std::uint32_t early = image.GetFunction(1)->address;
    const std::uint32_t late = image.GetFunction(0)->address;
    ASSERT_LT(early, late);
    EXPECT_EQ(image.FindFunctionAt(early)->name, "early");
    EXPECT_EQ(image.FindFunctionAt(late - 1)->name, "early");
    // Both "late" and "twin" start at 20, and the one read first wins. Sorting must therefore keep
    // equal addresses in their reading order.
    EXPECT_EQ(image.FindFunctionAt(late)->name, "late");
    EXPECT_EQ(image.FindFunctionAt(late + 100)->name, "late");
}

// A table in address order is searched in place; one that leaves the order late keeps every function
// read before that point in its address list, whether it goes back below them or repeats an address.
TEST(ProgramLoader, AddressLookUpsHoldWhereverATableLeavesAddressOrder)
{
    struct Case {
        const char* what;
        int sourceOfLast;  // the function whose address the last one takes, -1 for its own
    };
    // The four entries are at 6, 20, 34 and 48. The last function keeps 48, goes back to the 6 of
    // "a", or repeats the 34 of "c".
    for (const Case& c : {Case{"in order", -1}, Case{"back to the start", 0}, Case{"repeating one", 2}}) {
        SCOPED_TRACE(c.what);
        CProgramWriter writer;
        for (const char* name : {"a", "b", "c", "d"}) {
            AddFunction(writer, name, {});
        }
        // The addresses are noted before the change, so the checks below still use the four
        // original places even when "d" has moved.
        std::vector<std::uint32_t> addresses;
        for (const auto& function : writer.functions) {
            addresses.push_back(function.address);
        }
        if (c.sourceOfLast >= 0) {
            writer.functions[3].address = addresses[static_cast<std::size_t>(c.sourceOfLast)];
        }
        CProgramImage image;
        ASSERT_TRUE(Load(image, writer.Build()));
        EXPECT_EQ(image.FindFunctionAt(addresses[0] - 1), nullptr);
        // The first function read at an address answers for it and up to the next address.
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(image.FindFunctionAt(addresses[i])->name, std::string(1, static_cast<char>('a' + i)));
            EXPECT_EQ(image.FindFunctionAt(addresses[i] + 1)->name,
                      std::string(1, static_cast<char>('a' + i)));
        }
        // Address 148 lies above every entry. When "d" has given up 48, the highest entry is 34,
        // where "c" was read first even if "d" shares it.
        EXPECT_EQ(image.FindFunctionAt(addresses[3] + 100)->name, c.sourceOfLast < 0 ? "d" : "c");
    }
}

}  // namespace
