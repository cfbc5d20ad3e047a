/*
 * Calls the script library entry points SystemDispatch and Ryn3VMDispatch by function number,
 * against a fake host that records what it is asked to do. SetUp builds and loads a small program,
 * makes a page table from it and installs table and host as the current ones; TearDown takes both
 * away again. A test packs arguments into a frame, dispatches, and then looks at the returned
 * value, at pages of the table or at the host's records. The program must be loaded before the
 * table is used, since the global page takes its declarations from the image.
 */
#include "vmlib/state/system_library.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <memory>

#include "no_runner.h"
#include "qcfasm/program_writer.h"
#include "save_folder_fixture.h"
#include "support/script_arguments.h"
#include "vm/array_page.h"
#include "vm/call_runner.h"
#include "vm/global_page.h"
#include "vm/page_table.h"
#include "vm/profiler_hook.h"
#include "vm/program_image.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vm/string_page.h"
#include "vmlib/state/packed_file.h"
#include "vmlib/state/resume_file_store.h"

namespace vmlibtest {
namespace {

namespace typecode = ryn3vm::typecode;
using ryn3vm::CObjType;

// Answers from public fields that a test sets beforehand, and counts or lists requests in the
// order they come. The table, packed file and store are borrowed pointers: the fixture owns the
// objects and must outlive their use here.
class CFakeHost : public ryn3vm::ISystemLibraryHost {
public:
    // The comma counts the pump before the window state is returned, so a pump that finds the
    // window gone is counted too.
    bool PumpWindowMessages() override { return ++pumps, windowOpen; }
    void Exit() override { ++exits; }
    void Reset() override { ++resets; }
    bool IsDebugMode() override { return debugMode; }
    ryn3vm::CPageTable* GetPageTable() override { return table; }
    ryn3vm::CPackedFile* GetPackedFile() override { return packed; }
    ryn3vm::CResumeFileStore* GetResumeFileStore() override { return store; }
    // The switch as the machine keeps it.
    bool StartProfiling(int mode) override
    {
        // A refused start leaves mode and record untouched, so a measurement started by keys keeps
        // its mode when the program asks for one of its own.
        if (profiling) {
            return false;
        }
        profiling = true;
        profilingMode = mode;
        // The two kinds of start get different entries, which lets the key test tell who switched
        // the profiler on.
        switches.push_back(mode == ryn3vm::profilemode::kByKeys ? "start keys" : "start");
        return true;
    }
    bool StopProfiling() override
    {
        if (!profiling) {
            return false;
        }
        profiling = false;
        // Stopping also resets the mode, so a stopped host looks like a fresh one whichever way
        // the measurement was started.
        profilingMode = ryn3vm::profilemode::kByProgram;
        switches.push_back("stop");
        return true;
    }
    bool IsProfiling() override { return profiling; }
    int GetProfilingMode() override { return profilingMode; }
    bool IsProfilerKeyHeld() override { return keysHeld; }
    bool ReportIgnorableError(const std::string& text) override
    {
        ignorable.push_back(text);
        return true;
    }
    void ReportInstructionError(const char* name, const std::string& text) override
    {
        instructionErrors.push_back(std::string(name) + ":" + text);
    }
    bool OpenWeb(const std::string& address) override
    {
        opened.push_back(address);
        return true;
    }
    std::string GetSaveFolder() override { return "\\save\\Game"; }
    std::string GetGameName() override { return "ゲーム"_sj; }
    bool GetMilliseconds(std::uint32_t& milliseconds) override
    {
        // The clock is written even when the call reports failure. A caller that ignored the
        // return value would hand out 123456 where the test without a clock expects 0.
        milliseconds = clock;
        return hasClock;
    }
    // Only depth 0 has a name; other depths give an empty text, which function 23 passes on.
    std::string GetFrameFunctionName(int depth) override { return depth == 0 ? "current" : ""; }

