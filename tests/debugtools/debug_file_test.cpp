/*
 * Writes debug info with the qcfasm writer and reads it back through CDebugFile. Sample supplies a
 * DebugInfo that most tests alter in one place before BuildDebugInfo turns it into a complete
 * image. Where a count or a byte inside the body must be wrong, BuildDebugBody and PackDebugInfo
 * do the work in two steps, so the damage is made before compression and the zlib checksum still
 * matches. Header builds images by hand for sizes the writer would not produce. The byte offsets
 * in the tests follow the writer's layout and must move with it.
 */
#include "debugtools/debug_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "qcfasm/debug_info_writer.h"

namespace {

using debugfile::CDebugFile;
using qcfasm::DebugFunction;
using qcfasm::DebugInfo;
using qcfasm::DebugType;
using Bytes = std::vector<std::uint8_t>;

// The arguments are taken by value and moved in, so a temporary from the caller costs no second
// copy. `dimensions` keeps its default here; tests of the older array form set it afterwards.
DebugType Type(std::int32_t code, std::string name = "", std::vector<DebugType> elements = {})
{
    DebugType type;
    type.code = code;
    type.name = std::move(name);
    type.elements = std::move(elements);
    return type;
}

// One file of two lines, a function, a structure with a method, a global and,
// from version 7, one constant of each kind.
DebugInfo Sample(std::int32_t version)
{
    DebugInfo info;
    info.version = version;
    qcfasm::DebugSourceFile file;
    file.name = "main.qasm";
    file.lines = {5, -1, 9, -1, 12};
    file.text = "line one\nline two";
    qcfasm::DebugVarSource global;
    global.kind = 0;
    global.name = "gCount";
    global.p1 = 3;
    // The second and fourth positions are stored from 1 and the other two as they are, so this
    // global reads back as 3, 0, 7, 9.
    global.p2 = 1;
    global.p3 = 7;
    global.p4 = 10;
    global.index = 2;
    global.type = Type(10);
    global.function = -1;
    global.stringValue = "s";
    file.varSources.push_back(global);
    info.files.push_back(file);
    DebugFunction function;
    function.name = "main";
    function.signature = "void main()";
    function.returnType = Type(0);
    function.text = "t";
    function.value = 4;
    info.functions.push_back(function);
    qcfasm::DebugStruct record;
    record.name = "S";
    record.text = "st";
    record.value = 9;
    DebugFunction method = function;
    method.name = "S::Draw";
    method.signature = "void S::Draw()";
    record.methods.push_back(method);
    info.structs.push_back(record);
    info.intConstants = {{"I", 42}};
    info.floatConstants = {{"F", 0.5f}};
    info.stringConstants = {{"S", "ketri"}};
    // Stored as 2 rather than 1 to show that a nonzero value reads back as plain true.
    info.boolConstants = {{"B", 2}};
    return info;
}

// An empty vector may hand over a null pointer together with size 0, so LoadImage has to cope with
// that pair; the "empty" header case depends on it.
bool Load(CDebugFile& file, const Bytes& bytes)
{
    return file.LoadImage(bytes.data(), bytes.size());
}

// Lays out the current header: tag at offset 0, version at 4, packed size at 8, unpacked size at
// 12, then eight bytes of payload. A packed size of 8 therefore fits exactly and 9 runs past the
// end. The payload holds zero bytes, which is why its length is passed explicitly.
Bytes Header(std::int32_t version, std::int32_t packed, std::int32_t unpacked)
{
    fileimage::CFileImageMaker out;
    out.WriteText("TDBG");
    out.WriteInt(version);
    out.WriteInt(packed);
    out.WriteInt(unpacked);
    out.WriteBytes("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    return out.bytes;
}

// A body in which the count at `offset` is replaced.
Bytes WithInt(Bytes body, std::size_t offset, std::int32_t value)
{
    std::memcpy(body.data() + offset, &value, 4);
    return body;
}

TEST(DebugFileTest, EveryVersionReadsToTheSameRecords)
{
    for (std::int32_t version = 3; version <= 7; ++version) {
        // Adds the version to every failure message inside the loop, which otherwise would not
        // tell which of the five layouts broke.
        SCOPED_TRACE(version);
        CDebugFile file;
        ASSERT_TRUE(Load(file, qcfasm::BuildDebugInfo(Sample(version))));
        EXPECT_TRUE(file.IsDebugMode());
        ASSERT_EQ(file.GetFileCount(), 1u);
        EXPECT_STREQ(file.GetFileName(0), "main.qasm");
        IMemory* text = file.GetFileText(0);
        ASSERT_NE(text, nullptr);
        // The text has 8 + 1 + 8 = 17 characters, and the terminating zero counts as well, which
        // makes 18. Readers may thus treat the data as a C string.
        ASSERT_EQ(text->GetSize(), 18);
        EXPECT_STREQ(reinterpret_cast<const char*>(text->GetData()), "line one\nline two");

        ASSERT_EQ(file.GetFunctionCount(), 1u);
        // Compares pointers, not contents: a lookup by name must give the same object as a lookup
        // by index.
        EXPECT_EQ(file.FindFunction("main"), file.GetFunction(0));
        EXPECT_STREQ(file.GetFunction(0)->GetText(), "t");
        EXPECT_EQ(file.GetFunction(0)->GetValue(), 4);
        // Versions 3 and 4 build the signature from the arguments.
        EXPECT_STREQ(file.GetFunction(0)->GetSignature(), version <= 4 ? "main()" : "void main()");
        ASSERT_EQ(file.GetStructCount(), 1u);
        IDebugFileStruct* record = file.GetStruct(0);
        EXPECT_STREQ(record->GetName(), "S");
        EXPECT_STREQ(record->GetText(), "st");
        EXPECT_EQ(record->GetValue(), 9);
        ASSERT_EQ(record->GetMethodCount(), 1);
        EXPECT_STREQ(record->GetMethod(0)->GetName(), "S::Draw");
        EXPECT_EQ(record->GetMethod(1), nullptr);
        EXPECT_EQ(record->GetMethod(-1), nullptr);

        ASSERT_EQ(file.GetVarSourceCount(0), 1u);
        IDebugFileVarSource* global = file.GetVarSource(0, 0);
        EXPECT_STREQ(global->GetName(), "gCount");
        EXPECT_EQ(global->GetPosition1(), 3);
        EXPECT_EQ(global->GetPosition2(), 0) << "stored from 1";
        EXPECT_EQ(global->GetPosition3(), 7);
        EXPECT_EQ(global->GetPosition4(), 9);
        EXPECT_EQ(global->GetIndex(), 2);
        EXPECT_EQ(global->GetType()->GetTypeCode(), 10);
        EXPECT_EQ(global->GetFunctionNumber(), -1);
        EXPECT_STREQ(global->GetStringValue(), "s");

        // The writer gets the constants for every version, but they exist in the format only from
        // 7 on. For older ones a lookup must answer false, 0 or null instead of failing.
        const bool constants = version >= 7;
        EXPECT_EQ(file.HasIntConstant("I"), constants);
        EXPECT_EQ(file.GetIntConstant("I"), constants ? 42 : 0);
        EXPECT_EQ(file.HasFloatConstant("F"), constants);
        EXPECT_EQ(file.GetFloatConstant("F"), constants ? 0.5f : 0.0f);
        EXPECT_EQ(file.HasStringConstant("S"), constants);
        if (constants) {
            EXPECT_STREQ(file.GetStringConstant("S"), "ketri");
        } else {
            EXPECT_EQ(file.GetStringConstant("S"), nullptr);
        }
        EXPECT_EQ(file.HasBoolConstant("B"), constants);
        EXPECT_EQ(file.GetBoolConstant("B"), constants);
    }
}

// The sample has one file, one global, one function and one structure, so index 1 is the first one
// past each list. Null names count as not found, and a type without elements answers null for
// element 0, which lets callers walk down a type until they reach null.
TEST(DebugFileTest, IndicesOutsideTheListsAnswerNothing)
{
    CDebugFile file;
    ASSERT_TRUE(Load(file, qcfasm::BuildDebugInfo(Sample(7))));
    EXPECT_EQ(file.GetFileName(1), nullptr);
    EXPECT_EQ(file.GetFileName(-1), nullptr);
    EXPECT_EQ(file.GetFileText(1), nullptr);
    EXPECT_EQ(file.GetVarSourceCount(-1), 0u);
    EXPECT_EQ(file.GetVarSource(0, 1), nullptr);
    EXPECT_EQ(file.GetVarSource(1, 0), nullptr);
    EXPECT_EQ(file.GetFunction(1), nullptr);
    EXPECT_EQ(file.GetStruct(1), nullptr);
    EXPECT_EQ(file.FindFunction("absent"), nullptr);
    EXPECT_EQ(file.FindFunction(nullptr), nullptr);
    EXPECT_FALSE(file.HasIntConstant(nullptr));
    EXPECT_EQ(file.GetVarSource(0, 0)->GetType()->GetElement(0), nullptr);
}

TEST(DebugFileTest, LineTableMapsPositionsAndLines)
{
    DebugInfo info = Sample(7);
    qcfasm::DebugSourceFile second;
    second.name = "second.qasm";
    // The second file begins at 20, above the first file's last position of 12, so the ranges do
    // not overlap and a position belongs to one file at most.
    second.lines = {20, 30};
    info.files.push_back(second);
    CDebugFile file;
    ASSERT_TRUE(Load(file, qcfasm::BuildDebugInfo(info)));

    struct Case {
        std::uint32_t position;
        std::int32_t file;
        std::int32_t line;
    };
    // The last line with code only bounds the one before it.
    const Case positions[] = {{5, 0, 0},   {7, 0, 0},  {9, 0, 2},    {10, 0, 2},           {12, -1, -1},
                              {4, -1, -1}, {25, 1, 0}, {30, -1, -1}, {0xFFFFFFFFu, -1, -1}};
    for (const Case& c : positions) {
        // Preset to a value no case expects, so the checks prove that a failed search writes -1 to
        // both outputs rather than leaving them alone.
        std::int32_t found = 99;
        std::int32_t line = 99;
        EXPECT_EQ(file.FindPosition(found, line, c.position), c.file >= 0) << c.position;
        EXPECT_EQ(found, c.file) << c.position;
        EXPECT_EQ(line, c.line) << c.position;
    }

    struct AddressCase {
        std::int32_t file;
        std::int32_t line;
        bool found;
        std::uint32_t position;
    };
    const AddressCase addresses[] = {{0, 0, true, 5},  {0, 1, true, 5},  {0, 3, true, 9},
                                     {0, 4, true, 12}, {0, 5, false, 0}, {0, -1, false, 0},
                                     {2, 0, false, 0}, {-1, 0, false, 0}};
    for (const AddressCase& c : addresses) {
        std::uint32_t position = 0;
        EXPECT_EQ(file.GetLineAddress(c.file, c.line, position), c.found) << c.file << ":" << c.line;
        // The output is compared after a success alone, so callers cannot count on its value when
        // the call returns false.
        if (c.found) {
            EXPECT_EQ(position, c.position) << c.file << ":" << c.line;
        }
    }
}

TEST(DebugFileTest, LinesWithoutCodeBeforeTheFirstHaveNoAddress)
{
    DebugInfo info = Sample(7);
    info.files[0].lines = {-1, -1, 8};
    CDebugFile file;
    ASSERT_TRUE(Load(file, qcfasm::BuildDebugInfo(info)));
    std::uint32_t position = 0;
    EXPECT_FALSE(file.GetLineAddress(0, 1, position));
    EXPECT_TRUE(file.GetLineAddress(0, 2, position));
    EXPECT_EQ(position, 8u);
}

TEST(DebugFileTest, OldSignaturesAreBuiltFromTheArguments)
{
    DebugInfo info = Sample(4);
    // Refers to an element of `info.functions`, so it must not be used after the push_back further
    // down, which may move the elements.
    DebugFunction& f = info.functions[0];
    f.name = "f";
    qcfasm::DebugArgument count{Type(10), "count", 0};
    qcfasm::DebugArgument name{Type(12), "name", 0};
    f.arguments = {count, name};
    DebugFunction g = f;
    g.name = "g";
    DebugType list = Type(79);
    list.dimensions = 0;
    DebugType nested = Type(79);
    nested.dimensions = 1;
    DebugType ref = Type(21, "S");
    // Covers each form of argument text. An array with 0 dimensions prints one `array<>`, and 1
    // dimension adds another around it. Code 21 prints `ref` and the type's own name, 51 prints
    // `ref bool`, and an unknown code such as 99 prints three question marks instead of failing
    // the load.
    g.arguments = {{list, "a", 1}, {nested, "b", 0}, {ref, "c", 0}, {Type(51), "d", 0}, {Type(99), "e", 0}};
    info.functions.push_back(g);
    CDebugFile file;
    ASSERT_TRUE(Load(file, qcfasm::BuildDebugInfo(info)));
    EXPECT_STREQ(file.FindFunction("f")->GetSignature(), "f(int count, string name)");
    // The backslashes keep the question marks before `>` from forming a trigraph, which some
    // language modes would turn into a closing brace.
    EXPECT_STREQ(file.FindFunction("g")->GetSignature(),
                 "g(array<?\?\?> a, array<array<?\?\?>> b, ref S c, ref bool d, ??? e)");
}

TEST(DebugFileTest, OldArrayTypesNestByDimension)
{
    DebugInfo info = Sample(5);
    DebugType grid = Type(79, "G");
    // Before version 6 an array type carries a number of dimensions in place of its elements, and
    // the reader builds the chain of elements from it. With 2 dimensions the walk below visits 1 +
    // 2 + 1 = 4 types, all with the outer code and name.
    grid.dimensions = 2;
    info.files[0].varSources[0].type = grid;
    CDebugFile file;
    ASSERT_TRUE(Load(file, qcfasm::BuildDebugInfo(info)));
    const IDebugFileObjType* type = file.GetVarSource(0, 0)->GetType();
    int depth = 0;
    for (; type != nullptr; type = type->GetElement(0), ++depth) {
        EXPECT_EQ(type->GetTypeCode(), 79);
        EXPECT_EQ(type->GetName(), "G");
        EXPECT_LE(type->GetElementCount(), 1);
    }
    EXPECT_EQ(depth, 4) << "the type, one level per dimension and the innermost element";

    info.files[0].varSources[0].type = Type(10);
    info.files[0].varSources[0].type.dimensions = 3;
    // Loading again into the same object must replace the earlier records, or the global would
    // still show the nested array.
    ASSERT_TRUE(Load(file, qcfasm::BuildDebugInfo(info)));
    EXPECT_EQ(file.GetVarSource(0, 0)->GetType()->GetElementCount(), 0) << "only array codes nest";
}

TEST(DebugFileTest, CurrentTypesKeepTheirElements)
{
    DebugInfo info = Sample(6);
    info.files[0].varSources[0].type = Type(79, "", {Type(13, "S")});
    CDebugFile file;
    ASSERT_TRUE(Load(file, qcfasm::BuildDebugInfo(info)));
    const IDebugFileObjType* type = file.GetVarSource(0, 0)->GetType();
    ASSERT_EQ(type->GetElementCount(), 1);
    EXPECT_EQ(type->GetElement(0)->GetName(), "S");
    EXPECT_EQ(type->GetElement(0)->GetElementCount(), 0);
}

// Gives a chain of `depth` types in all: code 79 on the outside and code 10 at the innermost. A
// depth of 1 is the plain type, and 3 is 79, 79, 10.
DebugType Nested(int depth)
{
    DebugType type = Type(10);
    for (int i = 1; i < depth; ++i) {
        // Moved in, not copied: copying the chain at every level made deep cases cost seconds.
        DebugType outer = Type(79);
        outer.elements.push_back(std::move(type));
        type = std::move(outer);
    }
    return type;
}

TEST(DebugFileTest, TypeNestingIsBounded)
{
    struct Case {
        std::int32_t version;
        int depth;
        std::int32_t dimensions;
        bool loads;
    };
    // From version 6 the nesting comes from `depth`, before that from `dimensions`, so each case
    // uses one of the two. The pair around kMaxTypeDepth pins the limit as inclusive. A huge or
    // negative number of dimensions must fail the load, since the reader would otherwise build
    // that many levels from a few bytes.
    const Case cases[] = {
        {7, debugfile::kMaxTypeDepth, 0, true},
        {7, debugfile::kMaxTypeDepth + 1, 0, false},
        {7, 5000, 0, false},
        {5, 1, 40, true},
        {5, 1, 1000000, false},
        {5, 1, -1, false},
    };
    for (const Case& c : cases) {
        DebugInfo info = Sample(c.version);
        DebugType type = c.version >= 6 ? Nested(c.depth) : Type(79);
        type.dimensions = c.dimensions;
        info.files[0].varSources[0].type = std::move(type);
        CDebugFile file;
        EXPECT_EQ(Load(file, qcfasm::BuildDebugInfo(info)), c.loads) << c.version << " " << c.depth;
        EXPECT_EQ(file.IsDebugMode(), c.loads);
    }
}

TEST(DebugFileTest, HeaderErrorsFailTheLoad)
{
    const Bytes good = qcfasm::BuildDebugInfo(Sample(7));
    Bytes version2 = good;
    version2[4] = 2;
    Bytes noKey = qcfasm::BuildDebugInfo(Sample(3));
    // In version 3 the key follows the tag and the version, so offset 8 is its first letter. In
    // the current layout the same offset holds the packed size.
    noKey[8] = 'X';
    Bytes badTag = good;
    badTag[0] = 'X';
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // The size cases start from 8 and 8 and change one of the two. The last of them asks for 8 *
    // 1032 + 65 = 8321 bytes, more than eight packed bytes can yield at deflate's best ratio of
    // about 1032 to 1, so the size is refused although it may be far below the cap.
    const Case cases[] = {
        {"version 2", version2},
        {"version 3 without KEYC", noKey},
        {"wrong tag", badTag},
        {"packed size 0", Header(7, 0, 8)},
        {"unpacked size 0", Header(7, 8, 0)},
        {"negative packed size", Header(7, -8, 8)},
        {"packed size past the end", Header(7, 9, 8)},
        {"unpacked size above the cap", Header(7, 8, debugfile::kMaxUnpackedSize + 1)},
        {"unpacked size beyond any deflate ratio", Header(7, 8, 8 * 1032 + 65)},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        CDebugFile file;
        EXPECT_FALSE(Load(file, c.bytes)) << c.name;
        EXPECT_FALSE(file.IsDebugMode()) << c.name;
    }
}

TEST(DebugFileTest, NegativeCountsAndLengthsAreFormatErrors)
{
    DebugInfo info;
    info.version = 7;
    // A single file without lines, functions or constants keeps every count at a fixed offset,
    // which the table of cases needs.
    info.files.resize(1);
    info.files[0].name = "a";
    info.files[0].text = "xy";
    const Bytes body = qcfasm::BuildDebugBody(info);
    // file count, line count, name "a\0", text length, text "xy", functions,
    // structures, four constant counts, variable references.
    ASSERT_EQ(body.size(), 4u + 4 + 2 + 4 + 2 + 4 + 4 + 16 + 4);
    struct Case {
        const char* name;
        std::size_t offset;
        std::int32_t value;
        bool loads;
    };
    // Negative counts are not treated alike. For lines and integer constants they mean an empty
    // list and the load succeeds; for files, text, functions, structures and variable references
    // they fail it. A count larger than the rest of the body can hold fails too.
    const Case cases[] = {
        {"files", 0, -1, false},        {"files beyond the body", 0, 0x10000000, false},
        {"lines", 4, -5, true},         {"lines beyond the body", 4, 1000, false},
        {"text length", 10, -1, false}, {"text length beyond the body", 10, 1000, false},
        {"functions", 16, -1, false},   {"functions beyond the body", 16, 0x7FFFFFFF, false},
        {"structures", 20, -1, false},  {"int constants", 24, -3, true},
        {"var sources", 40, -1, false}, {"var sources beyond the body", 40, 2, false},
    };
    for (const Case& c : cases) {
        CDebugFile file;
        EXPECT_EQ(Load(file, qcfasm::PackDebugInfo(7, WithInt(body, c.offset, c.value))), c.loads) << c.name;
    }
    CDebugFile file;
    // The untouched body loads, so the failures above come from the replaced counts and not from
    // the small sample.
    ASSERT_TRUE(Load(file, qcfasm::PackDebugInfo(7, body)));
}

TEST(DebugFileTest, ShortStreamsLeaveZerosAndLongOnesFail)
{
    const Bytes body = qcfasm::BuildDebugBody(Sample(7));
    Bytes packed = qcfasm::PackDebugInfo(7, body);
    // The unpacked size sits at offset 12 in the current layout.
    CDebugFile file;
    // Claims 64 bytes more than the stream yields. The load succeeds and the rest of the buffer
    // counts as zeros. One byte too few fails, as the stream does not fit.
    ASSERT_TRUE(Load(file, WithInt(packed, 12, static_cast<std::int32_t>(body.size()) + 64)));
    EXPECT_EQ(file.GetFunctionCount(), 1u);
    EXPECT_FALSE(Load(file, WithInt(packed, 12, static_cast<std::int32_t>(body.size()) - 1)));
    // The same object held a good load before, so this also shows that a failed load leaves no
    // debug mode behind from the earlier one.
    EXPECT_FALSE(file.IsDebugMode());
}

TEST(DebugFileTest, DamagedFilesFailCleanly)
{
    const Bytes good = qcfasm::BuildDebugInfo(Sample(7));
    for (std::size_t n = 0; n < good.size(); ++n) {
        CDebugFile file;
        EXPECT_FALSE(Load(file, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)))) << n;
    }
    for (std::size_t i = 0; i < good.size(); ++i) {
        Bytes flipped = good;
        flipped[i] ^= 0xFF;
        CDebugFile file;
        // The result is ignored on purpose, since the test does not say which flipped bytes must
        // be refused. It asks that the reader returns for each of them without a crash.
        Load(file, flipped);
    }
    // Damage inside the body reaches the record readers past zlib's checksum.
    for (std::int32_t version : {4, 7}) {
        const Bytes body = qcfasm::BuildDebugBody(Sample(version));
        for (std::size_t n = 0; n < body.size(); ++n) {
            CDebugFile file;
            // Packed anew with its own size and checksum, so every cut reaches the record readers,
            // and they must notice that the data ends early.
            Bytes cut(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_FALSE(Load(file, qcfasm::PackDebugInfo(version, cut))) << version << " " << n;
        }
        for (std::size_t i = 0; i < body.size(); ++i) {
            Bytes flipped = body;
            flipped[i] ^= 0xFF;
            CDebugFile file;
            if (Load(file, qcfasm::PackDebugInfo(version, flipped))) {
                // A flipped byte may still give readable records, such as another letter in a
                // name. A different number of files, however, would mean that a damaged count was
                // accepted.
                EXPECT_EQ(file.GetFileCount(), 1u);
            }
        }
    }
}

}  // namespace
