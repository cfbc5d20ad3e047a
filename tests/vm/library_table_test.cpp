/*
 * Checks how numbered library functions are found and called. A table maps a number to a handler,
 * a call frame gives that handler its typed arguments, and results come back as script values
 * whose strings live in the current page table. The later tests cover the shortcut around the
 * dispatcher: a table is offered under a dispatcher's address, and a lookup by that address, a
 * function number and an argument count yields the handler. Plain C++ functions add a second form
 * that reads raw stack words, which must agree with the frame form. Tables, dispatchers and offers
 * are file-scope constants that the tests share.
 */
#include "vm/library_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vm/array_page.h"
#include "vm/obj_type.h"
#include "vm/page_table.h"
#include "vm/string_page.h"

namespace {

namespace typecode = ryn3vm::typecode;
using ryn3vm::CCallFrame;
using ryn3vm::ScriptValue;

// Echoes what the frame read, so the test sees the rule for missing arguments.
ScriptValue Describe(const CCallFrame& call)
{
    // The fallbacks -7, "none" and 2.5 differ from the values the tests pass in, so the text shows
    // for each position whether an argument or its fallback was read. Bool and Array take no
    // fallback here and answer false and null when the argument is missing. The last field is the
    // frame's length.
    return ScriptValue::MakeString(std::to_string(call.Int(0, -7)) + "|" + call.String(1, "none") + "|" +
                                   std::to_string(call.Float(2, 2.5f)) + "|" + (call.Bool(3) ? "t" : "f") +
                                   "|" + (call.Array(4) == nullptr ? "null" : "array") + "|" +
                                   std::to_string(call.Count()));
}

ScriptValue Answer(const CCallFrame&)
{
    return ScriptValue::MakeInt(42);
}

// The entries are out of order and numbers 1 and 2 are left free on purpose of the tests below,
// which look up the gaps and expect the assembler block to be sorted by number.
const ryn3vm::SLibraryFunction kFunctions[] = {
    {3, "Answer", "int Answer()", &Answer},
    {0, "Describe", "string Describe(int a, string b, float c, bool d, array<int> e)", &Describe},
};
const ryn3vm::CLibraryTable kTable("Test", kFunctions);

class LibraryTableTest : public ::testing::Test {
protected:
    // Handlers build string results without being given a table, so the fixture makes its own
    // table the current one. The destructor takes it back before the member is destroyed, so no
    // pointer to a dead table stays behind.
    LibraryTableTest() { ryn3vm::SetCurrentPageTable(&table); }
    ~LibraryTableTest() override { ryn3vm::SetCurrentPageTable(nullptr); }

    std::string Text(const ScriptValue& value)
    {
        EXPECT_EQ(value.type, typecode::kString);
        auto* page = table.GetStringPage(value.page);
        // A value without a string page gives a marker text, so the comparison fails readably
        // instead of reading through a null pointer.
        return page != nullptr ? page->GetText() : "<no page>";
    }

