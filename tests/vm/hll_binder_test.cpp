// Binding script libraries by name, and calls of libraries served by a loaded shared
// object (tests/vm/test_hll_module.c).
#include <bit>

#include "base/sjis_literal.h"
#include "machine_fixture.h"

#include "platform/shared_library.h"
#include "vm/dll_call.h"
#include "vm/hll_binder.h"

namespace vmtest {
namespace {

// Only the address of this function matters: the name test looks it up through the registry and
// compares pointers, without calling it.
ryn3vm::ScriptValue* Unused(ryn3vm::ScriptValue* result, int, std::vector<ryn3vm::ScriptArgument>*)
{
    return result;
}

TEST(HllBinder, NamesMatchExactlyInCaseAndLength)
{
    // The registry is shared state outside any binder object: each CHLLBinder below is a fresh
    // temporary and still sees this entry. The entry is therefore removed at the end, since
    // BoundMachineTest registers the same name.
    hllbinder::RegisterDispatcher("system", &Unused);
    EXPECT_EQ(hllbinder::CHLLBinder("system").GetDispatcher(), &Unused);
    // A capital letter or a trailing space is enough to miss, so a script must spell the library
    // name exactly as it was registered. A miss gives a null dispatcher.
    EXPECT_EQ(hllbinder::CHLLBinder("System").GetDispatcher(), nullptr);
    EXPECT_EQ(hllbinder::CHLLBinder("system ").GetDispatcher(), nullptr);
    EXPECT_EQ(hllbinder::CHLLBinder("").GetDispatcher(), nullptr);
    hllbinder::UnregisterDispatcher("system");
    EXPECT_EQ(hllbinder::CHLLBinder("system").GetDispatcher(), nullptr);
}

// A machine bound by the engine's own binder, with the fixture's "Test" and "system"
// dispatchers offered through the registry and the test library's module loaded as
// a plug-in would be.
class BoundMachineTest : public MachineTest {
protected:
    void SetUp() override
    {
        MachineTest::SetUp();
        // A failed assertion leaves SetUp at once and the test body is skipped, so no test runs
        // without the module.
        ASSERT_TRUE(module.Load(VEYRA_TEST_HLL_MODULE));
        hllbinder::RegisterDispatcher("Test", &MachineTest::TestDispatch);
        hllbinder::RegisterDispatcher("system", systemDispatcher);
    }

    // The registry entries go first and the module is closed last, after the base class has torn
    // down, so the module's code stays loaded while the fixture is still being taken apart.
    void TearDown() override
    {
        hllbinder::UnregisterDispatcher("Test");
        hllbinder::UnregisterDispatcher("system");
        MachineTest::TearDown();
        module.Close();
    }

    // Creates the machine and returns what Init reports. The binder and the error presenter are
    // set before Init because binding happens inside it: a program with unknown libraries already
    // fails here, before Run.
    bool StartBound()
    {
        ryn3vm::CreateVM(0);
        vm = ryn3vm::GetCurrentMachine();
        vm->SetLibraryBinder(&ryn3vm::BindLibraries);
        // Keeps only the message of each dialog and answers 0 instead of showing anything. The
        // lambda writes to this fixture's errors, so the machine must not report through it after
        // the test object is gone.
        vm->SetErrorPresenter([this](usernotice::CVMErrorDialog& dialog, std::vector<std::string>&) {
            errors.push_back(dialog.message);
            return 0;
        });
        return vm->Init(&host, &host);
    }

    // Counts the call before looking at the function number, so any call that gets here shows up,
    // whichever function was meant. Function 2 answers true; any other number gives a void result.
    static ryn3vm::ScriptValue* CountingSystem(ryn3vm::ScriptValue* result, int function,
                                               std::vector<ryn3vm::ScriptArgument>*)
    {
        ++systemCalls;
        *result = function == 2 ? ryn3vm::ScriptValue::MakeBool(true)
                                : ryn3vm::ScriptValue::MakeTyped(ryn3vm::typecode::kVoid);
        return result;
    }

