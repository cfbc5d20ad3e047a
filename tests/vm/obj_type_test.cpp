/*
 * Checks how script types are described: their printed names, slot counts, nesting depths,
 * equality and two stored forms. A type holds a code, an index into the program's structs,
 * delegates or enums, and a list of element types. Names are looked up in the currently loaded
 * program, which is shared state, so tests that need names keep a LoadedProgram alive and others
 * rely on none being loaded. The binary form is written by number, while the saved form goes by
 * name and is resolved against whichever program is loaded when it is read.
 */
#include <gtest/gtest.h>

#include "base/file_image.h"
#include "base/memory.h"
#include "qcfasm/program_writer.h"
#include "vm/obj_type.h"
#include "vm/program_image.h"

namespace {

using ryn3vm::CObjType;
namespace typecode = ryn3vm::typecode;

// Builds a composite with a single element and index -1, as an array or optional refers to no
// declaration of its own.
CObjType Of(int code, CObjType element)
{
    return CObjType(code, -1, {std::move(element)});
}

// A loaded program with struct 0 "Point", delegate 0 "OnClick" and enum 0 "Colour".
class LoadedProgram {
public:
    // Builds a small program in memory and loads it, which also makes it the current one for name
    // lookups until this object ends. Struct 1 is "Size".
    LoadedProgram()
    {
        qcfasm::CProgramWriter writer;
        writer.AddStruct({"Point", {}, -1, -1, {}});
        writer.AddStruct({"Size", {}, -1, -1, {}});
        ryn3vm::FunctionDesc delegate;
        delegate.name = "OnClick";
        delegate.returnType = CObjType(typecode::kVoid);
        writer.AddDelegate(delegate);
        writer.AddEnum("Colour");
        const auto bytes = writer.Build();
        // Kept as a flag because fatal assertions cannot be used in a constructor; each test
        // asserts it before going on.
        loaded = image.LoadProgram(bytes.data(), bytes.size(), "types.qcf");
    }

    ryn3vm::CProgramImage image;
    bool loaded = false;
};

TEST(ObjType, PrintedNames)
{
    LoadedProgram program;
    ASSERT_TRUE(program.loaded);
    const CObjType point(typecode::kStruct, 0);
    const std::vector<std::pair<CObjType, std::string>> rows = {
        {CObjType(typecode::kInt), "int"},
        {CObjType(typecode::kRefBool), "ref bool"},
        {point, "Point"},
        {CObjType(typecode::kRefStruct, 1), "ref Size"},
        {CObjType(typecode::kRefStructValue, 0), "ref Point"},
        {CObjType(typecode::kDelegate, 0), "OnClick"},
        {CObjType(typecode::kRefDelegate, 0), "ref OnClick"},
        {CObjType(typecode::kEnum, 0), "Colour"},
        {CObjType(typecode::kRefEnum, 0), "ref Colour"},
        {Of(typecode::kArray, CObjType(typecode::kRefString)), "array<ref string>"},
        {Of(typecode::kRefArray, Of(typecode::kArray, CObjType(typecode::kInt))), "ref array<array<int>>"},
        {CObjType::MakeRef(CObjType(typecode::kFloat)), "float&"},
        {Of(typecode::kOptional, Of(typecode::kOptional, CObjType(typecode::kInt))), "int??"},
        {Of(typecode::kRefOptional, point), "ref Point?"},
        {CObjType(typecode::kStruct, 2), "struct"},
        {CObjType(typecode::kStruct, -1), "struct"},
        {CObjType(typecode::kDelegate, 5), "delegate"},
        {CObjType(typecode::kRefEnum, 1), "ref enum"},
        {CObjType(typecode::kVoid), "unknown_type"},
        {CObjType(typecode::kGenericRefStruct, 0), "unknown_type"},
        {CObjType(), "unknown_type"},
        {CObjType(typecode::kMethod), "unknown_type"},
        // A composite without its element prints the element as unknown.
        {CObjType(typecode::kArray), "array<unknown_type>"},
    };
    for (const auto& [type, name] : rows) {
        EXPECT_EQ(type.GetTypeName(), name) << type.GetCode();
    }
    // GetName gives the bare declared name without "ref", even for a code that GetTypeName prints
    // as unknown, and is empty for types with no declaration.
    EXPECT_EQ(CObjType(typecode::kRefStruct, 1).GetName(), "Size");
    EXPECT_EQ(CObjType(typecode::kGenericRefStruct, 0).GetName(), "Point");
    EXPECT_EQ(CObjType(typecode::kInt).GetName(), "");
}

TEST(ObjType, NamesAreEmptyWithoutAProgram)
{
    // Guards the premise: a program still loaded from an earlier test would supply names and make
    // the checks below meaningless.
    ASSERT_EQ(ryn3vm::GetCurrentProgramImage(), nullptr);
    EXPECT_EQ(CObjType(typecode::kStruct, 0).GetTypeName(), "");
    // The prefix comes from the type code alone, so it stays when the name is empty.
    EXPECT_EQ(CObjType(typecode::kRefDelegate, 0).GetTypeName(), "ref ");
    EXPECT_EQ(CObjType(typecode::kInt).GetTypeName(), "int");
}

TEST(ObjType, SlotCountsAndReferenceCodes)
{
    // Expected answers for one type; -1 in the last two columns means the type is not a MakeRef
    // wrapper with a matching reference code.
    struct Row {
        CObjType type;
        int slots;
        int refCode;
        int refSlots;
    };
    // An optional takes one slot more than its innermost value: 1 + 1 for int, 2 + 1 for ref int.
    // Nesting adds nothing, so an optional of an optional int also takes 2.
    const std::vector<Row> rows = {
        {CObjType(typecode::kInt), 1, -1, -1},
        {CObjType(typecode::kRefInt), 2, -1, -1},
        {CObjType(typecode::kRefString), 1, -1, -1},
        {CObjType(typecode::kRefStructValue), 2, -1, -1},
        {CObjType(typecode::kRefEnum), 2, -1, -1},
        {CObjType(typecode::kRefOptional), 2, -1, -1},
        {CObjType(typecode::kVoid), 0, -1, -1},
        {CObjType(typecode::kGenericRefStruct), 0, -1, -1},
        {Of(typecode::kOptional, CObjType(typecode::kInt)), 2, -1, -1},
        {Of(typecode::kOptional, Of(typecode::kOptional, CObjType(typecode::kInt))), 2, -1, -1},
        {Of(typecode::kOptional, CObjType(typecode::kRefInt)), 3, -1, -1},
        {CObjType::MakeRef(CObjType(typecode::kString)), 1, typecode::kRefString, 1},
        {CObjType::MakeRef(CObjType(typecode::kInt)), 2, typecode::kRefInt, 2},
        {CObjType::MakeRef(CObjType(typecode::kDelegate, 3)), 1, typecode::kRefDelegate, 1},
        {CObjType::MakeRef(CObjType(typecode::kGenericRefStruct, 1)), 2, typecode::kRefStructValue, 2},
        {CObjType::MakeRef(Of(typecode::kOptional, CObjType(typecode::kInt))), 2, typecode::kRefOptional, 2},
        {CObjType::MakeRef(CObjType(typecode::kVoid)), -1, -1, -1},
        {CObjType(typecode::kGenericRef), -1, -1, -1},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].type.GetSlotCount(), rows[i].slots);
        EXPECT_EQ(rows[i].type.GetRefTypeCode(), rows[i].refCode);
        EXPECT_EQ(rows[i].type.GetRefSlotCount(), rows[i].refSlots);
    }
    // The wrapper reports the index of the type it wraps, so delegate 3 stays delegate 3.
    EXPECT_EQ(CObjType::MakeRef(CObjType(typecode::kDelegate, 3)).GetIndex(), 3);
}