    ryn3vm::CPageTable table{nullptr, nullptr};
};

TEST_F(LibraryTableTest, PresentArgumentsConvertAndMissingOnesReadTheirFallback)
{
    // The frame stops after two of the five declared arguments. Calling the handler directly skips
    // the length check that Dispatch makes, so the fallbacks for positions 2 to 4 can be seen.
    std::vector<ryn3vm::ScriptArgument> frame(2);
    frame[0].descriptor = ryn3vm::CObjType(typecode::kInt);
    frame[0].value = 12;
    frame[1].descriptor = ryn3vm::CObjType(typecode::kString);
    frame[1].page = table.CreateStringPage("34");

    EXPECT_EQ(Text(Describe(CCallFrame(kTable, 0, &frame))), "12|34|2.500000|f|null|2");
    // A null frame behaves as an empty one: the count is 0 and every position reads its fallback.
    EXPECT_EQ(Text(Describe(CCallFrame(kTable, 0, nullptr))), "-7|none|2.500000|f|null|0");
    // Int on a string argument parses its text, so "34" reads as 34. RefInt on a plain int answers
    // null, since the argument names no variable.
    EXPECT_EQ(CCallFrame(kTable, 0, &frame).Int(1), 34);
    EXPECT_EQ(CCallFrame(kTable, 0, &frame).RefInt(0), nullptr);
}

TEST_F(LibraryTableTest, AStringObjectIsAnyArgumentNamingAStringPage)
{
    const int text = table.CreateStringPage("before");
    std::vector<ryn3vm::ScriptArgument> frame(4);
    frame[0].descriptor = ryn3vm::CObjType(typecode::kString);
    frame[0].page = text;
    // One reference is added for each argument that names the page, next to the one from its
    // creation.
    table.AddRef(text);
    frame[1].descriptor = ryn3vm::CObjType(typecode::kRefString);
    frame[1].page = text;
    table.AddRef(text);
    // Neither an int nor a page of another kind is a string object.
    frame[2].descriptor = ryn3vm::CObjType(typecode::kInt);
    // The int carries the very number of the string page, so it is the descriptor and not the
    // value that must rule it out. Argument 3 names a real page, but one of the wrong kind, and
    // position 4 lies past the frame.
    frame[2].value = static_cast<std::uint32_t>(text);
    frame[3].descriptor = ryn3vm::CObjType(typecode::kArray, -1, {ryn3vm::CObjType(typecode::kInt)});
    frame[3].page = table.CreateArrayPage(ryn3vm::CObjType(typecode::kInt));

    const CCallFrame call(kTable, 0, &frame);
    EXPECT_TRUE(call.SetString(0, "plain"));
    EXPECT_EQ(table.GetStringPage(text)->GetText(), std::string("plain"));
    EXPECT_TRUE(call.SetString(1, "by reference"));
    EXPECT_EQ(table.GetStringPage(text)->GetText(), std::string("by reference"));
    EXPECT_EQ(call.RefString(2), nullptr);
    EXPECT_FALSE(call.SetString(2, "x"));
    EXPECT_EQ(call.RefString(3), nullptr);
    EXPECT_EQ(call.RefString(4), nullptr);
    // The refused write through argument 2 left the page as the last successful write had it.
    EXPECT_EQ(table.GetStringPage(text)->GetText(), std::string("by reference"));
}

// Each case writes 7 (or 2.5, or true) through argument 0 into slot `index` of
// `page`; a write that cannot land changes no slot of the array.
TEST_F(LibraryTableTest, ReferenceWritesLandOnlyInTheVariableTheyName)
{
    enum class EWrite { Int, Float, Bool };
    const int array = table.CreateArrayPage(ryn3vm::CObjType(typecode::kInt));
    ASSERT_TRUE(table.GetArrayPage(array)->Alloc(3));
    const int text = table.CreateStringPage("text");
    struct SCase {
        const char* name;
        int code;
        int page;
        std::int32_t index;
        EWrite write;
        bool lands;
    };
    // An int write also lands through a bool or enum reference, but int and float references are
    // not interchangeable, and a plain float is no reference at all. The remaining rows keep a
    // valid reference type and break the target instead: a slot outside 0 to 2, a string page, a
    // page number not in use, and -1.
    const SCase cases[] = {
        {"ref float", typecode::kRefFloat, array, 1, EWrite::Float, true},
        {"ref int", typecode::kRefInt, array, 2, EWrite::Int, true},
        {"ref bool", typecode::kRefBool, array, 0, EWrite::Bool, true},
        {"ref enum as int", typecode::kRefEnum, array, 2, EWrite::Int, true},
        {"ref bool as int", typecode::kRefBool, array, 1, EWrite::Int, true},
        {"ref int as float", typecode::kRefInt, array, 1, EWrite::Float, false},
        {"ref float as bool", typecode::kRefFloat, array, 1, EWrite::Bool, false},
        {"plain float", typecode::kFloat, array, 1, EWrite::Float, false},
        {"slot past the page", typecode::kRefFloat, array, 3, EWrite::Float, false},
        {"negative slot", typecode::kRefInt, array, -1, EWrite::Int, false},
        {"string page", typecode::kRefFloat, text, 0, EWrite::Float, false},
        {"no such page", typecode::kRefBool, 9999, 0, EWrite::Bool, false},
        {"page -1", typecode::kRefInt, -1, 0, EWrite::Int, false},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.name);
        ryn3vm::CArrayPage* slots = table.GetArrayPage(array);
        // All three slots start at -1 in each case. None of the written words equals it, so an
        // untouched slot can be told from a written one and nothing carries over from the case
        // before.
        for (int i = 0; i < 3; ++i) {
            *slots->GetIntPointer(i) = -1;
        }
        std::vector<ryn3vm::ScriptArgument> frame(1);
        frame[0].descriptor = ryn3vm::CObjType(test.code);
        frame[0].page = test.page;
        frame[0].index = test.index;
        const CCallFrame call(kTable, 0, &frame);
        bool written = false;
        std::int32_t expected = 0;
        switch (test.write) {
            case EWrite::Int:
                // The pointer form and the setter must agree: a null pointer goes with a setter
                // that answers false.
                EXPECT_EQ(call.RefInt(0) != nullptr, test.lands);
                written = call.SetInt(0, 7);
                expected = 7;
                break;
            case EWrite::Float: {
                EXPECT_EQ(call.RefFloat(0) != nullptr, test.lands);
                written = call.SetFloat(0, 2.5f);
                const float value = 2.5f;
                // The slots are read back as ints, so the expected word is the bit pattern of
                // 2.5f, which is 1075838976, and not 2.5 converted to 2.
                std::memcpy(&expected, &value, sizeof(expected));
                break;
            }
            case EWrite::Bool:
                EXPECT_EQ(call.RefBool(0) != nullptr, test.lands);
                written = call.SetBool(0, true);
                expected = 1;
                break;
        }
        EXPECT_EQ(written, test.lands);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(*slots->GetIntPointer(i), test.lands && i == test.index ? expected : -1)
                << "slot " << i;
        }
        // Past the frame nothing is read.
        EXPECT_FALSE(call.SetFloat(1, 1.0f));
        // No reference was added for the page named here, so the argument gives up its reference
        // type before the frame is destroyed.
        frame[0].descriptor = ryn3vm::CObjType();
    }
}