    int pumps = 0;
    bool windowOpen = true;
    bool profiling = false;
    int profilingMode = ryn3vm::profilemode::kByProgram;
    bool keysHeld = false;
    std::vector<std::string> switches;
    int exits = 0;
    int resets = 0;
    bool debugMode = false;
    bool hasClock = true;
    std::uint32_t clock = 123456;
    ryn3vm::CPageTable* table = nullptr;
    ryn3vm::CPackedFile* packed = nullptr;
    ryn3vm::CResumeFileStore* store = nullptr;
    std::vector<std::string> ignorable;
    std::vector<std::string> instructionErrors;
    std::vector<std::string> opened;
};

// Keeps the program, page table and host for one test. The order of the members matters: `image`
// and `runner` come before `table`, which is given their addresses, and `packed` comes before
// `store`, which is constructed from it, so the users are destroyed first.
class SystemLibraryTest : public SaveFolderTest {
protected:
    void SetUp() override
    {
        SaveFolderTest::SetUp();
        qcfasm::CProgramWriter writer;
        // The name with an @ shows a difference between two functions: System's function 24 finds
        // it, while Ryn3VM's function 0 leaves it out of its list.
        for (const char* name : {"plain", "Class@method", "other"}) {
            ryn3vm::FunctionDesc function;
            function.name = name;
            function.returnType = CObjType(typecode::kVoid);
            qcfasm::AddArgument(function, qcfasm::MakeVariable("n", CObjType(typecode::kInt)));
            // The operand is the index this function is about to get, which equals the count so
            // far because AddFunction comes last. The address is taken after this instruction, so
            // it points at the Return.
            writer.Emit(ryn3vm::Opcode::FunctionStart, {static_cast<int>(writer.functions.size())});
            function.address = writer.GetCodeSize();
            writer.Emit(ryn3vm::Opcode::Return);
            writer.AddFunction(std::move(function));
        }
        ryn3vm::GlobalDesc global;
        global.name = "n";
        global.type = CObjType(typecode::kInt);
        // The save functions 8 and 9 choose globals by this group name.
        global.group = writer.AddGroup("g");
        writer.AddGlobal(std::move(global));
        const std::vector<std::uint8_t> bytes = writer.Build();
        ASSERT_TRUE(image.LoadProgram(bytes.data(), bytes.size(), "code.qcf"));
        table = std::make_unique<ryn3vm::CPageTable>(&image, &runner);
        ryn3vm::SetCurrentPageTable(table.get());
        globals = table->CreateGlobalPage();
        table->SetGlobalPageNumber(globals);
        table->GetGlobalPage(globals)->AttachDeclarations(ryn3vm::CDeclarations(&image.GetGlobals()));
        // The block needs room beyond the one declared int: slot 0 is n, and slot 1 has no
        // declaration and receives the counts written through RefInt(1).
        ASSERT_TRUE(table->GetGlobalPage(globals)->GetBlock().Resize(8));
        ASSERT_TRUE(packed.Init());
        // The host's pointers have to be filled in before it is installed below.
        host.table = table.get();
        host.packed = &packed;
        host.store = &store;
        ryn3vm::SetSystemLibraryHost(&host);
    }

    void TearDown() override
    {
        // Both are taken back while the fixture's members still exist, so nothing can reach a
        // destroyed host or table through them afterwards.
        ryn3vm::SetSystemLibraryHost(nullptr);
        ryn3vm::SetCurrentPageTable(nullptr);
        SaveFolderTest::TearDown();
    }

    ryn3vm::ScriptArgument String(const std::string& text)
    {
        ryn3vm::ScriptArgument argument;
        argument.descriptor = CObjType(typecode::kString);
        argument.page = table->CreateStringPage(text);
        return argument;
    }
    static ryn3vm::ScriptArgument Int(std::int32_t value) { return scriptargs::Int(value); }
    // An int reference is a page and an index. What the called function writes through it lands in
    // that slot of the global page, where Slot reads it.
    ryn3vm::ScriptArgument RefInt(int index)
    {
        ryn3vm::ScriptArgument argument;
        argument.descriptor = CObjType(typecode::kRefInt);
        // The argument record owns a reference, as one popped from the stack does.
        table->AddRef(globals);
        argument.page = globals;
        argument.index = index;
        return argument;
    }
    // Hands the page number back through `page`, so a test can fill the array before the call and
    // read it afterwards.
    ryn3vm::ScriptArgument StringArray(int& page)
    {
        ryn3vm::ScriptArgument argument;
        argument.descriptor = CObjType(typecode::kArray, -1, {CObjType(typecode::kString)});
        page = table->CreateArrayPage(CObjType(typecode::kString));
        argument.page = page;
        // The record owns one reference and this adds another for the test; without it the page
        // could be gone once the frame has given up its own.
        table->AddRef(page);
        return argument;
    }

