// Stack reordering, variable reads and writes, swaps, page references and the
// assignments of page-typed and optional values.
#include "base/sjis_literal.h"
#include "machine_fixture.h"

#include "vm/string_page.h"

namespace vmtest {
namespace {

// Reads a slot straight from the page table, with no script instruction involved, so the tests can
// see what a program left in its globals after it stopped. A failed lookup is recorded by
// EXPECT_TRUE but does not end the test, so the returned number counts only while that expectation
// holds.
std::int32_t GlobalSlot(ryn3vm::CTesselVM* vm, int index)
{
    std::int32_t value = 0;
    ryn3vm::CPageTable& table = vm->GetPageTable();
    EXPECT_TRUE(table.GetSlot(table.GetGlobalPageNumber(), index, value));
    return value;
}

TEST_F(MachineTest, DuplicateAndRotateReorderTheTopWords)
{
    Assemble(
        u8R"qasm(
.function void main()
    Push 1
    Push 2
    Duplicate 2
    Push 3
    Rotate 5, 1
    Rotate 2, 2
    CallHll Test, Record, 0
    CallHll Test, Record, 0
    CallHll Test, Record, 0
    CallHll Test, Record, 0
    CallHll Test, Record, 0
    Return
.end
)qasm");
    // Record takes the top word, so the expected list is the final stack read from the top down.
    ASSERT_TRUE(StartAndRun());
    // [1 2 1 2 3] rotated by one becomes [3 1 2 1 2]; k = n changes nothing.
    EXPECT_EQ(records, std::vector<std::int32_t>({2, 1, 2, 1, 3}));
}

TEST_F(MachineTest, RefOfNoWordsTakesThePageAndIndexOnly)
{
    // Ref takes index 99 and the page number and, with a count of 0, pushes nothing, which leaves
    // the 5 for Record.
    Assemble(
        u8R"qasm(
.function void main()
    Push 5
    PushGlobalPageNumber
    Push 99
    Ref 0
    CallHll Test, Record, 0
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    EXPECT_EQ(records, std::vector<std::int32_t>({5}));
    // The single entry is the message logged when main ends. Index 99 on a program without globals
    // would be out of range if a slot were read, so its absence from the list shows that no slot
    // was touched.
    EXPECT_EQ(errors, std::vector<std::string>({"main関数の処理が終わりました"_sj}));
}

TEST_F(MachineTest, AssignWritesTheWordsBeforeTheFirstIndexOutOfRange)
{
    // The three words go to slots 1, 2 and 3 of a page that has slots 0 to 2. There is no
    // rollback: 10 and 20 stay written although 30 has nowhere to go.
    Assemble(
        u8R"qasm(
.global int a
.global int b
.global int c
.function void main()
    PushGlobalPageNumber
    Push 1
    Push 10
    Push 20
    Push 30
    Assign 3
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    ASSERT_FALSE(errors.empty());
    // The report names the slot that failed, 1 + 2 = 3, not the index the program pushed.
    EXPECT_EQ(errors[0], "【 Assign 】命令\n範囲外アクセスエラー\n(Page = 0, Index = 3)\n要素数 = 3"_sj);
    EXPECT_EQ(GlobalSlot(vm, 1), 10);
    EXPECT_EQ(GlobalSlot(vm, 2), 20);
}

TEST_F(MachineTest, IncrementWrapsAndDecrementOutsideThePageReports)
{
    // Assign leaves the stored value on the stack, hence the Pop after it. The increment then
    // takes 2147483647 to -2147483648 without a report, while the decrement at index -1 is
    // refused.
    Assemble(
        u8R"qasm(
.global int x
.function void main()
    PushGlobalPageNumber
    Push 0
    Push 2147483647
    Assign 1
    Pop
    PushGlobalPageNumber
    Push 0
    VariableInc
    PushGlobalPageNumber
    Push 0
    Ref 1
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push -1
    VariableDec
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    // The minimum is written as a subtraction because 2147483648 does not fit an int, and the
    // expression has to stay an int.
    EXPECT_EQ(records, std::vector<std::int32_t>({-2147483647 - 1}));
    // One entry means the failed decrement ended the run: the message logged at the end of main
    // does not follow it.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "【 VariableDec 】命令\n範囲外アクセスエラー\n(Page = 0, Index = -1)\n要素数 = 1"_sj);
}

TEST_F(MachineTest, SwapResultsAreVisibleToTheProgram)
{
    // Slots 0 and 1 first get an empty string page, which StringAssign then fills, and PageDec
    // releases the page left on the stack. The page number of slot 0 is recorded before and after
    // the swap. PageCopy gives RecordText a page of its own instead of the one the global holds.
    // The last swap names type 99 to reach the refusal.
    Assemble(
        u8R"qasm(
.global string first
.global string second
.global int i
.global int j
.function void main()
    PushGlobalPageNumber
    Push 0
    NewString ""
    Assign 1
    Pop
    PushGlobalPageNumber
    Push 1
    NewString ""
    Assign 1
    Pop
    PushGlobalPageNumber
    Push 0
    NewString "left"
    StringAssign
    PageDec
    PushGlobalPageNumber
    Push 1
    NewString "right"
    StringAssign
    PageDec
    PushGlobalPageNumber
    Push 0
    Ref 1
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 0
    PushGlobalPageNumber
    Push 1
    VariableSwap string
    PushGlobalPageNumber
    Push 0
    Ref 1
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 0
    Ref 1
    PageCopy
    CallHll Test, RecordText, 0
    PushGlobalPageNumber
    Push 1
    Ref 1
    PageCopy
    CallHll Test, RecordText, 0
    PushGlobalPageNumber
    Push 2
    Push 7
    Assign 1
    Pop
    PushGlobalPageNumber
    Push 2
    PushGlobalPageNumber
    Push 3
    VariableSwap int
    PushGlobalPageNumber
    Push 3
    Ref 1
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 2
    PushGlobalPageNumber
    Push 3
    VariableSwap type(99, -1)
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    ASSERT_EQ(records.size(), 3u);
    // Equal page numbers together with exchanged texts show that a string swap trades the contents
    // and leaves both page numbers in their slots. An int swap moves the word itself, so slot 3
    // receives the 7.
    EXPECT_EQ(records[0], records[1]) << "the variable keeps its page";
    EXPECT_EQ(records[2], 7);
    EXPECT_EQ(texts, std::vector<std::string>({"right", "left"}));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "【 VariableSwap 】命令\n未対応の型です\n型番号 = 99"_sj);
}

TEST_F(MachineTest, PageReferenceInstructionsIgnoreTheNonePage)
{
    // PageCopy of -1 answers -1, and PageInc and PageDec accept it quietly. For the page of "t"
    // one increment is matched by one decrement, so the text can still be read afterwards. The
    // none page is -1 alone: -2 is reported as a failed release.
    Assemble(
        u8R"qasm(
.function void main()
    Push -1
    PageCopy
    CallHll Test, Record, 0
    Push -1
    PageInc
    Push -1
    PageDec
    NewString "t"
    Duplicate 1
    PageInc
    Duplicate 1
    PageDec
    CallHll Test, RecordText, 0
    Push -2
    PageDec
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    EXPECT_EQ(records, std::vector<std::int32_t>({-1}));
    EXPECT_EQ(texts, std::vector<std::string>({"t"}));
    ASSERT_FALSE(errors.empty());
    // As the first entry concerns -2, none of the earlier operations on -1 logged anything.
    EXPECT_EQ(errors[0], "【 PageDec 】命令\nページの参照カウンタの減少に失敗しました\nページ番号 = -2"_sj);
}

TEST_F(MachineTest, RefComparisonsTreatTwoNoneReferencesAsNeitherEqualNorUnequal)
{
    struct Case {
        int p1, i1, p2, i2;
        int equal, notEqual;
    };
    // Two none references with different indexes answer 0 to both questions, so RefNotEqual is not
    // the negation of RefEqual. With the same index they are equal like other references. The
    // program creates no page 4 or 5; they are plain numbers on the stack.
    const Case cases[] = {
        {-1, 0, -1, 5, 0, 0}, {-1, 3, -1, 3, 1, 0}, {4, 1, 4, 1, 1, 0},
        {4, 1, 4, 2, 0, 1},   {4, 1, 5, 1, 0, 1},
    };
    std::string body;
    for (const Case& c : cases) {
        for (const char* op : {"RefEqual", "RefNotEqual"}) {
            body += "    Push " + std::to_string(c.p1) + "\n    Push " + std::to_string(c.i1) +
                    "\n    Push " + std::to_string(c.p2) + "\n    Push " + std::to_string(c.i2) + "\n    " +
                    op + "\n    CallHll Test, Record, 0\n";
        }
    }
    const std::string source = ".function void main()\n" + body + "    Return\n.end\n";
    // The generated source is pure ASCII, so copying it char by char into a u8string keeps it
    // valid UTF-8.
    Assemble(std::u8string(source.begin(), source.end()));
    ASSERT_TRUE(StartAndRun());
    ASSERT_EQ(records.size(), 2 * std::size(cases));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        // A case leaves two records, RefEqual first, so case 3 is found at records 6 and 7.
        EXPECT_EQ(records[2 * k], cases[k].equal) << k;
        EXPECT_EQ(records[2 * k + 1], cases[k].notEqual) << k;
    }
}

// An optional string global: slot 0 the page, slot 1 the null flag.
constexpr char8_t kOptionalGlobals[] =
    u8R"qasm(
.global string? owned
.global int x
.global int y
)qasm";

TEST_F(MachineTest, OptionalAssignOwnsACopyAndReleasesTheOldValue)
{
    // The assignment leaves its two value words on the stack: Pop drops the flag and PageDec
    // releases the page of "kept". The text is still readable through the global afterwards, so
    // the variable must hold a page of its own. The second assignment leaves -1 and 1, which need
    // no release, so two Pops clear them.
    Assemble(std::u8string(kOptionalGlobals) +
             u8R"qasm(
.function void main()
    PushGlobalPageNumber
    Push 0
    NewString "kept"
    Push 0
    OptionalAssign 2
    Pop
    PageDec
    PushGlobalPageNumber
    Push 0
    Ref 2
    CallHll Test, Record, 0
    PageCopy
    CallHll Test, RecordText, 0
    PushGlobalPageNumber
    Push 0
    Push -1
    Push 1
    OptionalAssign 2
    Pop
    Pop
    PushGlobalPageNumber
    Push 0
    Ref 2
    CallHll Test, Record, 0
    CallHll Test, Record, 0
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    // Nothing but the end message is logged, so replacing the stored string by the empty value
    // caused no failed release.
    EXPECT_EQ(errors, std::vector<std::string>({"main関数の処理が終わりました"_sj}));
    EXPECT_EQ(texts, std::vector<std::string>({"kept"}));
    // Present, then empty: page -1 with the flag.
    EXPECT_EQ(records, std::vector<std::int32_t>({0, 1, -1}));
}

TEST_F(MachineTest, OptionalAssignTraitsLayTheWordsOutAndRefuseUnknownTraits)
{
    // Trait 1 is one value word followed by its flag, so index 1 puts 77 in slot 1 and 0 in slot
    // 2. The first two records come from the words left on the stack, the next two from reading
    // those slots back.
    Assemble(std::u8string(kOptionalGlobals) +
             u8R"qasm(
.function void main()
    PushGlobalPageNumber
    Push 1
    Push 77
    Push 0
    OptionalAssign 1
    CallHll Test, Record, 0
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 1
    Ref 2
    CallHll Test, Record, 0
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 0
    Push 5
    Push 0
    OptionalAssign 3
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    // The value words stay on the stack: flag on top, then the value.
    EXPECT_EQ(records, std::vector<std::int32_t>({0, 77, 0, 77}));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "【 OptionalAssign 】命令\n未対応の型特性です\n型特性番号 = 3"_sj);
}

TEST_F(MachineTest, SharedOptionalAssignAddsAReferenceInsteadOfCopying)
{
    // 65538 is 65536 + 2. After the Pop the original page number is on top, and IntEqualTo finds
    // the same number in slot 0, where trait 2 would have stored another page. 65537 takes three
    // words, so from index 2 its last slot is 2 + 2 = 4, and the report names that one and not
    // slot 3, the first outside the page.
    Assemble(std::u8string(kOptionalGlobals) +
             u8R"qasm(
.function void main()
    PushGlobalPageNumber
    Push 0
    NewString "shared"
    Push 0
    OptionalAssign 65538
    Pop
    PushGlobalPageNumber
    Push 0
    Ref 1
    IntEqualTo
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 2
    Push -1
    Push 0
    Push 1
    OptionalAssign 65537
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    EXPECT_EQ(records, std::vector<std::int32_t>({1}));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0],
              "【 OptionalAssign 】命令\n範囲外アクセスエラー\n(Page = 0, Index = 4)\n要素数 = 3"_sj);
}

// An index at the end of the int range: the report names the value's last slot, wrapped
// as the machine's int arithmetic wraps it, for each word layout.
TEST_F(MachineTest, OptionalAssignAtTheLastIndexReportsTheWrappedSlot)
{
    for (const char* trait : {"1", "2", "65537"}) {
        SCOPED_TRACE(trait);
        // Trait 65537 takes one word more than the other two, so its program needs an extra Push
        // before the value.
        const std::string extra = std::string(trait) == "65537" ? "    Push 0\n" : "";
        const std::string source = std::string(reinterpret_cast<const char*>(kOptionalGlobals)) +
                                   ".function void main()\n    PushGlobalPageNumber\n    Push 2147483647\n" +
                                   extra + "    Push -1\n    Push 1\n    OptionalAssign " + trait +
                                   "\n    Return\n.end\n";
        Assemble(std::u8string(source.begin(), source.end()));
        ASSERT_TRUE(StartAndRun());
        ASSERT_FALSE(errors.empty());
        // Two words end one slot after the index: 2147483647 + 1 wraps to -2147483648. Three words
        // end two slots after it, at -2147483647.
        const std::string last = std::string(trait) == "65537" ? "-2147483647" : "-2147483648";
        EXPECT_EQ(errors[0], "【 OptionalAssign 】命令\n範囲外アクセスエラー\n(Page = 0, Index = "_sj + last +
                                 ")\n要素数 = 3"_sj);
        // The next pass assembles a new program, so the old machine goes first and the fixture's
        // pointer to it is cleared with it. The errors must be emptied as well, because errors[0]
        // has to belong to the current trait.
        ryn3vm::GetVMHolder().Reset();
        vm = nullptr;
        records.clear();
        errors.clear();
    }
}

}  // namespace
}  // namespace vmtest