TEST_F(LibraryTableTest, FramesShorterThanTheDeclarationNeverReachTheHandler)
{
    // Describe declares five parameters and gets four. The types do not matter for this refusal,
    // only the length.
    std::vector<ryn3vm::ScriptArgument> frame(4);
    for (auto& argument : frame) {
        argument.descriptor = ryn3vm::CObjType(typecode::kInt);
    }
    // The result starts as an int, so kNone afterwards shows that Dispatch overwrote it. The
    // returned pointer is the one passed in.
    ScriptValue result = ScriptValue::MakeInt(5);
    ASSERT_EQ(kTable.Dispatch(&result, 0, &frame), &result);
    EXPECT_EQ(result.type, typecode::kNone);
}

TEST(LibraryDeclarationTest, ParametersAreCountedAtTheTopLevel)
{
    // A blank between the parentheses is no parameter, a nested array type counts as one, and text
    // without parentheses counts as 0.
    const std::pair<const char*, std::size_t> cases[] = {
        {"void F()", 0},
        {"void F( )", 0},
        {"int F(int a)", 1},
        {"bool F(string a, ref int b, array<int> c)", 3},
        {"void F(array<array<int>> a, int b)", 2},
        {"no parentheses", 0},
    };
    for (const auto& [declaration, count] : cases) {
        EXPECT_EQ(ryn3vm::CLibraryTable::CountParameters(declaration), count) << declaration;
    }
}

TEST_F(LibraryTableTest, NumbersOutsideTheTableAnswerNone)
{
    // 1 and 2 are the gap inside the table and 4 is the first number after the highest. These must
    // be refused just like the numbers far outside.
    for (int number : {-1, 1, 2, 4, 1000}) {
        ScriptValue result = ScriptValue::MakeInt(5);
        kTable.Dispatch(&result, number, nullptr);
        EXPECT_EQ(result.type, typecode::kNone) << number;
    }
    ScriptValue result;
    kTable.Dispatch(&result, 3, nullptr);
    EXPECT_EQ(result.type, typecode::kInt);
    EXPECT_EQ(result.value, 42u);
    // A null result pointer is accepted even for a number that has a handler, and comes back as
    // null.
    EXPECT_EQ(kTable.Dispatch(nullptr, 3, nullptr), nullptr);
}

TEST_F(LibraryTableTest, AssemblerBlockKeepsNumbersInPlace)
{
    // The position of a line gives the function its number, so the gaps are filled with
    // placeholders. Without the two _unused lines, Answer would move from 3 to 1.
    EXPECT_EQ(kTable.AssemblerBlock(),
              ".library Test\n"
              "    .function string Describe(int a, string b, float c, bool d, array<int> e)\n"
              "    .function void _unused1()\n"
              "    .function void _unused2()\n"
              "    .function int Answer()\n"
              ".end\n");
}

}  // namespace

