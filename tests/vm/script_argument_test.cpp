/*
 * Checks how script arguments are popped off the machine's stack, read as native values and given
 * up again. The parameter's type code, and for generic parameters the call's flags, decide how
 * many words FromParameter takes and how the readers interpret them. An argument popped by value
 * takes over the page reference the stack held, while one popped by reference adds its own.
 * Destroying or resetting an argument releases that reference, so inner scopes close before the
 * counts are compared.
 */
#include "vm/script_argument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/memory.h"
#include "heap_fixture.h"
#include "vm/script_value.h"
#include "vm/struct_page.h"

namespace {

using heaptest::HeapTest;
using heaptest::OptionalOf;
using ryn3vm::CObjType;
using ryn3vm::ScriptArgument;
namespace typecode = ryn3vm::typecode;
namespace genericflag = ryn3vm::genericflag;

class ArgumentTest : public HeapTest {
protected:
    // The words as a caller pushes them, then popped as one parameter.
    ScriptArgument Pop(const CObjType& parameter, const std::vector<std::int32_t>& words,
                       std::uint32_t flags = 0)
    {
        // The last word ends up on top, so a reference is written as page then index, and an
        // optional as value then null flag.
        for (const std::int32_t word : words) {
            stack.PushBack(word);
        }
        return ScriptArgument::FromParameter(parameter, flags, stack);
    }
    std::int32_t String(const char* text) { return table->CreateStringPage(text); }
    static std::int32_t Bits(float value)
    {
        // Copying keeps the bit pattern, which is how a float lies in a stack word: 1.5f becomes
        // 0x3FC00000, where a conversion would give 1.
        std::int32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        return bits;
    }

