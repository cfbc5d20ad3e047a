// Structs, casts, arrays and delegate combinations.
#include "base/sjis_literal.h"
#include "machine_fixture.h"

#include "vm/array_page.h"
#include "vm/delegate_page.h"

namespace vmtest {
namespace {

// Point's own constructor records 1; Point@init(int) records its argument.
constexpr char8_t kPoint[] =
    u8R"qasm(
.struct Shape
.end
.struct Point
    .member int x
    .constructor "Point@0()"
    .interface 1 3
.end
.function void Point@0()
    Push 1
    CallHll Test, Record, 0
    Return
.end
.function void Point@init(int v)
    PushLocalPageNumber
    Push 0
    Ref 1
    CallHll Test, Record, 0
    Return
.end
)qasm";

TEST_F(MachineTest, NewStructRunsItsOwnConstructorOrEntersTheGivenOne)
{
    // With -1 the struct's own constructor runs; a function name or number selects another one,
    // whose argument is pushed first, here the 7 that Point@init records. The two PageDec
    // instructions drop the finished structs before 999, which names no function, is tried.
    Assemble(std::u8string(kPoint) +
             u8R"qasm(
.function void main()
    NewStruct Point, -1
    Push 2
    CallHll Test, Record, 0
    Push 7
    NewStruct Point, "Point@init(int)"
    Push 3
    CallHll Test, Record, 0
    PageDec
    PageDec
    Push 5
    NewStruct Point, 999
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    // The own constructor ran inside the instruction; the given one as the next instructions.
    EXPECT_EQ(records, std::vector<std::int32_t>({1, 2, 7, 3}));
    // Only the first entry is compared, since the presenter can receive more than one message in a
    // run.
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "【 NewStruct 】命令\n関数情報の取得に失敗しました\n関数番号 = 999"_sj);
}

TEST_F(MachineTest, AsGivesTheOffsetOrFailsWithTheNoneObject)
{
    // As leaves the object, an offset and a flag on the stack, and Record takes them from the top,
    // so each group appears in reverse. After a success only two values are taken and the struct
    // stays for the next As. After a failure the third Record shows that the object has become -1.
    // The offset 3 comes from the interface line in kPoint.
    Assemble(std::u8string(kPoint) +
             u8R"qasm(
.function void main()
    NewStruct Point, -1
    As Point
    CallHll Test, Record, 0
    CallHll Test, Record, 0
    As Shape
    CallHll Test, Record, 0
    CallHll Test, Record, 0
    As Thing
    CallHll Test, Record, 0
    CallHll Test, Record, 0
    CallHll Test, Record, 0
    Push -1
    As Point
    CallHll Test, Record, 0
    CallHll Test, Record, 0
    CallHll Test, Record, 0
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    // Own struct: 0, 0; interface: offset 3, 0; anything else: -1, 0, 1.
    EXPECT_EQ(records, std::vector<std::int32_t>({1, 0, 0, 0, 3, 1, 0, -1, 1, 0, -1}));
    EXPECT_EQ(errors, std::vector<std::string>({"main関数の処理が終わりました"_sj}));
}

TEST_F(MachineTest, ArrayAllocStoresANewArrayInTheVariable)
{
    // ArrayAlloc takes a page, an index and a length, and leaves the new array on the stack for
    // ArrayNumof. A length of 0 still makes an array, which counts 0 elements. The third variable
    // is a plain int, so nothing can be allocated for it.
    Assemble(
        u8R"qasm(
.global array<string> names
.global array<int> empty
.global int plain
.function void main()
    PushGlobalPageNumber
    Push 0
    Push 3
    ArrayAlloc 1
    ArrayNumof
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 1
    Push 0
    ArrayAlloc 0
    ArrayNumof
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 2
    Push 4
    ArrayAlloc 1
    CallHll Test, Record, 0
    Return
.end
)qasm");
    ASSERT_TRUE(Start());
    vm->Run();
    // There is no third value because the refused allocation stops the program before the last
    // Record.
    EXPECT_EQ(records, std::vector<std::int32_t>({3, 0}));
    // The result of the refused instruction is read straight from the stack, where -1 stands in
    // place of an array.
    const memory::CFastIntVector& stack = vm->GetValueStack();
    EXPECT_EQ(stack.GetData()[stack.GetSize() - 1], -1);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0],
              "【 ArrayAlloc 】命令\n配列型でない変数【 int 】を配列として初期化しようとしました"_sj);
}

