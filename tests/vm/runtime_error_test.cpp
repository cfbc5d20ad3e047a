// Run-time error reports: fatal and ignorable errors, the ignore list, the call-stack
// listing and its demangled names, and console mode.
#include "base/sjis_literal.h"
#include "machine_fixture.h"

#include "vm/array_page.h"
#include "vm/demangle.h"

namespace vmtest {
namespace {

TEST_F(MachineTest, IgnoreListSkipsTheSameTextAtTheSameInstructionOnly)
{
    // complain's three calls all report from its one CallHll, with 1, 1 and 2, while main's own
    // CallHll repeats 1 from another address. This tells a match on text alone apart from a match
    // on text and place.
    Assemble(
        u8R"qasm(
.function void complain(int value)
    PushLocalPageNumber
    Push 0
    Ref 1
    CallHll Test, ComplainAbout, 0
    Return
.end
.function void main()
    Push 1
    CallFunc complain
    Push 1
    CallFunc complain
    Push 2
    CallFunc complain
    Push 1
    CallHll Test, ComplainAbout, 0
    Push 7
    CallHll Test, Record, 0
    Return
.end
)qasm");
    tickSkip = true;
    ASSERT_TRUE(StartAndRun());
    // The second "error 1" at the same call was skipped; another text at that call and
    // the same text elsewhere were shown.
    EXPECT_EQ(errors,
              std::vector<std::string>({"error 1", "error 2", "error 1", "main関数の処理が終わりました"_sj}));
    EXPECT_EQ(records, std::vector<std::int32_t>({7}));
}

TEST_F(MachineTest, ChoosingStopIgnoresNothingAndStops)
{
    Assemble(
        u8R"qasm(
.function void main()
    Push 1
    CallHll Test, ComplainAbout, 0
    Push 7
    CallHll Test, Record, 0
    Return
.end
)qasm");
    tickSkip = true;
    // The run ends at the first complaint, so Record is not reached and the end-of-main message
    // that the previous test gets is missing too.
    presenterAnswer = 0;
    ASSERT_TRUE(StartAndRun());
    EXPECT_EQ(errors, std::vector<std::string>({"error 1"}));
    EXPECT_TRUE(records.empty());
    // Nothing runs any more: an ignorable error now shows nothing, and after the
    // machine stopped neither does a fatal one.
    EXPECT_FALSE(vm->ReportIgnorableError("error 1"));
    EXPECT_FALSE(vm->ReportFatalError("late"));
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(MachineTest, CallStackListsDemangledNamesInDevelopmentModeOnly)
{
    // Functions 0 to 2 are the callbacks.
    Assemble(
        u8R"qasm(
.function void Foo@Draw()
    FileEnd
.end
.function void Foo@0()
    CallFunc 3
    Return
.end
.function void main()
    CallFunc 4
    Return
.end
)qasm");
    for (const bool debugMode : {true, false}) {
        SCOPED_TRACE(debugMode);
        callStacks.clear();
        host.debugMode = debugMode;
        // Three callbacks plus the three functions above: Foo@Draw is 3, Foo@0 is 4 and main is 5.
        // The CallFunc operands rely on this numbering.
        host.debugFunctionCount = 6;
        ASSERT_TRUE(StartAndRun());
        // Both modes report once, from FileEnd two calls deep; outside development mode the report
        // still comes, but with an empty listing.
        ASSERT_EQ(callStacks.size(), 1u);
        if (debugMode) {
            EXPECT_EQ(callStacks[0], std::vector<std::string>({"Foo::Draw", "Foo::Foo", "main"}));
        } else {
            EXPECT_TRUE(callStacks[0].empty());
        }
    }
}

TEST_F(MachineTest, DumpMessageFollowsAReportOnlyWhenADumpWasWritten)
{
    Assemble(u8".function void main()\n    FileEnd\n.end\n");
    for (const bool written : {false, true}) {
        SCOPED_TRACE(written);
        notices.clear();
        ASSERT_TRUE(Start());
        int dumps = 0;
        // The writer is called once in either pass; its return value alone decides whether a
        // notice follows.
        vm->SetErrorDumpWriter([&] {
            ++dumps;
            return written;
        });
        vm->Run();
        EXPECT_EQ(dumps, 1);
        ASSERT_EQ(notices.size(), written ? 1u : 0u);
        if (written) {
            EXPECT_EQ(notices[0].rfind("セーブフォルダに「ダンプファイル_メモリ.qsv"_sj, 0), 0u);
        }
    }
}

TEST(Demangle, MethodMarksAndWhatHidesThem)
{
    // An at sign counts only outside parentheses and angle brackets: in f(g(a)@b two open and one
    // closes, so the mark is still inside and the name is unchanged. For 0, 1 and 2 the last scope
    // name is repeated, so Outer::Inner@0 ends in Inner::Inner.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Foo@0", "Foo::Foo"},
        {"Foo@1", "Foo::~Foo"},
        {"Foo@2", "Foo::!Foo"},
        {"Foo@Draw", "Foo::Draw"},
        {"Outer::Inner@0", "Outer::Inner::Inner"},
        {"Outer::Inner@Run(int)", "Outer::Inner::Run(int)"},
        {"main", "main"},
        {"f(a@b)", "f(a@b)"},
        {"List<a@b>@Add", "List<a@b>::Add"},
        {"f(g(a)@b", "f(g(a)@b"},
        // The trail byte of this double-byte character is an at sign.
        {"ァ"_sj, "ァ"_sj},
        {"ァ@Run"_sj, "ァ::Run"_sj},
        {"", ""},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(ryn3vm::DemangleFunctionName(name), expected) << name;
    }
}

TEST_F(MachineTest, OutOfRangeNamesThePageKind)
{
    // The global page's number is known only at run time, so the program records it first and the
    // expected text is built from it. Index 5 is past the three globals.
    Assemble(
        u8R"qasm(
.global int a
.global int b
.global int c
.function void main()
    PushGlobalPageNumber
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 5
    Ref 1
    Return
.end
)qasm");
    ASSERT_TRUE(StartAndRun());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(errors.front(),
              common::Format("【 Ref 】命令\n範囲外アクセスエラー\n(Page = %d, Index = 5)\n要素数 = 3"_sj,
                             records[0]));

    // The second half needs a started machine but no run: the report is called directly on an
    // array page of 3 elements. Array pages get their own wording, with colons in the page and
    // index line.
    Assemble(u8".function void main()\n    Return\n.end\n");
    errors.clear();
    ASSERT_TRUE(Start());
    ryn3vm::CPageTable& pages = vm->GetPageTable();
    const int array = pages.CreateArrayPage(ryn3vm::CObjType(ryn3vm::typecode::kInt));
    ASSERT_TRUE(pages.GetArrayPage(array)->Alloc(3));
    vm->ReportOutOfRange("ArrayRef", array, 5);
    EXPECT_EQ(errors,
              std::vector<std::string>({common::Format(
                  "【 ArrayRef 】命令\n配列への範囲外アクセスエラー\n(Page : %d, Index : 5)\n要素数 = 3"_sj,
                  array)}));
}

TEST_F(MachineTest, ConsoleModeWritesReportsAndNeverWaits)
{
    Assemble(
        u8R"qasm(
.function void main()
    Push 1
    CallHll Test, ComplainAbout, 0
    Push 7
    CallHll Test, Record, 0
    Push 8
    Switch 3
    Push 9
    CallHll Test, Record, 0
    Return
.end
)qasm");
    usernotice::SetConsoleMode(true);
    ASSERT_TRUE(Start());
    // With an empty presenter there is nobody to answer either error. Switch 3 names a table this
    // program does not declare, which makes the second error fatal, so 9 is not recorded.
    vm->SetErrorPresenter({});
    vm->Run();
    usernotice::SetConsoleMode(false);
    // The ignorable error went on as if continued; the fatal one stopped the program.
    EXPECT_EQ(records, std::vector<std::int32_t>({7}));
    EXPECT_EQ(vm->GetLastErrorText(), "【 Switch 】命令\n無効なswitchテーブルです\nテーブル番号 = 3"_sj);
    EXPECT_TRUE(notices.empty());
}

// The whole path: calls, a loop, a switch and a deliberate error, in one program.
TEST_F(MachineTest, AssembledProgramRunsToItsDeliberateError)
{
    // classify lets Switch pick a label from n % 2, so i = 0..4 adds 100, 1, 100, 1, 100 to total.
    // Assign leaves the assigned value on the stack: after the sum it is popped, but after i + 1
    // it stays as the left side of IntLess. The last Ref asks for global 1 where only total, at 0,
    // exists.
    Assemble(
        u8R"qasm(
.global int total
.switch Kind int
    .case 0 even
    .case 1 odd
.end
.function int classify(int n)
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 2
    IntModulus
    Switch Kind
    Push -1
    Return
even:
    Push 100
    Return
odd:
    Push 1
    Return
.end
.function void main()
    .local int i
top:
    PushGlobalPageNumber
    Push 0
    PushGlobalPageNumber
    Push 0
    Ref 1
    PushLocalPageNumber
    Push 0
    Ref 1
    CallFunc classify
    IntPlus
    Assign 1
    Pop
    PushLocalPageNumber
    Push 0
    PushLocalPageNumber
    Push 0
    Ref 1
    Push 1
    IntPlus
    Assign 1
    Push 5
    IntLess
    JumpIfNotZero top
    PushGlobalPageNumber
    Push 0
    Ref 1
    CallHll Test, Record, 0
    PushGlobalPageNumber
    Push 1
    Ref 1
    Push 2
    CallHll Test, Record, 0
    Return
.end
)qasm");
    host.debugMode = true;
    host.debugFunctionCount = 5;
    host.pumpAnswers = {true};
    ASSERT_TRUE(StartAndRun());
    // i = 0..4: three evens and two odds.
    EXPECT_EQ(records, std::vector<std::int32_t>({302}));
    ASSERT_EQ(errors.size(), 1u);
    // The page number is not known here, so the text is cut at the first parenthesis. That byte,
    // 0x28, lies below the Shift_JIS trail bytes, so it cannot be half of a character.
    EXPECT_EQ(errors[0].substr(0, errors[0].find('(')), "【 Ref 】命令\n範囲外アクセスエラー\n"_sj);
    // classify has returned by the time of the error, so only main is left on the stack.
    EXPECT_EQ(callStacks[0], std::vector<std::string>({"main"}));
    EXPECT_EQ(host.pumps, 2);
    EXPECT_EQ(vm->GetRunState(), ryn3vm::runstate::kStopped);
}

}  // namespace
}  // namespace vmtest