ScriptValue* TestDispatch(ScriptValue* result, int function, std::vector<ryn3vm::ScriptArgument>* frame)
{
    return kTable.Dispatch(result, function, frame);
}

ScriptValue Failure(int)
{
    return ScriptValue::MakeInt(-1);
}

// The dispatchers serve as keys in the lookup tests, which compare their addresses. This one
// differs from TestDispatch in going through DispatchDeclared, which requires the exact number of
// arguments.
ScriptValue* DeclaredDispatch(ScriptValue* result, int function, std::vector<ryn3vm::ScriptArgument>* frame)
{
    return kTable.DispatchDeclared(result, function, frame, &Failure);
}

// No CDirectHandlers object names this function, so a lookup with its address finds no table.
ScriptValue* UnofferedDispatch(ScriptValue* result, int, std::vector<ryn3vm::ScriptArgument>*)
{
    return result;
}

// The objects refer to kTable, so they must stay below it: within one source file, globals are
// constructed from top to bottom. The true in the second one asks for an exact argument count, to
// match what DeclaredDispatch accepts.
const ryn3vm::CDirectHandlers kDirect(&TestDispatch, kTable);
const ryn3vm::CDirectHandlers kDeclaredDirect(&DeclaredDispatch, kTable, true);

// The machine runs a handler itself exactly where the dispatcher would run it: a
// frame too short for Dispatch, or of another length for DispatchDeclared, a number
// without a handler and a dispatcher that offered no table are left to the dispatcher.
TEST(DirectHandlersTest, AHandlerIsFoundOnlyWhereTheDispatcherWouldRunIt)
{
    struct Case {
        ryn3vm::TableDispatcher dispatcher;
        int function;
        std::size_t count;
        ryn3vm::LibraryHandler handler;
    };
    // Describe declares five parameters. Through TestDispatch six arguments still find it and four
    // do not, while through DeclaredDispatch five is the one count that works. Answer declares
    // none, so two arguments pass the first dispatcher and a single one fails the second.
    const Case cases[] = {
        {&TestDispatch, 0, 5, &Describe},     {&TestDispatch, 0, 6, &Describe},
        {&TestDispatch, 0, 4, nullptr},       {&TestDispatch, 3, 0, &Answer},
        {&TestDispatch, 3, 2, &Answer},       {&TestDispatch, 1, 0, nullptr},
        {&TestDispatch, -1, 0, nullptr},      {&TestDispatch, 4, 0, nullptr},
        {&DeclaredDispatch, 0, 5, &Describe}, {&DeclaredDispatch, 0, 6, nullptr},
        {&DeclaredDispatch, 0, 4, nullptr},   {&DeclaredDispatch, 3, 0, &Answer},
        {&DeclaredDispatch, 3, 1, nullptr},   {&UnofferedDispatch, 3, 0, nullptr},
    };
    for (const Case& c : cases) {
        const ryn3vm::CLibraryTable* table = nullptr;
        EXPECT_EQ(ryn3vm::CDirectHandlers::Find(c.dispatcher, c.function, c.count, table), c.handler)
            << c.function << " with " << c.count;
        // The table is reported whenever the dispatcher offered one, even if no handler was found.
        // A null table therefore means an unknown dispatcher, not an unknown number.
        EXPECT_EQ(table, c.dispatcher == &UnofferedDispatch ? nullptr : &kTable);
    }
}