TEST_F(MachineTest, RawArrayElementsNameNoPagesUntilTheProgramFillsThem)
{
    // ArrayAlloc 0 creates the elements without strings behind them, so the first of the two reads
    // as -1, the number of no page.
    Assemble(
        u8R"qasm(
.global array<string> names
.function void main()
    PushGlobalPageNumber
    Push 0
    Push 2
    ArrayAlloc 0
    Push 0
    Ref 1
    CallHll Test, Record, 0
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    EXPECT_EQ(records, std::vector<std::int32_t>({-1}));
    // Only the end notice arrives, so reading such an element and ending the program with the
    // array still in the variable raise no error.
    EXPECT_EQ(errors, std::vector<std::string>({"main関数の処理が終わりました"_sj}));
}

TEST_F(MachineTest, ArrayNumofOfTheNonePageReportsAndGivesZero)
{
    // Pushes the number of the none page where an array is expected; the report below quotes that
    // number back.
    Assemble(u8".function void main()\n    Push -1\n    ArrayNumof\n    Return\n.end\n");
    ASSERT_TRUE(StartAndRun());
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "【 ArrayNumof 】命令\n配列ページの取得に失敗しました\nページ番号 = -1"_sj);
}

// The functions take no arguments and return nothing, which matches the signature of Handler, so
// StringToMethod can find both by name. The global uses the Handler type before its declaration,
// so the assembler has to accept that order.
constexpr char8_t kHandlers[] =
    u8R"qasm(
.function void first()
    Push 1
    CallHll Test, Record, 0
    Return
.end
.function void second()
    Push 2
    CallHll Test, Record, 0
    Return
.end
.global Handler handlers
.delegate void Handler()
)qasm";

TEST_F(MachineTest, DelegatesCombineAndTheRightOperandIsReleased)
{
    // The variable first gets an empty delegate, so the later assignments have a page to change.
    // Each entry is built from an object, -1 for none, and a function found by name. The first
    // chain adds first, second and first again. The variable then gains second and loses it again,
    // so its text is empty.
    Assemble(std::u8string(kHandlers) +
             u8R"qasm(
.function void main()
    PushGlobalPageNumber
    Push 0
    NewDelegate
    Assign 1
    Pop
    Push -1
    NewString "first"
    StringToMethod Handler
    NewDelegateFromMethod
    Push -1
    NewString "second"
    StringToMethod Handler
    NewDelegateFromMethod
    DelegatePlus
    Push -1
    NewString "first"
    StringToMethod Handler
    NewDelegateFromMethod
    DelegatePlus
    ToString Handler
    CallHll Test, RecordText, 0
    PushGlobalPageNumber
    Push 0
    Push -1
    NewString "second"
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
    PushGlobalPageNumber
    Push 0
    Ref 1
    ToString Handler
    CallHll Test, RecordText, 0
    NewDelegate
    Push 77
    DelegatePlus
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    // Appending an entry again moves it to the end.
    EXPECT_EQ(texts, std::vector<std::string>({"second, first", ""}));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "【 DelegatePlus 】命令\ndelegateページの取得に失敗しました\nページ番号 = 77"_sj);
    // The refused operand 77 is gone and the delegate pushed before it is on top, so the lookup by
    // the top value must find a delegate page.
    const memory::CFastIntVector& stack = vm->GetValueStack();
    EXPECT_TRUE(vm->GetPageTable().GetDelegatePage(stack.GetData()[stack.GetSize() - 1]) != nullptr)
        << "the left delegate stays on the stack";
}

}  // namespace
}  // namespace vmtest
