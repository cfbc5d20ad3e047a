// The delegate call protocol: PrepareCallDelegate, then CallDelegate looping until it
// jumps to its end address.
#include "base/sjis_literal.h"
#include "machine_fixture.h"

#include "qcfasm/program_writer.h"
#include "vm/delegate_call.h"
#include "vm/delegate_page.h"

namespace vmtest {
namespace {

// first() records 1, adds third and removes second from the global delegate;
// second() and third() record 2 and 3. Each takes an int and returns it doubled.
constexpr char8_t kEntries[] =
    u8R"qasm(
.delegate int Handler(int)
.delegate string Namer()
.global Handler handlers
.global Namer namers
.function int first(int v)
    Push 1
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 0
    Push -1
    NewString "third"
    StringToMethod Handler
    NewDelegateFromMethod
    DelegatePlusAssign
    PageDec
    PushGlobalPageNumber
    Push 0
    Push -1
    NewString "second"
    StringToMethod Handler
    NewDelegateFromMethod
    DelegateMinusAssign
    PageDec
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 2
    IntMultiplies
    Return
.end
.function int second(int v)
    Push 2
    CallHll Test, Record, 0
    PushLocalPageNumber
    Push 0
    Ref 1
    Return
.end
.function int third(int v)
    Push 3
    CallHll Test, Record, 0
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 3
    IntMultiplies
    Return
.end
; Calls the global delegate with `v` and records the result.
.function void fire(int v)
    PushGlobalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 0
    Ref 1
    PrepareCallDelegate Handler
next:
    CallDelegate Handler, done
    Jump next
done:
    CallHll Test, Record, 0
    Return
.end
)qasm";

TEST_F(MachineTest, EntriesAddedDuringACallWaitAndRemovedOnesAreSkipped)
{
    // main stores a new delegate in global slot 0 before anything uses it. Each entry is made from
    // a none object, -1, and a function name. The first fire runs on the empty delegate, the next
    // two after first and second were added.
    Assemble(std::u8string(kEntries) +
             u8R"qasm(
.function void main()
    PushGlobalPageNumber
    Push 0
    NewDelegate
    Assign 1
    Pop
    Push 5
    CallFunc fire
    PushGlobalPageNumber
    Push 0
    Push -1
    NewString "first"
    StringToMethod Handler
    NewDelegateFromMethod
    DelegatePlusAssign
    PageDec
    PushGlobalPageNumber
    Push 0
    Push -1
    NewString "second"
    StringToMethod Handler
    NewDelegateFromMethod
    DelegatePlusAssign
    PageDec
    Push 5
    CallFunc fire
    Push 7
    CallFunc fire
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    EXPECT_EQ(errors, std::vector<std::string>({"main関数の処理が終わりました"_sj}));
    // Empty: the default 0. Then first alone (third waits, second was removed): 10.
    // Then first again: adding third anew moves it behind the call's end, so it
    // waits once more.
    EXPECT_EQ(records, std::vector<std::int32_t>({0, 1, 10, 1, 14}));
}

TEST_F(MachineTest, AnEmptyDelegateOfStringLeavesANewEmptyString)
{
    // Global slot 1 holds the delegate of the type without arguments, so nothing is pushed between
    // the delegate and PrepareCallDelegate. With no entries, CallDelegate jumps to its end address
    // on the first pass, and RecordText still finds a string to take.
    Assemble(std::u8string(kEntries) +
             u8R"qasm(
.function void main()
    PushGlobalPageNumber
    Push 1
    NewDelegate
    Assign 1
    Pop
    PushGlobalPageNumber
    Push 1
    Ref 1
    PrepareCallDelegate Namer
again:
    CallDelegate Namer, finished
    Jump again
finished:
    CallHll Test, RecordText, 0
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    EXPECT_EQ(texts, std::vector<std::string>({""}));
    EXPECT_EQ(errors, std::vector<std::string>({"main関数の処理が終わりました"_sj}));
}

TEST_F(MachineTest, AnUnknownDelegateTypeIsReported)
{
    // The program declares two delegate types, numbers 0 and 1, so 9 has no description. The -1
    // stands in the place of the delegate.
    Assemble(std::u8string(kEntries) +
             u8".function void main()\n    Push -1\n    PrepareCallDelegate 9\n    Return\n.end\n");
    ASSERT_TRUE(StartAndRun());
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0],
              "【 PrepareCallDelegate 】命令\ndelegate型情報の取得に失敗しました\ndelegate型番号 = 9"_sj);
}

// The stack words of a call in progress, checked where the machine leaves them.
class DelegateWordsTest : public MachineTest {
protected:
    // Starts the program without running it. That gives the tests a live page table, while they
    // call the delegate functions directly and not through instructions.
    void SetUp() override
    {
        MachineTest::SetUp();
        Assemble(std::u8string(kEntries) + u8".function void main()\n    Return\n.end\n");
        ASSERT_TRUE(Start());
    }
};

TEST_F(DelegateWordsTest, DefaultValuesAndNoneValuesByType)
{
    using ryn3vm::CObjType;
    namespace tc = ryn3vm::typecode;
    ryn3vm::CPageTable& table = vm->GetPageTable();
    // A stack of the test's own, so the sizes count only the words pushed here and the machine's
    // frame stays as it is.
    memory::CFastIntVector stack;
    struct Case {
        CObjType type;
        int words;
        bool pushed;
    };
    // A reference to an int takes two words, and so does an optional: its value and a flag. Void
    // succeeds without pushing anything, while the method type is refused. Both leave the stack
    // empty, so only the returned bool tells them apart.
    const Case cases[] = {
        {CObjType(tc::kVoid), 0, true},
        {CObjType(tc::kFloat), 1, true},
        {CObjType(tc::kRefInt), 2, true},
        {CObjType(tc::kRefArray), 1, true},
        {CObjType(tc::kOptional, -1, {CObjType(tc::kInt)}), 2, true},
        {CObjType(tc::kMethod), 0, false},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the size afterwards is the number of words of that type
        // alone.
        stack.Resize(0);
        EXPECT_EQ(ryn3vm::PushDefaultValue(table, stack, c.type, -1), c.pushed) << c.type.GetTypeName();
        EXPECT_EQ(stack.GetSize(), c.words) << c.type.GetTypeName();
    }
    stack.Resize(0);
    const CObjType optional(tc::kOptional, -1, {CObjType(tc::kString)});
    ryn3vm::PushNoneValue(stack, optional);
    ASSERT_EQ(stack.GetSize(), 2);
    // The value word of an empty optional is -1, and the flag on top of it is non-zero. Zero would
    // mean that a value is present.
    EXPECT_EQ(stack.GetData()[0], -1);
    EXPECT_NE(stack.GetData()[1], 0) << "an empty optional";
}

TEST_F(DelegateWordsTest, ArgumentCopiesOwnTheirPagesAndOptionalsCountOnlyWhenPresent)
{
    ryn3vm::CPageTable& table = vm->GetPageTable();
    ryn3vm::FunctionDesc delegate;
    // Slots and not arguments are counted: the string takes slot 0, the optional slots 1 and 2,
    // and the int slot 3.
    delegate.argumentSlotCount = 4;
    delegate.variables.resize(4);
    delegate.variables[0].type = ryn3vm::CObjType(ryn3vm::typecode::kString);
    delegate.variables[1].type =
        ryn3vm::CObjType(ryn3vm::typecode::kOptional, -1, {ryn3vm::CObjType(ryn3vm::typecode::kString)});
    // The second slot of the optional, which holds its flag, is described as void.
    delegate.variables[2].type = ryn3vm::CObjType(ryn3vm::typecode::kVoid);
    delegate.variables[3].type = ryn3vm::CObjType(ryn3vm::typecode::kInt);
    const int text = table.CreateStringPage("a");
    const int absent = table.CreateStringPage("b");
    // The flag in slot 2 is 1, so the optional counts as empty although the word before it is the
    // number of a real page. This lets the test see whether that page is touched.
    const std::int32_t source[4] = {text, absent, 1, 9};
    std::int32_t copies[4] = {};
    ASSERT_TRUE(ryn3vm::CopyDelegateArguments(table, copies, source, 4, delegate));
    // The string was copied to a page of its own, so releasing the arguments later cannot take the
    // caller's text away.
    EXPECT_NE(copies[0], text);
    EXPECT_EQ(copies[1], absent) << "an empty optional's word is copied as it stands";
    EXPECT_EQ(copies[3], 9);
    ASSERT_TRUE(ryn3vm::ReleaseDelegateArguments(table, copies, 4, delegate));
    // Releasing follows the same rule as copying. The copied string's page is gone, while the page
    // behind the empty optional was neither copied nor released.
    EXPECT_EQ(table.GetStringPage(copies[0]), nullptr);
    EXPECT_NE(table.GetStringPage(absent), nullptr);
    // Both pages were created by the test and still belong to it, so it has to release them
    // itself.
    table.Release(text);
    table.Release(absent);
}

}  // namespace
}  // namespace vmtest