    platform::SharedLibrary module;
    // SetUp hands this pointer to the registry, so another dispatcher has to be in place before
    // SetUp runs.
    ryn3vm::HllDispatcher systemDispatcher = &CountingSystem;
    // Static because a dispatcher is a plain function without access to the test object. The count
    // therefore carries over between tests, and a test that reads it must set it to zero first.
    static inline int systemCalls = 0;
};

constexpr char8_t kModuleLibrary[] =
    u8R"qasm(
.library VeyraTestHll
    .function int Sum26(int a0, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11, int a12, int a13, int a14, int a15, int a16, int a17, int a18, int a19, int a20, int a21, int a22, int a23, int a24, int a25)
    .function int Received(int i)
    .function float Scale(float value, int times)
    .function string Greeting(int n)
    .function string Nothing()
    .function void Store(ref int slot, int value)
.end
.global int stored
)qasm";

TEST_F(BoundMachineTest, SharedObjectFunctionsReceiveEveryArgumentAndTheirResultsArePushed)
{
    std::string pushes;
    // Pushes 1 to 26 in order, so each argument of Sum26 has its own value and can be told apart
    // by position.
    for (int i = 1; i <= 26; ++i) {
        pushes += "    Push " + std::to_string(i) + "\n";
    }
    // Received reads back one argument of the earlier Sum26 call by index, the first and the last
    // here. A ref parameter takes two stack values, a page and an index, so Store gets the globals
    // page, slot 0 and then the value 99.
    const std::string main = ".function void main()\n" + pushes + R"(    CallHll VeyraTestHll, Sum26, 0
    CallHll Test, Record, 0
    Push 0
    CallHll VeyraTestHll, Received, 0
    CallHll Test, Record, 0
    Push 25
    CallHll VeyraTestHll, Received, 0
    CallHll Test, Record, 0
    Push 1.5
    Push 3
    CallHll VeyraTestHll, Scale, 0
    CallHll Test, Record, 0
    Push 7
    CallHll VeyraTestHll, Greeting, 0
    CallHll Test, RecordText, 0
    CallHll VeyraTestHll, Nothing, 0
    CallHll Test, RecordText, 0
    PushGlobalPageNumber
    Push 0
    Push 99
    CallHll VeyraTestHll, Store, 0
    PushGlobalPageNumber
    Push 0
    Ref 1
    CallHll Test, Record, 0
    Return
.end
)";
    Assemble(std::u8string(kModuleLibrary) + std::u8string(main.begin(), main.end()));
    ASSERT_TRUE(StartBound()) << (notices.empty() ? "" : notices[0]);
    vm->Run();
    // The presenter also receives the notice that main has ended. This single entry therefore
    // means that the run finished without an error.
    EXPECT_EQ(errors, std::vector<std::string>({"main関数の処理が終わりました"_sj}));
    // The expected total multiplies each argument by its position: 1*1 + 2*2 + ... + 26*26 = 6201.
    // Two swapped arguments would lower it, while a plain sum would stay at 351.
    int weighted = 0;
    for (int i = 1; i <= 26; ++i) {
        weighted += i * i;
    }
    // A float result is recorded by its bit pattern, here 1.5 * 3 = 4.5. The last value, 99, is
    // read from the script's global and shows that Store wrote through the reference.
    EXPECT_EQ(records, std::vector<std::int32_t>({weighted, 1, 26, std::bit_cast<std::int32_t>(4.5f), 99}));
    // The library's buffer was copied into a page; a null text reads as empty.
    EXPECT_EQ(texts, std::vector<std::string>({"hi7", ""}));
}