    template <class... A>
    ryn3vm::ScriptValue Call(ryn3vm::ScriptValue* (*dispatch)(ryn3vm::ScriptValue*, int,
                                                              std::vector<ryn3vm::ScriptArgument>*),
                             int function, A&&... arguments)
    {
        // The fold over the comma pushes from left to right, so the frame holds the arguments in
        // the order they are written in the test.
        std::vector<ryn3vm::ScriptArgument> frame;
        (frame.push_back(std::forward<A>(arguments)), ...);
        ryn3vm::ScriptValue result;
        // 99 is no type that a test expects, so a dispatcher that leaves the type unwritten fails
        // even where kNone or kVoid is wanted.
        result.type = 99;
        EXPECT_EQ(dispatch(&result, function, &frame), &result);
        return result;
    }
    template <class... A>
    ryn3vm::ScriptValue System(int function, A&&... arguments)
    {
        return Call(ryn3vm::SystemDispatch, function, std::forward<A>(arguments)...);
    }
    template <class... A>
    ryn3vm::ScriptValue Ryn3VM(int function, A&&... arguments)
    {
        return Call(ryn3vm::Ryn3VMDispatch, function, std::forward<A>(arguments)...);
    }

    std::string TextOf(const ryn3vm::ScriptValue& value)
    {
        EXPECT_EQ(value.type, typecode::kString);
        ryn3vm::CStringPage* page = table->GetStringPage(value.page);
        // A missing page becomes a text that no test expects, so the comparison fails instead of a
        // null pointer being followed.
        return page != nullptr ? page->GetText() : "<no page>";
    }
    std::vector<std::string> Texts(int arrayPage)
    {
        // The texts are copied, so the list stays valid when a later call changes the array.
        std::vector<std::string> texts;
        ryn3vm::CArrayPage* array = table->GetArrayPage(arrayPage);
        for (int i = 0; i < array->GetCount(); ++i) {
            texts.emplace_back(array->GetString(i)->GetText());
        }
        return texts;
    }
    std::int32_t& Slot(int index) { return table->GetGlobalPage(globals)->GetSlots()[index]; }