    memory::CFastIntVector stack;
};

TEST_F(ArgumentTest, ReadersConvertBetweenTheFourKinds)
{
    struct Row {
        const char* what;
        CObjType type;
        std::int32_t word;
        std::int32_t asInt;
        float asFloat;
        bool asBool;
        std::string asString;
    };
    // Float to int cuts towards zero, so -2.7 gives -2, and 3e9, above the int maximum of
    // 2147483647, gives INT32_MIN. Text is true unless empty, so "0" and "abc" are true though
    // both read as 0. A false bool reads as empty text, not as "0". Numbers in text are read up to
    // the first character that does not fit.
    const std::vector<Row> rows = {
        {"int", CObjType(typecode::kInt), 7, 7, 7.0f, true, "7"},
        {"int 0", CObjType(typecode::kInt), 0, 0, 0.0f, false, "0"},
        {"enum", CObjType(typecode::kEnum), -3, -3, -3.0f, true, "-3"},
        {"float", CObjType(typecode::kFloat), Bits(1.5f), 1, 1.5f, true, "1.500000"},
        {"negative float", CObjType(typecode::kFloat), Bits(-2.7f), -2, -2.7f, true, "-2.700000"},
        {"float past int", CObjType(typecode::kFloat), Bits(3e9f), INT32_MIN, 3e9f, true,
         "3000000000.000000"},
        {"bool true", CObjType(typecode::kBool), 1, 1, 1.0f, true, "1"},
        {"bool false", CObjType(typecode::kBool), 0, 0, 0.0f, false, ""},
        {"digits then letters", CObjType(typecode::kString), String("12ab"), 12, 12.0f, true, "12ab"},
        {"letters", CObjType(typecode::kString), String("abc"), 0, 0.0f, true, "abc"},
        {"space then digit", CObjType(typecode::kString), String(" 7"), 7, 7.0f, true, " 7"},
        {"zero text", CObjType(typecode::kString), String("0"), 0, 0.0f, true, "0"},
        {"empty text", CObjType(typecode::kString), String(""), 0, 0.0f, false, ""},
        {"float text", CObjType(typecode::kString), String("2.5x"), 2, 2.5f, true, "2.5x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const ScriptArgument argument = Pop(row.type, {row.word});
        EXPECT_EQ(argument.GetInt(), row.asInt);
        EXPECT_EQ(argument.GetFloat(), row.asFloat);
        EXPECT_EQ(argument.GetBool(), row.asBool);
        EXPECT_EQ(argument.GetString(), row.asString);
    }
    EXPECT_EQ(stack.GetSize(), 0);
    EXPECT_EQ(table->GetPageCount(), 0) << "value arguments gave back the strings' references";
}

TEST_F(ArgumentTest, NaNReadsAsTheIntegerIndefiniteValueAndTrue)
{
    // NaN compares unequal to zero, so it is true; having no int value, it reads like an overflow.
    const ScriptArgument argument = Pop(CObjType(typecode::kFloat), {Bits(std::nanf(""))});
    EXPECT_EQ(argument.GetInt(), INT32_MIN);
    EXPECT_TRUE(argument.GetBool());
}

TEST_F(ArgumentTest, OptionalsReadTheirValueOrFail)
{
    const CObjType optionalInt = OptionalOf(CObjType(typecode::kInt));
    const ScriptArgument null = Pop(optionalInt, {-1, 1});
    EXPECT_EQ(null.GetInt(), 0);
    EXPECT_EQ(null.GetString(), "");
    const ScriptArgument present = Pop(optionalInt, {5, 0});
    EXPECT_EQ(present.GetInt(), 5);
    EXPECT_EQ(present.GetString(), "5");

    const ScriptArgument text = Pop(OptionalOf(CObjType(typecode::kString)), {String("opt"), 0});
    EXPECT_EQ(text.GetString(), "opt");
}

TEST_F(ArgumentTest, GenericArgumentsReadByTheirFlags)
{
    const CObjType generic(typecode::kGenericParam);
    // The flags say how many words to take: optional adds the null flag on top, so {42, 1} is null
    // although 42 lies below it.
    const std::uint32_t optionalScalar = genericflag::kOptional | genericflag::kScalar;
    EXPECT_EQ(Pop(generic, {42, 1}, optionalScalar).GetInt(), 0) << "null flag set";
    EXPECT_EQ(Pop(generic, {42, 0}, optionalScalar).GetInt(), 42) << "the scalar lies in the page word";
    EXPECT_EQ(Pop(generic, {9}, genericflag::kScalar).GetInt(), 9);
    // A scalar carries no type, so the reader decides: GetInt took the 9 as it was, while GetFloat
    // takes its word as float bits without converting.
    EXPECT_EQ(Pop(generic, {Bits(2.0f)}, genericflag::kScalar).GetFloat(), 2.0f)
        << "the word read as float bits";
    EXPECT_EQ(Pop(generic, {String("g")}, genericflag::kPage).GetString(), "g");
}

TEST_F(ArgumentTest, GenericByReferenceParametersTakeTheCallsFlags)
{
    const CObjType byReference(typecode::kGenericRefParam);
    const int global = MakeGlobals();
    const ScriptArgument optional =
        Pop(byReference, {global, 0}, genericflag::kOptional | genericflag::kScalar);
    EXPECT_EQ(optional.GetType(), typecode::kGenericParam);
    // The optional flag is dropped and the by-reference flag added; whether it is a scalar or a
    // page is kept from the call.
    EXPECT_EQ(optional.flags, genericflag::kByReference | genericflag::kScalar);
    const ScriptArgument page = Pop(byReference, {global}, genericflag::kPage);
    EXPECT_EQ(page.flags, genericflag::kByReference | genericflag::kPage);
}

TEST_F(ArgumentTest, ReferenceArgumentsHoldAReferenceAndWriteThrough)
{
    const int global = MakeGlobals();
    {
        const ScriptArgument ref = Pop(CObjType(typecode::kRefInt), {global, 0});
        // One reference comes from MakeGlobals and one is added by the argument.
        EXPECT_EQ(table->GetRefCount(global), 2);
        ASSERT_NE(ref.GetRefInt(), nullptr);
        *ref.GetRefInt() = 31;
        EXPECT_EQ(ref.GetInt(), 31);
        EXPECT_EQ(ref.GetRefFloat(), nullptr) << "not a float reference";
        std::int32_t index = -1;
        EXPECT_TRUE(ref.GetIndex(index));
        EXPECT_EQ(index, 0);

        const ScriptArgument generic = Pop(CObjType::MakeRef(CObjType(typecode::kInt)), {global, 0});
        EXPECT_EQ(generic.GetInt(), 31);
        // Index 99 is past the end: the pointer is null, and GetInt falls back to 0.
        const ScriptArgument outside = Pop(CObjType(typecode::kRefInt), {global, 99});
        EXPECT_EQ(outside.GetRefInt(), nullptr);
        EXPECT_EQ(outside.GetInt(), 0);
    }
    EXPECT_EQ(table->GetRefCount(global), 1);
    EXPECT_EQ(table->GetGlobalPage(global)->GetSlots()[0], 31);
}

TEST_F(ArgumentTest, ValueArgumentsOwnTheReferenceTheStackGave)
{
    const int object = table->CreateStructPage(p.point, false);
    // Makes two references: the argument gives up one at the end of its scope, and the other keeps
    // the page alive for the last count.
    table->AddRef(object);
    {
        const ScriptArgument argument = Pop(CObjType(typecode::kStruct, p.point), {object});
        EXPECT_EQ(table->GetRefCount(object), 2) << "popping a value adds nothing";
    }
    EXPECT_EQ(table->GetRefCount(object), 1);
}

TEST_F(ArgumentTest, PageReadersIgnoreTheTypeCode)
{
    const int text = String("zero");
    // The test depends on the string lying at page 0, because that is the page an int argument's
    // page readers look at. GetArrayPage then fails on the page's own kind, and GetPageNumber on
    // the argument's type.
    ASSERT_EQ(text, 0);
    const ScriptArgument number = Pop(CObjType(typecode::kInt), {5});
    EXPECT_NE(number.GetStringPage(), nullptr) << "an int argument looks at page 0";
    EXPECT_EQ(number.GetArrayPage(), nullptr);
    std::int32_t page = 0;
    EXPECT_FALSE(number.GetPageNumber(page));
}

TEST_F(ArgumentTest, UnknownTypesAndShortStacksBecomeNone)
{
    stack.PushBack(1);
    const ScriptArgument unknown = ScriptArgument::FromParameter(CObjType(94), 0, stack);
    EXPECT_EQ(unknown.GetType(), typecode::kNone);
    EXPECT_EQ(stack.GetSize(), 1) << "nothing popped";

    // A reference to an int needs two words and finds none. The void parameter after it needs no
    // words, so it keeps its own type even with an empty stack.
    stack.Resize(0);
    const ScriptArgument missing = ScriptArgument::FromParameter(CObjType(typecode::kRefInt), 0, stack);
    EXPECT_EQ(missing.GetType(), typecode::kNone);
    const ScriptArgument none = ScriptArgument::FromParameter(CObjType(typecode::kVoid), 0, stack);
    EXPECT_EQ(none.GetType(), typecode::kVoid);
}

TEST_F(ArgumentTest, MovesLeaveTheSourceOwningNothing)
{
    const int text = String("moved");
    ScriptArgument first = Pop(CObjType(typecode::kString), {text});
    ScriptArgument second(std::move(first));
    EXPECT_EQ(first.GetType(), typecode::kNone);
    // Resetting the moved-from argument must leave the page alone, since its one reference now
    // belongs to second. That reference ends up in third, whose Reset frees the page.
    first.Reset();
    EXPECT_TRUE(table->Exists(text));
    ScriptArgument third;
    third = std::move(second);
    EXPECT_EQ(third.GetString(), "moved");
    third.Reset();
    EXPECT_FALSE(table->Exists(text));
}

TEST_F(ArgumentTest, MethodReferencesRunThroughTheMachine)
{
    const int object = table->CreateStructPage(p.point, false);
    const ScriptArgument method = Pop(CObjType(typecode::kMethod), {object, p.f});
    std::vector<ryn3vm::ScriptValue> arguments;
    const ScriptArgument result = method.InvokeMethod(arguments);
    EXPECT_EQ(result.GetType(), typecode::kVoid);
    EXPECT_EQ(runner.calls.back(), std::make_pair(p.f, object));
    // kVoid above means the method ran and returned nothing; kNone means there was no method to
    // run.
    EXPECT_EQ(Pop(CObjType(typecode::kInt), {1}).InvokeMethod(arguments).GetType(), typecode::kNone);
}

}  // namespace