// Depth counts the further levels below the outermost one: -1 for a type that is no array at all,
// 0 for a plain array, 1 for an array of arrays. Optionals count the same way.
TEST(ObjType, DepthsAndLookThrough)
{
    const CObjType intArray = Of(typecode::kArray, CObjType(typecode::kInt));
    const CObjType arrayOfArrays = Of(typecode::kRefArray, intArray);
    EXPECT_EQ(CObjType(typecode::kInt).GetArrayDepth(), -1);
    EXPECT_EQ(intArray.GetArrayDepth(), 0);
    EXPECT_EQ(arrayOfArrays.GetArrayDepth(), 1);
    EXPECT_EQ(arrayOfArrays.GetBaseTypeCode(), typecode::kInt);
    // Looking through a MakeRef wrapper yields the reference code, kRefFloat, not the code of the
    // wrapped float.
    EXPECT_EQ(Of(typecode::kArray, CObjType::MakeRef(CObjType(typecode::kFloat))).GetBaseTypeCode(),
              typecode::kRefFloat);
    EXPECT_EQ(CObjType::MakeRef(CObjType(typecode::kBool)).GetBaseTypeCode(), typecode::kRefBool);

    const CObjType optional =
        Of(typecode::kRefOptional, Of(typecode::kOptional, CObjType(typecode::kString)));
    EXPECT_EQ(optional.GetOptionalDepth(), 1);
    EXPECT_EQ(CObjType(typecode::kString).GetOptionalDepth(), -1);
    EXPECT_EQ(optional.GetInnerTypeCode(), typecode::kString);
    EXPECT_EQ(Of(typecode::kOptional, CObjType::MakeRef(CObjType(typecode::kEnum))).GetInnerTypeCode(),
              typecode::kRefEnum);
    // Missing elements answer "none" rather than reading past the list.
    EXPECT_EQ(CObjType(typecode::kArray).GetBaseTypeCode(), -1);
    EXPECT_EQ(CObjType(typecode::kArray).GetArrayDepth(), 0);
}