    ryn3vm::CProgramImage image;
    CNoRunner runner;
    std::unique_ptr<ryn3vm::CPageTable> table;
    int globals = -1;
    ryn3vm::CPackedFile packed{savedata::CreateSaveData()};
    ryn3vm::CResumeFileStore store{packed};
    CFakeHost host;
};

TEST_F(SystemLibraryTest, TextsBoxesAndHostServices)
{
    ryn3vm::ScriptValue result = System(13, Int(-1));
    EXPECT_EQ(result.type, typecode::kVoid);
    EXPECT_EQ(System(13, Int(0)).type, typecode::kVoid);
    EXPECT_EQ(TextOf(System(14, String("log"))), "log");
    host.debugMode = true;
    // Function 15 returns its text with a line feed added; function 14 above returns it as given.
    EXPECT_EQ(TextOf(System(15, String("line"))), "line\n");
    EXPECT_EQ(TextOf(System(16, String("困った"_sj))), "困った"_sj);
    EXPECT_EQ(notices, std::vector<std::string>{"困った"_sj});
    // The message box answers with this value, so it has to be set before the call: OK becomes 1
    // and Cancel becomes 0.
    noticeAnswer = platform::kMessageBoxOk;
    result = System(17, String("ok?"));
    EXPECT_EQ(result.type, typecode::kInt);
    EXPECT_EQ(result.value, 1u);
    noticeAnswer = platform::kMessageBoxCancel;
    EXPECT_EQ(System(17, String("ok?")).value, 0u);
    EXPECT_EQ(TextOf(System(18, String("ignorable"))), "ignorable");
    EXPECT_EQ(host.ignorable, std::vector<std::string>{"ignorable"});
    EXPECT_EQ(System(19, String("https://example.invalid/")).type, typecode::kVoid);
    EXPECT_EQ(host.opened, std::vector<std::string>{"https://example.invalid/"});
    EXPECT_EQ(TextOf(System(20)), "\\save\\Game");
    EXPECT_EQ(TextOf(System(21)), "ゲーム"_sj);
    EXPECT_EQ(System(22).value, 123456u);
    host.hasClock = false;
    EXPECT_EQ(System(22).value, 0u);
    EXPECT_EQ(TextOf(System(23, Int(0))), "current");
    EXPECT_EQ(TextOf(System(23, Int(5))), "");

    struct Name {
        const char* name;
        bool found;
    };
    // Function 24 compares the full stored name. A signature in brackets, the part behind the @
    // alone and an empty name all find nothing.
    for (const Name& n : {Name{"plain", true}, Name{"Class@method", true}, Name{"plain(int)", false},
                          Name{"method", false}, Name{"", false}}) {
        result = System(24, String(n.name));
        EXPECT_EQ(result.type, typecode::kBool);
        EXPECT_EQ(result.value, n.found ? 1u : 0u) << n.name;
    }
    // Unknown numbers give kNone and not kVoid, which keeps them apart from functions that exist
    // but return nothing.
    for (int function : {25, 26, 1000, -1}) {
        EXPECT_EQ(System(function).type, typecode::kNone) << function;
    }
    EXPECT_EQ(System(2).type, typecode::kVoid);
    EXPECT_EQ(System(3, Int(7)).type, typecode::kVoid);
    EXPECT_EQ(System(4).type, typecode::kVoid);
    // Functions 2, 3 and 4 make three host calls between them. A pump, exit or reset caused by
    // anything earlier in this test would raise the sum.
    EXPECT_EQ(host.pumps + host.exits + host.resets, 3);
    EXPECT_EQ(System(5).value, 1u);
}

TEST_F(SystemLibraryTest, DefaultsWithoutAHost)
{
    // Without a host the calls still return a usable value: 0 for numbers and flags, and an empty
    // text for the folder. The page table stays current, so string arguments can be made as usual.
    ryn3vm::SetSystemLibraryHost(nullptr);
    EXPECT_EQ(System(5).value, 0u);
    EXPECT_EQ(System(8, String("K"), String("f.sav"), String("g"), RefInt(1)).value, 0u);
    EXPECT_EQ(System(10, String("<memory>x")).value, 0u);
    EXPECT_EQ(TextOf(System(20)), "");
    EXPECT_EQ(System(22).value, 0u);
    EXPECT_EQ(System(24, String("plain")).value, 0u);
    EXPECT_EQ(Ryn3VM(1).value, 0u);
    EXPECT_EQ(Ryn3VM(5).value, 0u);
}

TEST_F(SystemLibraryTest, GlobalSavesResumeFilesAndComments)
{
    Slot(0) = 31;
    // -5 is a marker: the save has to overwrite it with the number of variables saved, which is 1
    // for n alone.
    Slot(1) = -5;
    EXPECT_EQ(System(8, String("K"), String("g.sav"), String("g"), RefInt(1)).value, 1u);
    EXPECT_EQ(Slot(1), 1);
    // Clearing n makes sure that the 31 checked below comes from the file.
    Slot(0) = 0;
    EXPECT_EQ(System(9, String("K"), String("g.sav"), String("g"), RefInt(1)).value, 1u);
    EXPECT_EQ(Slot(0), 31);
    // An empty group fails at once with a count of 0; a count that is no int reference is left alone.
    Slot(1) = -5;
    EXPECT_EQ(System(8, String("K"), String("g.sav"), String(""), RefInt(1)).value, 0u);
    EXPECT_EQ(Slot(1), 0);
    EXPECT_EQ(System(9, String("K"), String("g.sav"), String("g"), Int(1)).value, 1u);

    int comments = -1;
    ryn3vm::ScriptArgument in = StringArray(comments);
    ASSERT_TRUE(table->GetArrayPage(comments)->Alloc(2));
    table->GetArrayPage(comments)->SetString(0, "one");
    table->GetArrayPage(comments)->SetString(1, "two");
    // Function 6 stores the comments under a <memory> name, function 12 copies that entry to
    // r.qsv, with the target given first, and function 7 reads them back from the copy.
    EXPECT_EQ(System(6, String("K"), String("<memory>r"), std::move(in)).value, 1u);
    EXPECT_EQ(System(10, String("<memory>r")).value, 1u);
    EXPECT_EQ(System(12, String("r.qsv"), String("<memory>r")).value, 1u);
    EXPECT_EQ(System(10, String("r.qsv")).value, 1u);
    int out = -1;
    EXPECT_EQ(System(7, String("K"), String("r.qsv"), StringArray(out)).value, 1u);
    EXPECT_EQ(Texts(out), (std::vector<std::string>{"one", "two"}));
    // StringArray makes a new page on each call and puts its number into `out`, so the array
    // checked next is the one given to the failing read.
    EXPECT_EQ(System(7, String("K"), String("none.qsv"), StringArray(out)).value, 0u);
    EXPECT_TRUE(Texts(out).empty());
    EXPECT_EQ(System(11, String("r.qsv")).value, 1u);
    EXPECT_EQ(System(10, String("r.qsv")).value, 0u);
    EXPECT_EQ(System(11, String("..\\r.qsv")).value, 0u);
    // The missing file and the path that climbs out of the folder were both answered with 0 alone;
    // neither is reported as an instruction error.
    EXPECT_TRUE(host.instructionErrors.empty());
}

TEST_F(SystemLibraryTest, Ryn3VMNamesProfilerLogAndHeap)
{
    int names = -1;
    EXPECT_EQ(Ryn3VM(0, StringArray(names)).value, 1u);
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"plain", "other"}));
    // An argument that is no string array gives 0.
    EXPECT_EQ(Ryn3VM(0, Int(3)).value, 0u);

    // Function 1 starts and function 2 stops. Each gives 1 only when it changed the state, so four
    // calls leave just two entries in the record.
    EXPECT_EQ(Ryn3VM(2).value, 0u);
    EXPECT_EQ(Ryn3VM(1).value, 1u);
    EXPECT_EQ(Ryn3VM(1).value, 0u);
    EXPECT_EQ(Ryn3VM(2).value, 1u);
    EXPECT_EQ(host.switches, (std::vector<std::string>{"start", "stop"}));

    // The log text below is stored in and read from this file, so a failed save ends the test
    // here.
    ASSERT_EQ(System(8, String("K"), String("g.sav"), String("g"), Int(0)).value, 1u);
    EXPECT_EQ(Ryn3VM(3, String("K"), String("g.sav"), String("ログ"_sj)).value, 1u);
    ryn3vm::ScriptArgument output = String("old");
    const int outputPage = output.page;
    // The record's own reference goes with the call. This second one keeps the page for the check
    // that "old" was replaced in the same page.
    table->AddRef(outputPage);
    EXPECT_EQ(Ryn3VM(4, String("K"), String("g.sav"), std::move(output)).value, 1u);
    EXPECT_STREQ(table->GetStringPage(outputPage)->GetText(), "ログ"_sj);

    // These calls take no arguments, so they create no string page that would set the two sides
    // apart.
    EXPECT_EQ(Ryn3VM(5).value, static_cast<std::uint32_t>(table->GetPageCount()));
    EXPECT_EQ(Ryn3VM(6).value, static_cast<std::uint32_t>(table->GetTotalBytes()));
    EXPECT_EQ(Ryn3VM(7).type, typecode::kNone);
}