TEST_F(BoundMachineTest, OneNoticeListsEveryLibraryAndFunctionThatWasNotFound)
{
    // Sum26 is declared without parameters and is still found, so binding goes by name and does
    // not compare signatures. System is missing because only the lower-case name is registered.
    Assemble(
        u8R"qasm(
.library NoSuchLibrary
    .function void Anything()
.end
.library VeyraTestHll
    .function int Sum26()
    .function void Missing()
    .function void AlsoMissing(int x)
.end
.library System
    .function void Pump()
.end
.function void main()
    Return
.end
)qasm");
    EXPECT_FALSE(StartBound());
    ASSERT_FALSE(notices.empty());
    // A library that was not found gets one line without its functions, while a missing function
    // is listed as library and name with empty brackets, even when it has parameters. The _sj
    // suffix on the first literal applies to the whole joined text.
    EXPECT_EQ(notices[0],
              "以下のHLL関数アドレス取得に失敗しました\n\nNoSuchLibrary\nVeyraTestHll.Missing()\n"_sj
              "VeyraTestHll.AlsoMissing()\nSystem\n");
}

TEST_F(BoundMachineTest, ResumeSaveAndLoadNeverReachTheSystemDispatcher)
{
    Assemble(
        u8R"qasm(
.function void main()
    CallHll system, ResumeSave, 0
    CallHll system, ResumeLoad, 0
    CallHll system, Pump, 0
    Pop
    Return
.end
)qasm");
    std::vector<bool> resumes;
    systemCalls = 0;
    ASSERT_TRUE(StartBound());
    // The handler receives false for a save and true for a load, which gives the expected pair in
    // program order.
    vm->SetResumeHandler([&resumes](ryn3vm::CTesselVM&, bool load) { resumes.push_back(load); });
    vm->Run();
    EXPECT_EQ(resumes, std::vector<bool>({false, true}));
    EXPECT_EQ(systemCalls, 1) << "only the pump";
}

TEST_F(BoundMachineTest, ADispatcherThatLeavesNoResultIsAFailedCall)
{
    // The library and the function are both bound, so the start succeeds and the failure appears
    // only when the call is made.
    Assemble(u8".function void main()\n    CallHll Test, Fail, 0\n    Return\n.end\n");
    ASSERT_TRUE(StartBound());
    vm->Run();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0],
              "【 CallHll 】命令\nHLL関数の呼び出しに失敗しました\nHLL名 = Test\n\nHLL関数名 = Fail"_sj);
}

TEST_F(BoundMachineTest, AnArgumentTypeThatCannotBePassedIsRefusedWithoutACall)
{
    // Store exists in the module, so binding accepts this declaration although its first parameter
    // is a delegate. The type is refused later, when CallHll prepares the arguments.
    Assemble(
        u8R"qasm(
.delegate void Handler()
.library VeyraTestHll
    .function void Store(Handler h, int value)
.end
.function void main()
    NewDelegate
    Push 1
    CallHll VeyraTestHll, Store, 0
    Return
.end
)qasm");
    ASSERT_TRUE(StartBound());
    vm->Run();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0], "【 CallHll 】命令\n対応してない形式のＨＬＬ引数型【 Handler 】が現れました"_sj);
}

TEST(CallDll, UnknownResultTypesAndTooManyArgumentsCallNothing)
{
    std::vector<std::string> notices;
    // Collects the texts instead of showing message boxes. The responder refers to a local vector,
    // so it is replaced before the test returns.
    platform::SetMessageBoxResponder([&notices](const platform::MessageBoxRequest& request) {
        notices.push_back(request.text);
        return platform::kMessageBoxOk;
    });
    // The arrays hold 27 entries so that the count in the second call is backed by real storage.
    // Sum26 shows that 26 arguments still pass, so 27 is the first count refused.
    std::uint64_t words[27] = {};
    int types[27] = {};
    // A null address would crash if either call were made.
    EXPECT_EQ(ryn3vm::CCallDLL::DynaCall(nullptr, 0, words, types, ryn3vm::typecode::kStruct), 0u);
    EXPECT_EQ(ryn3vm::CCallDLL::DynaCall(nullptr, 27, words, types, ryn3vm::typecode::kInt), 0u);
    platform::SetMessageBoxResponder({});
    EXPECT_EQ(notices,
              std::vector<std::string>({"CCallDLL::DynaCall() Couldn't receive result object type [13]",
                                        "CCallDLL::DynaCall() Couldn't receive number of args [27]"}));
}

}  // namespace
}  // namespace vmtest
