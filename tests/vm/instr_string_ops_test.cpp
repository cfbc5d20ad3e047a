// String instructions: appending, comparing, characters, formatting and the lookup
// of a function by name and delegate signature.
#include "base/sjis_literal.h"
#include "machine_fixture.h"
#include "vm/instr_string_fast.h"

#include <string>
#include <vector>

namespace vmtest {
namespace {

TEST_F(MachineTest, StringComparisonsUseUnsignedBytesAndPutPrefixesFirst)
{
    // The operands are written as UTF-8, since they become part of the program source, while
    // expected refers to the order of their Shift_JIS bytes.
    struct Case {
        const char* left;
        const char* right;
        const char* relation;
        int expected;
    };
    const Case cases[] = {
        {"ab", "abc", "StringLess", 1},
        {"abc", "ab", "StringLess", 0},
        {"abc", "ab", "StringGreater", 1},
        {"\xE3\x81\x82", "z", "StringGreater", 1},                  // Shift_JIS 0x82A0 above every ASCII byte
        {"\xE3\x82\xA2", "\xE3\x81\x82", "StringGreaterEqual", 1},  // 0x8341 against 0x82A0
        {"", "", "StringEqualTo", 1},
        {"", "", "StringLessEqual", 1},
        {"a", "A", "StringNotEqualTo", 1},
        {"same", "same", "StringNotEqualTo", 0},
    };
    std::string body;
    for (const Case& c : cases) {
        // Each comparison consumes two new strings and leaves 1 or 0, which Record takes, so the
        // records line up with the cases.
        body += std::string("    NewString \"") + c.left + "\"\n    NewString \"" + c.right + "\"\n    " +
                c.relation + "\n    CallHll Test, Record, 0\n";
    }
    const std::string source = ".function void main()\n" + body + "    Return\n.end\n";
    Assemble(std::u8string(source.begin(), source.end()));
    ASSERT_TRUE(Start());
    // Counted after the start and before any instruction runs, so pages that the start itself made
    // are included. The check at the end allows fewer pages because the end of a program can
    // release some of those.
    const int pagesBefore = vm->GetPageTable().GetPageCount();
    vm->RunUntilPump();
    ASSERT_EQ(records.size(), std::size(cases));
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        EXPECT_EQ(records[k], cases[k].expected)
            << cases[k].left << " " << cases[k].relation << " " << cases[k].right;
    }
    // Both operands of every comparison were released.
    EXPECT_LE(vm->GetPageTable().GetPageCount(), pagesBefore);
}

// Both loops compare through one function, short texts byte by byte and long ones in
// one go: its sign must be the unsigned byte order, prefixes first, at every length.
TEST(StringCompare, TextsOrderAsUnsignedBytesAtEveryLength)
{
    // The last entry is built by count, because a literal holding only a zero byte would turn into
    // an empty text.
    std::vector<std::string> texts = {"", "a", "A", "\x82\xA0", "\xFF", std::string(1, '\0')};
    // The lengths include 15, 16 and 17 as well as clearly shorter and longer texts, so a switch
    // between two ways of comparing is met from both sides.
    for (const std::size_t length : {7u, 15u, 16u, 17u, 31u, 40u}) {
        const std::string base(length, 'm');
        texts.push_back(base);
        // The first, middle and last positions are changed in turn, so a difference must be
        // noticed wherever it is, including in the final byte.
        for (const std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
            // Against the m in the base, a sorts lower and z higher. The byte 0x80 sorts higher
            // only if bytes are unsigned, and a zero byte must count as a character and not end
            // the text.
            for (const char c : {'a', 'z', '\x80', '\0'}) {
                std::string changed = base;
                changed[at] = c;
                texts.push_back(changed);
            }
        }
        // The base is a prefix of this longer text and the next one is a prefix of the base, which
        // tests the rule for prefixes at one character more and one less.
        texts.push_back(base + "m");
        texts.push_back(base.substr(1));
    }
    // Reduces both results to -1, 0 or 1, since only the sign is meant to agree and the two
    // functions may return different magnitudes.
    const auto sign = [](int order) { return order < 0 ? -1 : (order > 0 ? 1 : 0); };
    // Every text meets every text in both orders and also itself, so equality and the reversed
    // result are covered too.
    for (const std::string& left : texts) {
        for (const std::string& right : texts) {
            // std::string compares char values as unsigned bytes, even where char is signed, so it
            // can serve as the reference order.
            EXPECT_EQ(sign(ryn3vm::faststring::CompareTexts(left, right)), sign(left.compare(right)))
                << left.size() << " " << right.size();
        }
    }
}

TEST_F(MachineTest, StringPlusAppendsToTheLeftTemporaryAndReleasesTheRight)
{
    // Adding the empty string must leave ab unchanged, and the result of the first StringPlus is
    // the left operand of the second.
    Assemble(
        u8R"qasm(
.function void main()
    NewString "ab"
    NewString ""
    StringPlus
    NewString "cd"
    StringPlus
    CallHll Test, RecordText, 0
    Return
.end
)qasm");
    ASSERT_TRUE(Start());
    // Taken after the start, when the globals already have their page. That page is the one
    // missing from the count after the run.
    const int pages = vm->GetPageTable().GetPageCount();
    vm->Run();
    EXPECT_EQ(texts, std::vector<std::string>({"abcd"}));
    EXPECT_EQ(errors, std::vector<std::string>({"main関数の処理が終わりました"_sj}));
    // Every temporary is gone; only the globals were released besides.
    EXPECT_EQ(vm->GetPageTable().GetPageCount(), pages - 1);
}

TEST_F(MachineTest, StringPlusAssignAppendsToTheVariableAndLeavesACopy)
{
    // Both results stay on the stack until the two RecordText calls, which take the newer one
    // first: xy, then x. The first result did not change with the second append, so it is a text
    // of its own and not the variable's.
    Assemble(
        u8R"qasm(
.global string s
.function void main()
    PushGlobalPageNumber
    Push 0
    NewString ""
    Assign 1
    Pop
    PushGlobalPageNumber
    Push 0
    NewString "x"
    StringPlusAssign
    PushGlobalPageNumber
    Push 0
    NewString "y"
    StringPlusAssign
    CallHll Test, RecordText, 0
    CallHll Test, RecordText, 0
    PushGlobalPageNumber
    Push 5
    NewString "z"
    StringPlusAssign
    CallHll Test, Record, 0
    Return
.end
)qasm");
    ASSERT_TRUE(Start());
    vm->Run();
    EXPECT_EQ(texts, std::vector<std::string>({"xy", "x"}));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0],
              "【 StringPlusAssign 】命令\n範囲外アクセスエラー\n(Page = 0, Index = 5)\n要素数 = 1"_sj);
    // The last Record is not reached after the error, so the value left by the failed assignment
    // is read from the stack: -1, no string.
    const memory::CFastIntVector& stack = vm->GetValueStack();
    EXPECT_EQ(stack.GetData()[stack.GetSize() - 1], -1);
}