// Equality covers the code, the index and the elements, so each inequality below changes one of
// them.
TEST(ObjType, EqualityIsDeep)
{
    const CObjType a = Of(typecode::kArray, CObjType(typecode::kStruct, 1));
    CObjType b = a;
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a == Of(typecode::kArray, CObjType(typecode::kStruct, 2)));
    EXPECT_FALSE(a == Of(typecode::kRefArray, CObjType(typecode::kStruct, 1)));
    EXPECT_FALSE(a == CObjType(typecode::kArray));
    // Changes only the outer index of the copy; the elements are still equal, and that alone must
    // make the two differ.
    b.SetIndex(4);
    EXPECT_FALSE(a == b);
    ASSERT_NE(a.GetElement(0), nullptr);
    EXPECT_EQ(a.GetElement(0)->GetTypeCode(), typecode::kStruct);
    // Positions outside the element list answer null on either side.
    EXPECT_EQ(a.GetElement(1), nullptr);
    EXPECT_EQ(a.GetElement(-1), nullptr);
}

// Writes an array of optional enums, reads it back whole, then tries each shorter length.
TEST(ObjType, ReadStopsAtTheEndOfTheData)
{
    fileimage::CFileImageMaker out;
    const CObjType type = Of(typecode::kArray, Of(typecode::kOptional, CObjType(typecode::kEnum, 2)));
    qcfasm::WriteTypeRecord(out, type);
    {
        fileimage::CFileImageAnalyser reader(out.bytes);
        CObjType read;
        ASSERT_TRUE(read.Read(reader));
        EXPECT_EQ(read, type);
        // The read must use exactly the bytes written, or a record following it would start at the
        // wrong place.
        EXPECT_EQ(reader.GetRemaining(), 0u);
    }
    // Starts at zero bytes, so empty input is covered, and stops one short of the full record. A
    // cut anywhere must make the read fail.
    for (std::size_t size = 0; size < out.bytes.size(); ++size) {
        fileimage::CFileImageAnalyser reader(out.bytes.data(), size);
        CObjType read;
        EXPECT_FALSE(read.Read(reader)) << size;
    }
}

// Saves three types under one program and loads them under another in which the same names have
// moved.
TEST(ObjType, SavedByNameSurvivesRenumbering)
{
    const CObjType type = Of(typecode::kArray, CObjType(typecode::kStruct, 1));
    const CObjType delegate(typecode::kRefDelegate, 0);
    memory::CFastMemory stream;
    {
        // Must also leave the stream empty, since the first load below expects the array right at
        // the start.
        EXPECT_FALSE(type.SaveByName(stream)) << "no program loaded";
        // Lives only in this block, so the first program is gone before the second is loaded and
        // names can resolve only against the new one.
        LoadedProgram program;
        ASSERT_TRUE(program.loaded);
        ASSERT_TRUE(type.SaveByName(stream));
        ASSERT_TRUE(delegate.SaveByName(stream));
        // The program has no enum 7, yet saving succeeds and stores the fallback name that would
        // be printed.
        ASSERT_TRUE(CObjType(typecode::kEnum, 7).SaveByName(stream));
    }
    // The same names at other numbers.
    qcfasm::CProgramWriter writer;
    // "Size" moves from struct 1 to 2 and "OnClick" from delegate 0 to 1, so a type restored by
    // its old number would be wrong.
    writer.AddStruct({"Other", {}, -1, -1, {}});
    writer.AddStruct({"Extra", {}, -1, -1, {}});
    writer.AddStruct({"Size", {}, -1, -1, {}});
    ryn3vm::FunctionDesc unrelated;
    unrelated.name = "Unrelated";
    writer.AddDelegate(unrelated);
    ryn3vm::FunctionDesc onClick;
    onClick.name = "OnClick";
    writer.AddDelegate(onClick);
    ryn3vm::CProgramImage renumbered;
    const auto bytes = writer.Build();
    ASSERT_TRUE(renumbered.LoadProgram(bytes.data(), bytes.size(), "types.qcf"));

    // The position after the last save is the number of bytes written, which is all that the
    // second stream receives.
    const std::int32_t written = stream.GetPosition();
    std::vector<std::uint8_t> content(stream.GetData(), stream.GetData() + written);
    memory::CFastMemory reading;
    ASSERT_TRUE(reading.Assign(content.data(), written));
    CObjType loaded;
    ASSERT_TRUE(loaded.LoadByName(reading));
    EXPECT_EQ(loaded, Of(typecode::kArray, CObjType(typecode::kStruct, 2)));
    ASSERT_TRUE(loaded.LoadByName(reading));
    EXPECT_EQ(loaded, CObjType(typecode::kRefDelegate, 1));
    ASSERT_TRUE(loaded.LoadByName(reading));
    EXPECT_EQ(loaded, CObjType(typecode::kEnum, -1)) << "the printed fallback name is no enum of the program";
    // Three records were saved, so a fourth load meets the end of the data and fails.
    EXPECT_FALSE(loaded.LoadByName(reading));
}

}  // namespace
