// Compiled scenario functions: entries written by the scenario compiler read back
// equal to the parsed text, hand-made bodies for each rule of the reader, and
// hostile sizes and counts refused before anything large is allocated.
#include <cstring>

#include "base/sjis_literal.h"
#include "data/scenario_format.h"
#include "scenario_fixture.h"
#include "sfcompile/scenario_writer.h"

namespace scenariotest {
namespace {

using advengine::CCharMap;
using advengine::CFunctionSyntax;
using advengine::IndexList;

// A bit stream written field by field, so each reader rule has its fixture.
class CBody {
public:
    // Starts a body with a 6-bit field and a 5-bit attribute count. The count is not tied to the
    // calls that follow, so a test must add as many attributes as it announces, or leave them out
    // on purpose.
    CBody& Lead(std::uint8_t attributes)
    {
        bits.WriteBits(0x2A, 6);
        bits.WriteBits(attributes, 5);
        return *this;
    }
    // Attributes come before the map, so their indices point into a map that is written later.
    CBody& Attribute(const IndexList& key, const IndexList& value)
    {
        bits.WriteBitBool(true);
        CCharMap::WriteIndices(bits, key);
        CCharMap::WriteIndices(bits, value);
        return *this;
    }
    // CCharMap assigns the indices: for "kv}" the lists below use 0 for k, 1 for v and 2 for the
    // brace.
    CBody& Map(const std::string& characters)
    {
        CCharMap map;
        map.AddIndices(characters);
        map.Save(bits);
        return *this;
    }
    CBody& Int(std::int32_t value)
    {
        bits.WriteInt(value);
        return *this;
    }
    // Each line opens with a set bit and a 5-bit code; what must follow depends on the code. The
    // tests use two lists for a message (2), one list and a bit for blocks (4 and 5), and two
    // lists and a counted set of arguments for a call (1).
    CBody& Line(std::uint8_t code)
    {
        bits.WriteBitBool(true);
        bits.WriteBits(code, 5);
        return *this;
    }
    CBody& List(const IndexList& list)
    {
        CCharMap::WriteIndices(bits, list);
        return *this;
    }
    CBody& Bit(bool flag)
    {
        bits.WriteBitBool(flag);
        return *this;
    }

    // Wraps the bytes written so far in the entry head. EXPECT_TRUE reports a failed wrap without
    // stopping the test.
    std::vector<std::uint8_t> Entry() const
    {
        std::vector<std::uint8_t> entry;
        EXPECT_TRUE(sfcompile::WrapCompiledBody(bits.bytes, entry));
        return entry;
    }