// `s += t;` discards the expression's copy at once; the copy is not made then, so a
// text built piece by piece is not copied whole on every piece. The eight pages kept
// on the stack use up the free page numbers and the operand stays alive (an extra
// reference), so a copy needs a new number and leaves the heap one slot longer: a
// traced run, which makes every copy, shows the difference.
TEST_F(MachineTest, StringPlusAssignStatementMakesNoCopyThatIsDiscardedAtOnce)
{
    // Each round appends t to s. Duplicate and PageInc give the instruction a reference to t of
    // its own, so releasing the operand does not take the text away from the variable. PageDec
    // directly after StringPlusAssign is the pair that makes the copy needless.
    Assemble(
        u8R"qasm(
.global string s
.global string t
.function void main()
    .local int i
    PushGlobalPageNumber
    Push 0
    NewString ""
    Assign 1
    Pop
    PushGlobalPageNumber
    Push 1
    NewString "ab"
    Assign 1
    Pop
    NewString ""
    NewString ""
    NewString ""
    NewString ""
    NewString ""
    NewString ""
    NewString ""
    NewString ""
top:
    PushGlobalPageNumber
    Push 0
    PushGlobalPageNumber
    Push 1
    Ref 1
    Duplicate 1
    PageInc
    StringPlusAssign
    PageDec
    PushLocalPageNumber
    Push 0
    VariableInc
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 1000
    IntLess
    JumpIfNotZero top
    PushGlobalPageNumber
    Push 0
    Ref 1
    Duplicate 1
    PageInc
    CallHll Test, RecordText, 0
    Return
.end
)qasm");
    // Lets each traced instruction proceed, so the traced run gives the same text and differs only
    // in the copies it makes.
    class EveryInstruction : public IVMTraceCallback {
    public:
        bool OnTrace(std::uint32_t) override { return true; }
    } trace;
    std::string expected;
    // A thousand rounds of two characters give 2000, the text both runs must produce.
    for (int i = 0; i < 1000; ++i) {
        expected += "ab";
    }
    int slots[2] = {};
    for (const bool traced : {false, true}) {
        SCOPED_TRACE(traced ? "traced" : "plain");
        // Both passes write to the same fixture vectors, so the results of the plain run must be
        // gone before the traced one starts.
        texts.clear();
        errors.clear();
        ASSERT_TRUE(Start());
        if (traced) {
            // The callback can be set only after the start, which provides the machine, and it
            // must be in place before Run so that the whole loop is traced.
            static_cast<IVMSetTraceCallback*>(vm->GetInterface(&IID_IVMSetTraceCallback))
                ->SetTraceCallback(&trace);
        }
        vm->Run();
        EXPECT_EQ(texts, std::vector<std::string>({expected}));
        EXPECT_EQ(errors, std::vector<std::string>({"main関数の処理が終わりました"_sj}));
        // The count has to be read before the reset below, which ends this machine so that the
        // next pass starts with a fresh heap. The pointer is cleared with it.
        slots[traced ? 1 : 0] = vm->GetPageTable().GetSlotCount();
        ryn3vm::GetVMHolder().Reset();
        vm = nullptr;
    }
    // The discarded copy takes a new page number on its first round and gives it back, so a
    // thousand rounds lengthen the heap by one slot and not by a thousand.
    EXPECT_EQ(slots[0] + 1, slots[1]);
}