// The pump's profiler keys: held while profiling is off, they start a measurement of
// their own; let go, they stop only that one; only in development mode and only while
// the window is still there.
TEST_F(SystemLibraryTest, PumpStartsAndStopsTheProfilerByKeys)
{
    struct Step {
        const char* what;
        bool debugMode;
        bool windowOpen;
        bool held;
        int ryn3vm;  // "Ryn3VM" function called before the pump, or -1
        // Holds the whole record up to this step, not only what the step adds, so an unwanted
        // extra switch fails at once.
        std::vector<std::string> switches;
    };
    // The host keeps its state from one step to the next, so the order counts. In the last three
    // steps the program starts the profiler while the keys are held; letting go does not end that
    // measurement, and function 2 has to.
    const std::vector<Step> steps = {
        {"held outside development mode", false, true, true, -1, {}},
        {"held with the window gone", true, false, true, -1, {}},
        {"let go", true, true, false, -1, {}},
        {"held", true, true, true, -1, {"start keys"}},
        {"still held", true, true, true, -1, {"start keys"}},
        {"let go after the key start", true, true, false, -1, {"start keys", "stop"}},
        {"program start, keys held", true, true, true, 1, {"start keys", "stop", "start"}},
        {"program start, keys let go", true, true, false, -1, {"start keys", "stop", "start"}},
        {"program stop", true, true, false, 2, {"start keys", "stop", "start", "stop"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        host.debugMode = step.debugMode;
        host.windowOpen = step.windowOpen;
        host.keysHeld = step.held;
        // The program's call comes before the pump, so the pump meets a profiler that is already
        // switched and has to leave it as it is.
        if (step.ryn3vm >= 0) {
            EXPECT_EQ(Ryn3VM(step.ryn3vm).value, 1u);
        }
        EXPECT_EQ(System(2).type, typecode::kVoid);
        EXPECT_EQ(host.switches, step.switches);
    }
    // A key start is no program start: the program's own start is refused while it
    // runs, and its stop ends it.
    host.keysHeld = true;
    System(2);
    EXPECT_EQ(host.profilingMode, ryn3vm::profilemode::kByKeys);
    EXPECT_EQ(Ryn3VM(1).value, 0u);
    EXPECT_EQ(Ryn3VM(2).value, 1u);
    // One pump for each step and one for the extra call: neither a closed window nor being outside
    // development mode keeps function 2 from pumping.
    EXPECT_EQ(host.pumps, static_cast<int>(steps.size()) + 1);
}

}  // namespace
}  // namespace vmlibtest