    fileimage::CFileImageBitMaker bits;
};

bool Read(CFunctionSyntax& function, const std::vector<std::uint8_t>& entry)
{
    // A new analyser starts at the first bit each time, while the function object is often reused,
    // so tests also see whether old state is replaced.
    fileimage::CFileImageBitAnalyser bits(entry);
    return function.ReadCompiled(bits);
}

void PutUInt(std::vector<std::uint8_t>& entry, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        entry[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

TEST(ScenarioCompiled, CompiledEntriesReadBackAsTheText)
{
    CFunctionSyntax text;
    // The arguments of Show cover whole and fractional numbers, a flag, a string, a negated name,
    // an empty slot and a number too large for a signed 32-bit integer.
    ASSERT_TRUE(LoadAndParse(text,
                             "void A() [\"作者\",\"花子\"] [\"版\",\"2\"] {\n"_sj
                             "'メッセージ'\n"_sj
                             "Show(1, -2.5, true, \"文字\", -var, , 3000000000);\n"_sj
                             "Go;\n"
                             "if(Check(\"表\")==12)\n{\n}\n"_sj
                             "IF(Other()==0)\n"
                             "}\n")
                    .parsed);
    std::vector<std::uint8_t> entry;
    std::string error;
    ASSERT_TRUE(sfcompile::BuildCompiledEntry(text, entry, error)) << error;
    CFunctionSyntax compiled;
    ASSERT_TRUE(Read(compiled, entry));
    EXPECT_TRUE(compiled.IsParsed());
    EXPECT_EQ(compiled.GetSourcePath(), "");
    ASSERT_EQ(compiled.GetLineCount(), text.GetLineCount());
    for (std::int32_t i = 0; i < text.GetLineCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(compiled.GetLineKind(i), text.GetLineKind(i));
        EXPECT_EQ(compiled.GetLineText(i), text.GetLineText(i));
        EXPECT_EQ(compiled.GetMessage(i), text.GetMessage(i));
        EXPECT_EQ(compiled.GetCalledName(i), text.GetCalledName(i));
        EXPECT_EQ(compiled.GetIfFunction(i), text.GetIfFunction(i));
        EXPECT_EQ(compiled.GetIfString(i), text.GetIfString(i));
        EXPECT_EQ(compiled.GetIfNumber(i), text.GetIfNumber(i));
        EXPECT_EQ(compiled.GetIfLowerCase(i), text.GetIfLowerCase(i));
        // Positions exist only for text: the compiled function reports 0 where the text has a real
        // line number.
        EXPECT_EQ(compiled.GetLineNumber(i), 0);
        EXPECT_EQ(compiled.GetLineColumn(i), 0);
        EXPECT_NE(text.GetLineNumber(i), 0);
        // Show has seven arguments, counting the empty one, so index 7 also compares the answers
        // past the end.
        for (std::int32_t a = 0; a < 8; ++a) {
            EXPECT_EQ(compiled.GetArgumentKind(i, a, nullptr), text.GetArgumentKind(i, a, nullptr));
            // Stays "none" on both sides when the line is no call or has fewer arguments; an
            // argument missing on one side alone then shows up as a difference.
            std::string compiledValue = "none", textValue = "none";
            const auto* compiledLine =
                dynamic_cast<const advengine::CFunctionCallSyntax*>(compiled.GetLineObject(i));
            const auto* textLine = dynamic_cast<const advengine::CFunctionCallSyntax*>(text.GetLineObject(i));
            if (compiledLine != nullptr && static_cast<std::size_t>(a) < compiledLine->arguments.size()) {
                compiledValue = compiledLine->arguments[a].GetText(compiled.GetCharMap());
            }
            if (textLine != nullptr && static_cast<std::size_t>(a) < textLine->arguments.size()) {
                textValue = textLine->arguments[a].GetText(text.GetCharMap());
            }
            EXPECT_EQ(compiledValue, textValue);
        }
    }
    EXPECT_EQ(compiled.GetLineText(1), "Show(1, -2.5, true, 文字, -var, , 3000000000);"_sj);
    EXPECT_TRUE(compiled.HasIf());
    EXPECT_EQ(compiled.GetAttribute("作者"_sj), "花子"_sj);
    EXPECT_EQ(compiled.GetAttribute("版"_sj), "2");
    EXPECT_EQ(compiled.GetAttributes().size(), 2u);
}

TEST(ScenarioCompiled, HeadRules)
{
    // A body with nothing in it: no attributes, an empty map and no lines.
    const std::vector<std::uint8_t> good = CBody().Lead(0).Map("").Int(0).Entry();
    CFunctionSyntax function;
    ASSERT_TRUE(Read(function, good));
    EXPECT_TRUE(function.IsParsed());
    EXPECT_EQ(function.GetLineCount(), 0);
    EXPECT_TRUE(function.GetAttributes().empty());

    struct Case {
        const char* what;
        std::size_t offset;
        std::uint32_t value;
    };
    // The entry's head has little-endian words at 5 (version), 9 (packed size) and 13 (unpacked
    // size). A packed size equal to the whole entry is already too large, because the head takes
    // up part of it.
    const std::vector<Case> cases = {
        {"version 2", 5, 2},
        {"packed size past the end", 9, static_cast<std::uint32_t>(good.size())},
        {"packed size of 4 GiB", 9, 0xFFFFFFFFu},
        {"unpacked size of 4 GiB", 13, 0xFFFFFFFFu},
        {"unpacked size beyond the packed bytes' reach", 13, 1u << 20},
        {"unpacked size too small for the stream", 13, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> entry = good;
        PutUInt(entry, c.offset, c.value);
        // The function was parsed successfully before the loop, so IsParsed being false shows that
        // a failed read clears it.
        EXPECT_FALSE(Read(function, entry));
        EXPECT_FALSE(function.IsParsed());
    }
    std::vector<std::uint8_t> entry = good;
    entry[4] = 'X';
    EXPECT_FALSE(Read(function, entry));
    entry = good;
    entry[0] = 'T';
    EXPECT_FALSE(Read(function, entry));
    // Each proper prefix, from no bytes to one byte short, must fail.
    for (std::size_t size = 0; size < good.size(); ++size) {
        EXPECT_FALSE(Read(function, std::vector<std::uint8_t>(good.begin(), good.begin() + size))) << size;
    }
    // Bytes after the body are not read.
    entry = good;
    entry.insert(entry.end(), {1, 2, 3});
    EXPECT_TRUE(Read(function, entry));
}

TEST(ScenarioCompiled, LineCodesAndAttributeKeys)
{
    CFunctionSyntax function;
    // The key k occurs twice, with the values v and then k; the first one wins. The lines use
    // codes 5, 4 and 2 for block start, block end and message.
    const std::vector<std::uint8_t> blocks = CBody()
                                                 .Lead(2)
                                                 .Attribute({0}, {1})
                                                 .Attribute({0}, {0})
                                                 .Map("kv}")
                                                 .Int(3)
                                                 .Line(5)
                                                 .List({2})
                                                 .Bit(true)
                                                 .Line(4)
                                                 .List({2})
                                                 .Bit(false)
                                                 .Line(2)
                                                 .List({})
                                                 .List({0, 65535, 1, -1, 9})
                                                 .Entry();
    ASSERT_TRUE(Read(function, blocks));
    EXPECT_EQ(function.GetAttribute("k"), "v");
    EXPECT_EQ(function.GetLineKind(0), advengine::kLineBlockStart);
    EXPECT_EQ(function.GetLineKind(1), advengine::kLineBlockEnd);
    EXPECT_EQ(function.GetLineText(0), "}");
    // Indices outside the map are legal and skipped when decoding.
    EXPECT_EQ(function.GetMessage(2), "kv");

    // Codes the reader must refuse, up to 31, the largest that 5 bits can hold. The failed read
    // must also drop the lines left from the good read above.
    for (std::uint8_t code : {0, 6, 31}) {
        SCOPED_TRACE(static_cast<int>(code));
        EXPECT_FALSE(Read(function, CBody().Lead(0).Map("a").Int(1).Line(code).List({0}).List({0}).Entry()));
        EXPECT_EQ(function.GetLineCount(), 0);
    }
}

TEST(ScenarioCompiled, ANegativeCountIsAnEmptyListOfItsOwn32Bits)
{
    CFunctionSyntax function;
    // The count -1 takes its 32 bits and nothing more, so the next list is read from the right
    // place: {1, 0} in the map "ab" gives "ba".
    ASSERT_TRUE(Read(function, CBody().Lead(0).Map("ab").Int(1).Line(2).Int(-1).List({1, 0}).Entry()));
    EXPECT_EQ(function.GetLineText(0), "");
    EXPECT_EQ(function.GetMessage(0), "ba");
    ASSERT_TRUE(Read(function, CBody().Lead(0).Int(-5).Int(-1).Entry()));
    EXPECT_EQ(function.GetLineCount(), 0);
    EXPECT_EQ(function.GetCharMap().GetSize(), 0);
}

TEST(ScenarioCompiled, CountsBeyondTheBitsLeftAreRefused)
{
    CFunctionSyntax function;
    // The bodies announce more than their bits hold, or stop inside a line or value. A negative
    // argument count is also refused, unlike the negative list counts above, which mean empty.
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases = {
        {"char map", CBody().Lead(0).Int(0x7FFFFFFF).Entry()},
        {"index list", CBody().Lead(1).Bit(false).Int(0x7FFFFFFF).Entry()},
        {"lines", CBody().Lead(0).Map("a").Int(0x7FFFFFFF).Entry()},
        {"arguments", CBody().Lead(0).Map("a").Int(1).Line(1).List({0}).List({0}).Int(0x7FFFFFFF).Entry()},
        {"negative arguments", CBody().Lead(0).Map("a").Int(1).Line(1).List({0}).List({0}).Int(-1).Entry()},
        {"value cut short",
         CBody().Lead(0).Map("a").Int(1).Line(1).List({0}).List({0}).Int(1).Bit(true).Entry()},
        {"line cut short", CBody().Lead(0).Map("a").Int(2).Line(2).List({0}).List({0}).Entry()},
    };
    for (const auto& [what, entry] : cases) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(Read(function, entry));
        EXPECT_EQ(function.GetLineCount(), 0);
        EXPECT_FALSE(function.IsParsed());
    }
}

TEST(ScenarioCompiled, CapsHoldEvenWhenTheBitsWouldAllow)
{
    CFunctionSyntax function;
    // Bytes that do not compress, so that the packed size allows the unpacked one.
    CBody noise;
    noise.Lead(0).Map("").Int(0);
    // These bytes follow a line count of 0 and are not read as lines, so the entry is still
    // accepted. They fill the body to 24 KiB.
    for (std::uint32_t i = 0; noise.bits.bytes.size() < 24u << 10; ++i) {
        noise.bits.WriteByte(static_cast<std::uint8_t>((i * 2654435761u) >> 24));
    }
    std::vector<std::uint8_t> entry = noise.Entry();
    ASSERT_TRUE(Read(function, entry));
    PutUInt(entry, 13, advengine::kMaxCompiledBodySize + 1);
    EXPECT_FALSE(Read(function, entry));

    CBody lines;
    lines.Lead(0).Map("}").Int(advengine::kMaxCompiledLines + 1);
    // The loop runs from 0 through the cap, so it writes as many lines as announced and the count
    // is true.
    for (std::int32_t i = 0; i <= advengine::kMaxCompiledLines; ++i) {
        lines.Line(4).List({}).Bit(true);
    }
    EXPECT_FALSE(Read(function, lines.Entry()));

    CBody arguments;
    arguments.Lead(0).Map("a").Int(1).Line(1).List({0}).List({0}).Int(advengine::kMaxCallArguments + 1);
    // Likewise one argument more than the cap, each made of a sign bit, an index list and a 5-bit
    // kind.
    for (std::int32_t i = 0; i <= advengine::kMaxCallArguments; ++i) {
        arguments.Bit(false).List({});
        arguments.bits.WriteBits(0, 5);
    }
    EXPECT_FALSE(Read(function, arguments.Entry()));
    EXPECT_EQ(function.GetLineCount(), 0);
}

TEST(ScenarioCompiled, ValueKindsAreStoredAsRead)
{
    CFunctionSyntax function;
    CBody body;
    body.Lead(0).Map("12").Int(1).Line(1).List({0}).List({0}).Int(2);
    // The set bit negates: indices 0 and 1 in "12" spell 12, and kind 1 reads it as the integer
    // -12.
    body.Bit(true).List({0, 1});
    body.bits.WriteBits(1, 5);
    body.Bit(false).List({0});
    // Kind 31 is kept and reported as stored, but neither the integer nor the string getter
    // converts it.
    body.bits.WriteBits(31, 5);
    ASSERT_TRUE(Read(function, body.Entry()));
    std::int32_t value = 0;
    ASSERT_TRUE(function.GetArgumentInt(value, 0, 0, nullptr));
    EXPECT_EQ(value, -12);
    EXPECT_EQ(function.GetArgumentKind(0, 1, nullptr), 31);
    EXPECT_FALSE(function.GetArgumentInt(value, 0, 1, nullptr));
    std::string text;
    EXPECT_FALSE(function.GetArgumentString(text, 0, 1, nullptr));
}

}  // namespace
}  // namespace scenariotest