TEST_F(MachineTest, CharRefReadsCharacterCodesAndCharAssignGrowsAndShrinks)
{
    // Writing 0x82A0 over the a replaces one byte with two, and writing 0x41 shrinks the text
    // again. Indices count characters: 3 is past the end of a text that now has four bytes but
    // three characters. PageCopy gives RecordText its own text, so the variable keeps the
    // original.
    Assemble(
        u8R"qasm(
.global string s
.function void main()
    PushGlobalPageNumber
    Push 0
    NewString ""
    Assign 1
    Pop
    PushGlobalPageNumber
    Push 0
    NewString "abc"
    StringAssign
    PageDec
    PushGlobalPageNumber
    Push 0
    Ref 1
    Push 0
    Push 0x82A0
    CharAssign
    Pop
    PushGlobalPageNumber
    Push 0
    Ref 1
    PageCopy
    CallHll Test, RecordText, 0
    PushGlobalPageNumber
    Push 0
    Ref 1
    Push 0
    CharRef
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 0
    Ref 1
    Push -5
    CharRef
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 0
    Ref 1
    Push 3
    CharRef
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 0
    Ref 1
    Push 0
    Push 0x41
    CharAssign
    Pop
    PushGlobalPageNumber
    Push 0
    Ref 1
    Push 9
    Push 0x42
    CharAssign
    Pop
    PushGlobalPageNumber
    Push 0
    Ref 1
    PageCopy
    CallHll Test, RecordText, 0
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    // The literal is split after the second escape because b and c are hex digits and would
    // otherwise be read as part of it.
    EXPECT_EQ(texts, std::vector<std::string>({"\x82\xA0"
                                               "bc",
                                               "Abc"}));
    // The index -5 reads the first character, just as 0 does, and an index past the end gives 0.
    // Writing at index 9 changes nothing, and none of these raises an error.
    EXPECT_EQ(records, std::vector<std::int32_t>({0x82A0, 0x82A0, 0}));
    EXPECT_EQ(errors, std::vector<std::string>({"main関数の処理が終わりました"_sj}));
}

TEST_F(MachineTest, ToStringAndStringModulusMakeNewTexts)
{
    // Any non-zero value prints as true. Type 1 turns the code 0x41 into the letter A, type 2
    // fills a number into the format and type 4 a string. Type 9 is refused, and the list of texts
    // below has no entry for it.
    Assemble(
        u8R"qasm(
.function void main()
    Push 5
    ToString bool
    CallHll Test, RecordText, 0
    Push -12
    ToString int
    CallHll Test, RecordText, 0
    Push 0x41
    ToString type(1, -1)
    CallHll Test, RecordText, 0
    NewString "n=%d!"
    Push 42
    StringModulus type(2, -1)
    CallHll Test, RecordText, 0
    NewString "[%s]"
    NewString "in"
    StringModulus type(4, -1)
    CallHll Test, RecordText, 0
    Push 1
    StringModulus type(9, -1)
    CallHll Test, RecordText, 0
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    EXPECT_EQ(texts, std::vector<std::string>({"true", "-12", "A", "n=42!", "[in]"}));
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "【 StringModulus 】命令\n未対応の型です\n型番号 = 9"_sj);
}

TEST_F(MachineTest, StringToMethodNeedsTheNameAndTheDelegateSignature)
{
    // onClick has the signature of Handler, onKey exists but takes a string, and missing does not
    // exist. The last lookup uses a valid name with 7, which is no delegate type in this program.
    Assemble(
        u8R"qasm(
.delegate void Handler(int)
.function void onClick(int x)
    Return
.end
.function void onKey(string key)
    Return
.end
.function void main()
    NewString "onClick"
    StringToMethod Handler
    CallHll Test, Record, 0
    NewString "onKey"
    StringToMethod Handler
    CallHll Test, Record, 0
    NewString "missing"
    StringToMethod Handler
    CallHll Test, Record, 0
    NewString "onClick"
    StringToMethod 7
    CallHll Test, Record, 0
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    ASSERT_EQ(records.size(), 4u);
    // Success gives a function number above 0, because 0 stands for a failed lookup. The number is
    // then used to fetch the function again and check its name.
    EXPECT_GT(records[0], 0);
    EXPECT_EQ(vm->GetProgram().GetFunction(records[0])->name, "onClick");
    EXPECT_EQ(records[1], 0) << "same name, other signature";
    EXPECT_EQ(records[2], 0);
    EXPECT_EQ(records[3], 0);
    // A lookup that finds nothing is a normal result and not an error, so the program itself has
    // to test for 0.
    EXPECT_EQ(errors, std::vector<std::string>({"main関数の処理が終わりました"_sj}));
}

TEST_F(MachineTest, AStringOperandThatIsNoStringReportsAndReadsAsEmpty)
{
    // 12345 is pushed as a plain number where the comparison expects the page of a string, and no
    // such page exists.
    Assemble(
        u8R"qasm(
.function void main()
    NewString "a"
    Push 12345
    StringEqualTo
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    ASSERT_FALSE(errors.empty());
    // The message names StringRelation and not the StringEqualTo of the program, so searching for
    // the instruction's own name would not find this report.
    EXPECT_EQ(errors[0], "【 StringRelation 】命令\n文字列ページの取得に失敗しました\nページ番号 = 12345"_sj);
}

}  // namespace
}  // namespace vmtest