namespace {

// Plain functions serve both ways: the frame form reads each argument by the
// handler's type as any handler does, the word form reads the same values straight
// from the words, and both answer the same result.
std::vector<std::int32_t> g_noted;

// The result depends on all three arguments when c is true and on b alone otherwise, so a mixed-up
// argument order or a wrongly read bool changes the answer.
float Blend(std::int32_t a, float b, bool c)
{
    return c ? static_cast<float>(a) * b : -b;
}

void Note(std::int32_t a, bool b)
{
    // Note returns nothing, so both arguments are packed into one number for the log: 4 and true
    // give 41.
    g_noted.push_back(a * 10 + (b ? 1 : 0));
}

std::int32_t Seven()
{
    return 7;
}

std::int32_t Twice(std::int32_t x)
{
    return 2 * x;
}

// PlainFunction derives the frame handler and the word form from the function's own signature.
// Answer is entered by hand with a frame handler alone, so its words stay null. Twice names its
// two forms separately in order to pick the word form that carries its own promise.
const ryn3vm::SLibraryFunction kPlainFunctions[] = {
    ryn3vm::PlainFunction<&Blend>(0, "Blend", "float Blend(int a, float b, bool c)"),
    ryn3vm::PlainFunction<&Note>(1, "Note", "void Note(int a, bool b)"),
    ryn3vm::PlainFunction<&Seven>(2, "Seven", "int Seven()"),
    {3, "Answer", "int Answer()", &Answer},
    // Never reaches the machine though the reaching library's other handlers may.
    {4, "Twice", "int Twice(int x)", &ryn3vm::plainhandler::Forms<&Twice>::Frame,
     &ryn3vm::plainhandler::Forms<&Twice>::kNeverReachingWords},
};
const ryn3vm::CLibraryTable kPlainTable("Plain", kPlainFunctions);

ScriptValue* PlainDispatch(ScriptValue* result, int function, std::vector<ryn3vm::ScriptArgument>* frame)
{
    return kPlainTable.Dispatch(result, function, frame);
}

// The body matches PlainDispatch, but the function must stay separate: the lookup goes by address,
// and the same table is offered twice with different promises about reaching the machine.
ScriptValue* PlainReachingDispatch(ScriptValue* result, int function,
                                   std::vector<ryn3vm::ScriptArgument>* frame)
{
    return kPlainTable.Dispatch(result, function, frame);
}

// kNever is a promise for the whole library. The second offer omits it, and its handlers count as
// kMay unless their own entry says otherwise.
const ryn3vm::CDirectHandlers kPlainDirect(&PlainDispatch, kPlainTable, false, ryn3vm::MachineReach::kNever);
const ryn3vm::CDirectHandlers kPlainReachingDirect(&PlainReachingDispatch, kPlainTable);

std::int32_t WordOf(float value)
{
    std::int32_t word = 0;
    // Copies the bits, as a float travels in an int word on the stack. A cast would turn 1.5 into
    // 1.
    std::memcpy(&word, &value, sizeof word);
    return word;
}

TEST(PlainFunctionTest, FrameAndWordFormsReadAndAnswerAlike)
{
    struct Case {
        std::int32_t a;
        float b;
        std::int32_t c;  // the bool's word: any value but 0 is true
        float expected;
    };
    // -9 must count as true, so the third row gives -4 * 0.25 = -1. In the last row 0 * -0.0 is
    // -0.0, whose word differs from that of +0.0.
    const Case cases[] = {
        {3, 1.5f, 1, 4.5f}, {3, 1.5f, 0, -1.5f}, {-4, 0.25f, -9, -1.0f}, {0, -0.0f, 2, -0.0f}};
    const ryn3vm::SWordHandler* words = kPlainFunctions[0].words;
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->argumentCount, 3);
    EXPECT_EQ(std::vector<int>(words->argumentTypes, words->argumentTypes + 3),
              (std::vector<int>{typecode::kInt, typecode::kFloat, typecode::kBool}));
    EXPECT_EQ(words->resultType, typecode::kFloat);
    for (const Case& c : cases) {
        std::vector<ryn3vm::ScriptArgument> frame(3);
        frame[0].descriptor = ryn3vm::CObjType(typecode::kInt);
        frame[0].value = static_cast<std::uint32_t>(c.a);
        frame[1].descriptor = ryn3vm::CObjType(typecode::kFloat);
        frame[1].value = static_cast<std::uint32_t>(WordOf(c.b));
        frame[2].descriptor = ryn3vm::CObjType(typecode::kBool);
        frame[2].value = static_cast<std::uint32_t>(c.c);
        const ScriptValue byFrame = kPlainFunctions[0].handler(CCallFrame(kPlainTable, 0, &frame));
        // The words lie in declaration order, with the first argument at the lowest index.
        const std::int32_t stack[] = {c.a, WordOf(c.b), c.c};
        EXPECT_EQ(byFrame.type, typecode::kFloat);
        // Comparing words instead of floats makes the sign of zero count, since -0.0f == 0.0f
        // would be true.
        EXPECT_EQ(byFrame.value, static_cast<std::uint32_t>(WordOf(c.expected))) << c.a << " " << c.b;
        EXPECT_EQ(words->handler(stack), byFrame.value) << c.a << " " << c.b;
    }

    // No result: the frame form answers void, the word form runs the function alike.
    g_noted.clear();
    std::vector<ryn3vm::ScriptArgument> frame(2);
    frame[0].descriptor = ryn3vm::CObjType(typecode::kInt);
    frame[0].value = 4;
    frame[1].descriptor = ryn3vm::CObjType(typecode::kBool);
    // 5 is a true bool in both forms, so each call has to log 4 * 10 + 1 = 41.
    frame[1].value = 5;
    EXPECT_EQ(kPlainFunctions[1].handler(CCallFrame(kPlainTable, 1, &frame)).type, typecode::kVoid);
    const std::int32_t stack[] = {4, 5};
    kPlainFunctions[1].words->handler(stack);
    EXPECT_EQ(kPlainFunctions[1].words->resultType, typecode::kVoid);
    EXPECT_EQ(g_noted, (std::vector<std::int32_t>{41, 41}));
    // Seven has no parameters, so its word form never looks at the stack and may be given null.
    EXPECT_EQ(kPlainFunctions[2].words->handler(nullptr), 7u);
    EXPECT_EQ(kPlainFunctions[3].words, nullptr);
}

// The word form is offered only where reading the words gives what the frame would:
// a handler that never reaches the machine (by its library's word or its own), a
// call of exactly the function's arguments, and program types the frame reads as the
// words are.
TEST(PlainFunctionTest, TheWordFormIsOfferedOnlyWhereItReadsAsTheFrame)
{
    constexpr auto kMay = ryn3vm::MachineReach::kMay;
    constexpr auto kNever = ryn3vm::MachineReach::kNever;
    struct Case {
        ryn3vm::TableDispatcher dispatcher;
        int function;
        std::size_t count;
        bool words;
        ryn3vm::MachineReach reach;
    };
    // Five things vary here. One argument too many withdraws the word form, and so does a handler
    // without one, although the library promises kNever. Under the reaching dispatcher, functions
    // 0 and 2 lose it because they may reach the machine, while Twice keeps it through its own
    // promise.
    const Case cases[] = {
        {&PlainDispatch, 0, 3, true, kNever},          {&PlainDispatch, 0, 4, false, kNever},
        {&PlainDispatch, 1, 2, true, kNever},          {&PlainDispatch, 2, 0, true, kNever},
        {&PlainDispatch, 3, 0, false, kNever},         {&PlainDispatch, 4, 1, true, kNever},
        {&PlainReachingDispatch, 0, 3, false, kMay},   {&PlainReachingDispatch, 2, 0, false, kMay},
        {&PlainReachingDispatch, 3, 0, false, kMay},   {&PlainReachingDispatch, 4, 1, true, kNever},
        {&PlainReachingDispatch, 4, 2, false, kNever},
    };
    for (const Case& c : cases) {
        const ryn3vm::CDirectHandlers::SFound found =
            ryn3vm::CDirectHandlers::Lookup(c.dispatcher, c.function, c.count);
        // The frame handler is expected in all rows, surplus arguments included, because neither
        // offer asks for an exact count. Losing the word form leaves the call with this slower but
        // equivalent path.
        EXPECT_EQ(found.handler, kPlainTable.Find(c.function)->handler) << c.function << " with " << c.count;
        EXPECT_EQ(found.words != nullptr, c.words) << c.function << " with " << c.count;
        EXPECT_EQ(found.reach, c.reach) << c.function << " with " << c.count;
    }

    struct Fit {
        int handler;
        int program;
        bool fits;
    };
    // The first type is the handler's and the second the program's, and the relation is not
    // symmetric. A bool handler takes an int word, since anything but 0 is true, but an int
    // handler refuses a bool. An enum passes as an int, int and float never mix, and void is no
    // argument type, so it does not even fit itself.
    const Fit fits[] = {
        {typecode::kInt, typecode::kInt, true},     {typecode::kInt, typecode::kEnum, true},
        {typecode::kInt, typecode::kBool, false},   {typecode::kInt, typecode::kFloat, false},
        {typecode::kInt, typecode::kString, false}, {typecode::kBool, typecode::kBool, true},
        {typecode::kBool, typecode::kInt, true},    {typecode::kBool, typecode::kFloat, false},
        {typecode::kFloat, typecode::kFloat, true}, {typecode::kFloat, typecode::kInt, false},
        {typecode::kVoid, typecode::kVoid, false},
    };
    for (const Fit& f : fits) {
        EXPECT_EQ(ryn3vm::SWordHandler::Fits(f.handler, f.program), f.fits) << f.handler << " " << f.program;
    }
}

}  // namespace
