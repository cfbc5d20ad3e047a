/*
 * Exercises saving a script's state to a resume file and loading it back, from CResumeState up to
 * the save and load instructions. Program builds a tiny script image and its heap, and Snapshot
 * makes up an execution state that fits them. CResumeState writes state and heap through the
 * store, which keeps names beginning with <memory> in memory and puts plain names in the save
 * folder. CFakeMachine gives the instructions a stack and collects their error reports. Tests
 * assert that the program loaded, then call MakeHeap, before they take a snapshot.
 */
#include "vmlib/state/resume_state.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "base/memory.h"
#include "base/string_util.h"
#include "no_runner.h"
#include "qcfasm/program_writer.h"
#include "save_folder_fixture.h"
#include "vm/call_runner.h"
#include "vm/global_page.h"
#include "vm/page_table.h"
#include "vm/program_image.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vm/string_page.h"
#include "vm/variable.h"
#include "vmlib/state/machine_state.h"
#include "vmlib/state/packed_file.h"
#include "vmlib/state/resume_file_store.h"
#include "vmlib/state/resume_instructions.h"

namespace vmlibtest {
namespace {

namespace typecode = ryn3vm::typecode;
using ryn3vm::CObjType;

// What varies between two builds of the script. Changing firstCheck keeps the function but makes
// its check value differ from a saved one; changing firstName makes the saved function impossible
// to find.
struct Build {
    std::string firstName = "first";
    std::uint32_t firstCheck = 0x1234ABCD;
};

// Two functions of a few instructions each, a string global, and a heap over them.
struct Program {
    explicit Program(const Build& build)
    {
        qcfasm::CProgramWriter writer;
        writer.AddEngineCallbacks();
        first = AddFunction(writer, build.firstName, build.firstCheck);
        second = AddFunction(writer, "second", 7);
        ryn3vm::GlobalDesc global;
        global.name = "text";
        global.type = CObjType(typecode::kString);
        writer.AddGlobal(std::move(global));
        const std::vector<std::uint8_t> bytes = writer.Build();
        // The result is kept for the test to assert, because gtest's ASSERT macros return from the
        // function and cannot be used in a constructor.
        loaded = image.LoadProgram(bytes.data(), bytes.size(), "code.qcf");
        table = std::make_unique<ryn3vm::CPageTable>(&image, &runner);
        ryn3vm::SetCurrentPageTable(table.get());
    }
    // Clears the global pointer before the members, and with them the table, are destroyed. It
    // does not put back an earlier table, so two Programs must not be alive at once; the tests use
    // inner scopes for that.
    ~Program() { ryn3vm::SetCurrentPageTable(nullptr); }

    static int AddFunction(qcfasm::CProgramWriter& writer, const std::string& name, std::uint32_t check)
    {
        // Taken before the function is added, so the count of functions so far serves as the
        // number in its start and end instructions.
        const int number = static_cast<int>(writer.functions.size());
        ryn3vm::FunctionDesc function;
        function.name = name;
        function.returnType = CObjType(typecode::kVoid);
        function.checkValue = check;
        writer.Emit(ryn3vm::Opcode::FunctionStart, {number});
        // The address is read after FunctionStart has been emitted, so it points at the first
        // Push. Offsets within the function count from there.
        function.address = writer.GetCodeSize();
        for (int i = 0; i < 4; ++i) {
            writer.Emit(ryn3vm::Opcode::Push, {i});
        }
        writer.Emit(ryn3vm::Opcode::Return);
        writer.Emit(ryn3vm::Opcode::FunctionEnd, {number});
        return writer.AddFunction(std::move(function));
    }

    // Dereferences the lookup without a check, so it needs a loaded image and a number that
    // AddFunction returned.
    const ryn3vm::FunctionDesc& Function(int n) const { return *image.GetFunction(n); }

    // A global page with its text, and a frame page of the first function.
    void MakeHeap(const char* text)
    {
        // The page is made the current global page first, since GlobalText and the save find it
        // through that number.
        const int n = table->CreateGlobalPage();
        table->SetGlobalPageNumber(n);
        ryn3vm::CGlobalPage* page = table->GetGlobalPage(n);
        page->AttachDeclarations(ryn3vm::CDeclarations(&image.GetGlobals()));
        ASSERT_TRUE(ryn3vm::InitVariables(page->GetBlock(), page->GetDeclarations(), *table));
        // Slot 0 holds the number of a string page, not the text itself, so the string has to be
        // initialised before the next line can look that page up and set its text.
        ASSERT_TRUE(ryn3vm::InitVariable(page->GetSlots(), CObjType(typecode::kString), *table, false));
        table->GetStringPage(page->GetSlots()[0])->Set(text);
        frame = table->CreateFuncPage(&Function(first));
        ASSERT_GE(frame, 0);
    }

    // Looks up the global page afresh at each call, so after a load it reads the restored heap and
    // not a page remembered from before.
    std::string GlobalText()
    {
        ryn3vm::CGlobalPage* page = table->GetGlobalPage(table->GetGlobalPageNumber());
        return page != nullptr ? table->GetStringPage(page->GetSlots()[0])->GetText() : "<none>";
    }

    // Needs MakeHeap first, because frame is -1 until then. localPages, callKinds and
    // returnOffsets have two entries each, and -1 marks an entry with no page or no return
    // position. The stack holds a negative word and 70000, which does not fit in 16 bits, so a
    // narrowed word would show up after loading.
    ryn3vm::ResumeSnapshot Snapshot() const
    {
        ryn3vm::ResumeSnapshot state;
        state.ip = static_cast<std::int32_t>(Function(first).address) + 6;
        state.valueStack = {5, -1, 70000};
        state.localPages = {-1, frame};
        state.callKinds = {4, 1};
        state.objectPages = {-1};
        state.returnOffsets = {-1, static_cast<std::int32_t>(Function(second).address) + 12};
        return state;
    }

    bool loaded = false;
    int first = -1;
    int second = -1;
    int frame = -1;
    ryn3vm::CProgramImage image;
    CNoRunner runner;
    // Built with pointers to image and runner, so it is declared after them: members are destroyed
    // in reverse order and the table goes first.
    std::unique_ptr<ryn3vm::CPageTable> table;
};

void ExpectSame(const ryn3vm::ResumeSnapshot& a, const ryn3vm::ResumeSnapshot& b)
{
    EXPECT_EQ(a.ip, b.ip);
    EXPECT_EQ(a.valueStack, b.valueStack);
    EXPECT_EQ(a.localPages, b.localPages);
    EXPECT_EQ(a.callKinds, b.callKinds);
    EXPECT_EQ(a.objectPages, b.objectPages);
    EXPECT_EQ(a.returnOffsets, b.returnOffsets);
}

class ResumeStateTest : public SaveFolderTest {
protected:
    void SetUp() override
    {
        SaveFolderTest::SetUp();
        ASSERT_TRUE(packed.Init());
    }

    // Writes the made-up snapshot together with the heap of p as it is at the time of the call.
    bool SaveFrom(Program& p, const std::string& name, const std::string& key = "KEY")
    {
        return ryn3vm::CResumeState(store, p.image, *p.table).Write(name, key, p.Snapshot());
    }

    // Must stay above store, which is constructed from it.
    ryn3vm::CPackedFile packed{savedata::CreateSaveData()};
    ryn3vm::CResumeFileStore store{packed};
};

TEST_F(ResumeStateTest, SavedStateLoadsBackWhole)
{
    ryn3vm::ResumeSnapshot saved;
    {
        // The saving program is gone before the load starts, so nothing can be found again by way
        // of its pages.
        Program p{Build{}};
        ASSERT_TRUE(p.loaded);
        p.MakeHeap("saved text");
        saved = p.Snapshot();
        ASSERT_TRUE(SaveFrom(p, "slot.qsv"));
        ASSERT_TRUE(SaveFrom(p, "<memory>slot"));
    }
    for (const char* name : {"slot.qsv", "<memory>slot"}) {
        SCOPED_TRACE(name);
        Program p{Build{}};
        ASSERT_TRUE(p.loaded);
        // Different text from the saved one, so that finding "saved text" afterwards proves the
        // heap came out of the file.
        p.MakeHeap("other text");
        ryn3vm::CResumeState resume(store, p.image, *p.table);
        ryn3vm::ResumeSnapshot state;
        ASSERT_TRUE(resume.Read(name, "KEY", state));
        ExpectSame(state, saved);
        EXPECT_EQ(p.GlobalText(), "saved text");
        // The frame's page number is only of use if it names a function page in the restored heap
        // too.
        EXPECT_NE(p.table->GetFuncPage(state.localPages[1]), nullptr);
        // A wrong key is a plain failure. It must not be reported as a checksum mismatch, which
        // has a message of its own in the load instruction.
        EXPECT_FALSE(resume.Read(name, "OTHER", state));
        EXPECT_FALSE(resume.IsChecksumMismatch());
    }
    // The memory name never reached the disk.
    EXPECT_EQ(HostNames(), std::vector<std::string>{"slot.qsv"});
}

TEST_F(ResumeStateTest, ChangedAndMissingFunctionsAreTold)
{
    {
        Program p{Build{}};
        ASSERT_TRUE(p.loaded);
        p.MakeHeap("x");
        ASSERT_TRUE(SaveFrom(p, "<memory>s"));
    }
    {
        // Same function name with another check value, which is the case the mismatch flag is for.
        Program p{Build{"first", 0x55}};
        ASSERT_TRUE(p.loaded);
        p.MakeHeap("kept");
        ryn3vm::CResumeState resume(store, p.image, *p.table);
        ryn3vm::ResumeSnapshot state;
        EXPECT_FALSE(resume.Read("<memory>s", "KEY", state));
        EXPECT_TRUE(resume.IsChecksumMismatch());
        // The running program's value comes first and the saved one second, both padded to eight
        // hex digits: 0x55 appears as 00000055.
        EXPECT_EQ(resume.GetDetail(), "first() 元CRC 00000055 セーブデータCRC 1234abcd"_sj);
        // Nothing was changed before the mismatch was found.
        EXPECT_FALSE(resume.HeapChanged());
        EXPECT_EQ(p.GlobalText(), "kept");
    }
    // No function here is called "first", so the load fails for a missing function and the
    // mismatch flag stays clear.
    Program p{Build{"renamed"}};
    ASSERT_TRUE(p.loaded);
    ryn3vm::CResumeState resume(store, p.image, *p.table);
    ryn3vm::ResumeSnapshot state;
    EXPECT_FALSE(resume.Read("<memory>s", "KEY", state));
    EXPECT_FALSE(resume.IsChecksumMismatch());
}

TEST_F(ResumeStateTest, DamagedPositionsAndPagesAreRefused)
{
    Program p{Build{}};
    ASSERT_TRUE(p.loaded);
    p.MakeHeap("x");
    // Distance between the two first instructions. It therefore also takes in the end instruction
    // of the first function and the start instruction of the second.
    const std::int32_t firstLength =
        static_cast<std::int32_t>(p.Function(p.second).address - p.Function(p.first).address);
    // One way of spoiling a save. Page numbers are changed in the snapshot before writing, while
    // the position is patched into the written bytes.
    struct Case {
        const char* what;
        std::function<void(ryn3vm::ResumeSnapshot&)> edit;
        // Applied to the first position record's offset in the function.
        std::int32_t inFunction;
        bool loads = false;
    };
    // 6 is the offset that Snapshot itself uses for ip, so patching it in changes nothing. The
    // page cases use it to make the page number the only thing wrong.
    const Case cases[] = {
        {"unchanged", nullptr, 6, true},
        {"last byte of the function", nullptr, firstLength - 1, true},
        {"offset past the function", nullptr, firstLength + 2},
        {"offset past the code", nullptr, 1 << 30},
        {"negative offset", nullptr, -4},
        {"frame page that is no function page", [](auto& s) { s.localPages[1] = 0; }, 6},
        {"frame page that does not exist", [](auto& s) { s.localPages[1] = 999; }, 6},
        {"object page that is no struct page", [&](auto& s) { s.objectPages[0] = p.frame; }, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken anew for each case, as the heap is rebuilt at the end of the loop and the previous
        // case may have edited its copy.
        ryn3vm::ResumeSnapshot state = p.Snapshot();
        if (c.edit) {
            c.edit(state);
        }
        ASSERT_TRUE(ryn3vm::CResumeState(store, p.image, *p.table).Write("<memory>d", "KEY", state));
        memory::CFastMemory bytes;
        ASSERT_TRUE(store.Read("<memory>d", bytes, true));
        // "RSM", version, "KEY", no comments, then the first record: offset, signature, offset in function.
        const std::int32_t at = 4 + 4 + 4 + 4 + 4 + static_cast<std::int32_t>(sizeof("first()"));
        // The offset comes to 28: five four-byte pieces make 20, and "first()" with its
        // terminating zero adds 8.
        ASSERT_TRUE(bytes.WriteAt(at, &c.inFunction, 4));
        ASSERT_TRUE(store.WriteBytes("<memory>d", bytes.GetData(), bytes.GetSize(), true));
        ryn3vm::ResumeSnapshot read;
        EXPECT_EQ(ryn3vm::CResumeState(store, p.image, *p.table).Read("<memory>d", "KEY", read), c.loads);
        // A load may have replaced the heap, so it is rebuilt. That also refreshes p.frame, which
        // the last case reads through its reference to p when it runs.
        p.table->Clear();
        p.MakeHeap("x");
    }
}

TEST_F(ResumeStateTest, DamagedFilesFailWithoutHarm)
{
    Program p{Build{}};
    ASSERT_TRUE(p.loaded);
    p.MakeHeap("text");
    ASSERT_TRUE(SaveFrom(p, "<memory>good"));
    memory::CFastMemory good;
    ASSERT_TRUE(store.Read("<memory>good", good, true));
    // The outcome of the load is not asserted, since some damage still leaves a readable file; the
    // point is that reading comes to an end. After a failure the heap is rebuilt, so the next
    // attempt does not start from a half-loaded one.
    const auto read = [&](const std::uint8_t* bytes, std::int32_t size) {
        ASSERT_TRUE(store.WriteBytes("<memory>bad", bytes, size, true));
        ryn3vm::ResumeSnapshot state;
        if (!ryn3vm::CResumeState(store, p.image, *p.table).Read("<memory>bad", "KEY", state)) {
            p.table->Clear();
            p.MakeHeap("text");
        }
    };
    // Steps of 3 cut four-byte fields at all their inner positions: lengths 0, 3, 6 and 9 leave
    // remainders 0, 3, 2 and 1.
    for (std::int32_t cut = 0; cut < good.GetSize(); cut += 3) {
        read(good.GetData(), cut);
    }
    for (std::int32_t at = 0; at + 4 <= good.GetSize(); at += 2) {
        // Negative, largest possible, moderately large and tiny values, laid over counts, sizes,
        // offsets and text alike.
        for (std::int32_t word : {-1, 0x7FFFFFFF, 256, 1}) {
            // A fresh copy for each word, so that damage does not add up and only one place is
            // wrong at a time.
            memory::CFastMemory bytes;
            ASSERT_TRUE(bytes.Assign(good.GetData(), good.GetSize()));
            ASSERT_TRUE(bytes.WriteAt(at, &word, 4));
            read(bytes.GetData(), bytes.GetSize());
        }
    }
}

TEST_F(ResumeStateTest, CommentsAreRewrittenWithoutTouchingTheState)
{
    Program p{Build{}};
    ASSERT_TRUE(p.loaded);
    p.MakeHeap("state");
    ASSERT_TRUE(SaveFrom(p, "c.qsv"));
    // Filled beforehand to show that reading a save without comments succeeds and empties the
    // list.
    std::vector<std::string> texts = {"x"};
    EXPECT_TRUE(ryn3vm::ReadResumeComments(store, "KEY", "c.qsv", texts));
    EXPECT_TRUE(texts.empty());

    // The empty middle entry must survive as an entry of its own and not be dropped or taken for
    // the end of the list.
    ASSERT_TRUE(ryn3vm::WriteResumeComments(store, "KEY", "c.qsv", {"一行目"_sj, "", "three"}));
    EXPECT_TRUE(ryn3vm::ReadResumeComments(store, "KEY", "c.qsv", texts));
    EXPECT_EQ(texts, (std::vector<std::string>{"一行目"_sj, "", "three"}));
    // A new save keeps the comments; the state still loads.
    ASSERT_TRUE(SaveFrom(p, "c.qsv"));
    EXPECT_TRUE(ryn3vm::ReadResumeComments(store, "KEY", "c.qsv", texts));
    EXPECT_EQ(texts.size(), 3u);
    ryn3vm::ResumeSnapshot state;
    EXPECT_TRUE(ryn3vm::CResumeState(store, p.image, *p.table).Read("c.qsv", "KEY", state));

    // Comments longer than the head a save looks at first are still kept.
    const std::vector<std::string> longTexts(40, std::string(3000, 'c'));
    // 40 comments of 3000 characters come to 120000 bytes.
    ASSERT_TRUE(ryn3vm::WriteResumeComments(store, "KEY", "c.qsv", longTexts));
    ASSERT_TRUE(SaveFrom(p, "c.qsv"));
    EXPECT_TRUE(ryn3vm::ReadResumeComments(store, "KEY", "c.qsv", texts));
    EXPECT_EQ(texts, longTexts);

    // Comments for a missing file, or one of another key, make a comment-only file
    // that reads but never loads.
    ASSERT_TRUE(ryn3vm::WriteResumeComments(store, "KEY", "only.qsv", {"caption"}));
    EXPECT_TRUE(ryn3vm::ReadResumeComments(store, "KEY", "only.qsv", texts));
    EXPECT_EQ(texts, std::vector<std::string>{"caption"});
    // The comments can be read from such a file, but it holds no state to restore.
    EXPECT_FALSE(ryn3vm::CResumeState(store, p.image, *p.table).Read("only.qsv", "KEY", state));
    ASSERT_TRUE(ryn3vm::WriteResumeComments(store, "OTHER", "c.qsv", {"replaced"}));
    EXPECT_FALSE(ryn3vm::ReadResumeComments(store, "KEY", "c.qsv", texts));
    // The list still held "caption" from the earlier read, so a failed read empties it as well.
    EXPECT_TRUE(texts.empty());
    EXPECT_FALSE(ryn3vm::ReadResumeComments(store, "KEY", "missing.qsv", texts));
}

TEST_F(ResumeStateTest, StoreCopiesBetweenMemoryAndDisk)
{
    memory::CFastMemory stream;
    // Eight bytes without a terminating zero, which is why the text is rebuilt from pointer and
    // size further down.
    ASSERT_TRUE(stream.WriteBytes("contents", 8));
    ASSERT_TRUE(store.Write("<memory>a", stream, true));
    EXPECT_TRUE(store.Exists("<memory>a"));
    EXPECT_FALSE(store.Exists("<memory>b"));
    // Deleting a name that does not exist counts as success, both in memory and on disk.
    EXPECT_TRUE(store.Delete("<memory>b"));
    EXPECT_TRUE(store.Delete("missing.qsv"));

    ASSERT_TRUE(ryn3vm::CopyResumeFile(store, "disk.qsv", "<memory>a"));
    const std::vector<std::uint8_t> disk = HostBytes("disk.qsv");
    // The disk form is longer than the eight bytes stored, so it is not the plain contents. A copy
    // from disk to disk keeps those bytes as they are, and a copy into memory gives the plain
    // contents back.
    ASSERT_GT(disk.size(), 8u);
    EXPECT_EQ(disk[0], 0x47);
    ASSERT_TRUE(ryn3vm::CopyResumeFile(store, "copy.qsv", "disk.qsv"));
    EXPECT_EQ(HostBytes("copy.qsv"), disk);
    ASSERT_TRUE(ryn3vm::CopyResumeFile(store, "<memory>back", "copy.qsv"));
    memory::CFastMemory back;
    ASSERT_TRUE(store.Read("<memory>back", back, true));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.GetData()), back.GetSize()), "contents");
    // Read leaves the stream at its start, ready for a caller to parse.
    EXPECT_EQ(back.GetPosition(), 0);

    // Without the memory entry written below there is nothing to dump: the call fails and shows no
    // notice.
    EXPECT_FALSE(ryn3vm::WriteMemoryDump(store));
    EXPECT_TRUE(notices.empty());
    ASSERT_TRUE(store.Write("<memory>ダンプファイル_メモリ"_sj, stream, true));
    EXPECT_TRUE(ryn3vm::WriteMemoryDump(store));
    ASSERT_EQ(notices.size(), 1u);
    // rfind with position 0 finds a match only at the very start, so this compares the beginning
    // of the notice and leaves its ending open.
    EXPECT_EQ(notices[0].rfind(
                  "セーブフォルダに「ダンプファイル_メモリ.qsv／ダンプファイル_ストレージ.qsv」"_sj, 0),
              0u);
    EXPECT_TRUE(store.Exists("ダンプファイル_メモリ.qsv"_sj));

    EXPECT_FALSE(ryn3vm::CopyResumeFile(store, "x.qsv", "<memory>none"));
    // The source exists, so it is the target name, which leads out of the save folder, that gets
    // refused.
    EXPECT_FALSE(ryn3vm::CopyResumeFile(store, "..\\x.qsv", "disk.qsv"));
    EXPECT_TRUE(store.Delete("<memory>a"));
    EXPECT_FALSE(store.Exists("<memory>a"));
    EXPECT_TRUE(store.Delete("copy.qsv"));
    EXPECT_FALSE(store.Exists("copy.qsv"));
}

// A machine reduced to what the two instructions use.
class CFakeMachine : public ryn3vm::IResumeMachine {
public:
    // Keeps references only, so the program and the store must outlive the machine.
    CFakeMachine(Program& program, ryn3vm::CResumeFileStore& store) : p(program), m_store(store) {}

    const ryn3vm::CProgramImage& GetProgram() override { return p.image; }
    ryn3vm::CPageTable& GetPageTable() override { return *p.table; }
    ryn3vm::CResumeFileStore& GetResumeFileStore() override { return m_store; }
    bool IsDebugMode() override { return debugMode; }
    // The back of the vector is the top of the stack. On an empty stack it returns false and
    // leaves word alone.
    bool PopWord(std::int32_t& word) override
    {
        if (state.valueStack.empty()) {
            return false;
        }
        word = state.valueStack.back();
        state.valueStack.pop_back();
        return true;
    }
    // The stack holds the number of a string page. The text is copied before the page is released,
    // since releasing may free it. If no such page exists, the popped word is not put back.
    bool PopString(const char*, std::string& text) override
    {
        std::int32_t page = -1;
        ryn3vm::CStringPage* string = PopWord(page) ? p.table->GetStringPage(page) : nullptr;
        if (string == nullptr) {
            return false;
        }
        text = string->GetText();
        return p.table->Release(page);
    }
    void PushWord(std::int32_t word) override { state.valueStack.push_back(word); }
    ryn3vm::ResumeSnapshot Capture() override { return state; }
    // Replaces the whole state, value stack included, so anything pushed afterwards lands on top
    // of the restored stack.
    bool Apply(const ryn3vm::ResumeSnapshot& loaded) override
    {
        state = loaded;
        return true;
    }
    // Always answers false, whereas an ignorable error answers with goOn, the user's choice as set
    // by the test.
    bool ReportFatalError(const std::string& text) override
    {
        reports.push_back("fatal:" + text);
        return false;
    }
    bool ReportIgnorableError(const std::string& text) override
    {
        reports.push_back("ignorable:" + text);
        return goOn;
    }
    bool ReportOutOfRange(const char* name, int page, int index) override
    {
        reports.push_back(common::Format("range:%s %d %d", name, page, index));
        return false;
    }

    // Pushes the operands of a save or a load as the program does, key first.
    void PushTexts(std::initializer_list<const char*> texts)
    {
        for (const char* text : texts) {
            PushWord(p.table->CreateStringPage(text));
        }
    }

    Program& p;
    ryn3vm::ResumeSnapshot state;
    bool debugMode = false;
    bool goOn = true;
    std::vector<std::string> reports;

private:
    ryn3vm::CResumeFileStore& m_store;
};

TEST_F(ResumeStateTest, SaveInstructionThenLoadInstructionContinuesWithZero)
{
    Program p{Build{}};
    ASSERT_TRUE(p.loaded);
    p.MakeHeap("at save");
    CFakeMachine machine(p, store);
    machine.state = p.Snapshot();
    // Copied before the operands are pushed, as the saved state must not contain them.
    const std::vector<std::int32_t> stackAtSave = machine.state.valueStack;
    const int result = p.table->GetGlobalPageNumber();
    // A second slot, past the declared global, for the save's result.
    ASSERT_TRUE(p.table->GetGlobalPage(result)->GetBlock().Resize(8));
    // The operands go on in this order: key, file name, then the page and slot index of the
    // variable that receives the result.
    machine.PushTexts({"KEY", "q.qsv"});
    machine.PushWord(result);
    machine.PushWord(1);
    ryn3vm::RunResumeSave(machine);
    EXPECT_TRUE(machine.reports.empty());
    ASSERT_FALSE(machine.state.valueStack.empty());
    // The running program sees 1 twice, on the stack and in the result slot.
    EXPECT_EQ(machine.state.valueStack.back(), 1);
    std::int32_t flag = 0;
    ASSERT_TRUE(p.table->GetSlot(result, 1, flag));
    EXPECT_EQ(flag, 1);

    p.table->GetStringPage(p.table->GetGlobalPage(result)->GetSlots()[0])->Set("changed");
    // Leftover words that the load has to throw away along with the rest of the current state.
    machine.state.valueStack = {9, 9};
    machine.PushTexts({"KEY", "q.qsv"});
    ryn3vm::RunResumeLoad(machine);
    EXPECT_TRUE(machine.reports.empty());
    std::vector<std::int32_t> expected = stackAtSave;
    // Execution carries on from the same point as after the save, but with 0 on top instead of 1,
    // which lets the script tell the two apart. The stack becomes 5, -1, 70000, 0.
    expected.push_back(0);
    EXPECT_EQ(machine.state.valueStack, expected);
    EXPECT_EQ(p.GlobalText(), "at save");

    // A save whose result variable lies outside its page stores nothing and still yields 1.
    machine.state.valueStack.clear();
    machine.PushTexts({"KEY", "r.qsv"});
    machine.PushWord(result);
    machine.PushWord(1000);
    ryn3vm::RunResumeSave(machine);
    EXPECT_EQ(machine.reports,
              std::vector<std::string>{"range:system.ResumeSave " + std::to_string(result) + " 1000"});
    EXPECT_EQ(machine.state.valueStack, std::vector<std::int32_t>{1});
}

TEST_F(ResumeStateTest, LoadInstructionFailures)
{
    {
        // Saved with the default check value 0x1234ABCD, then loaded by a program whose value is
        // 0x99.
        Program p{Build{}};
        ASSERT_TRUE(p.loaded);
        p.MakeHeap("x");
        ASSERT_TRUE(SaveFrom(p, "crc.qsv"));
    }
    Program p{Build{"first", 0x99}};
    ASSERT_TRUE(p.loaded);
    p.MakeHeap("x");
    CFakeMachine machine(p, store);
    machine.PushTexts({"KEY", "missing.qsv"});
    ryn3vm::RunResumeLoad(machine);
    EXPECT_EQ(machine.reports,
              std::vector<std::string>{
                  "fatal:セーブファイル【 missing.qsv 】のロードに失敗しました\nプログラムを停止します"_sj});
    // Both operands were popped and no result was pushed after the fatal report.
    EXPECT_TRUE(machine.state.valueStack.empty());

    machine.reports.clear();
    machine.PushTexts({"KEY", "crc.qsv"});
    ryn3vm::RunResumeLoad(machine);
    // The first attempt ran outside debug mode and gets the short message. In debug mode the
    // message also names the function and both check values.
    machine.debugMode = true;
    machine.goOn = false;
    machine.PushTexts({"KEY", "crc.qsv"});
    ryn3vm::RunResumeLoad(machine);
    EXPECT_EQ(
        machine.reports,
        (std::vector<std::string>{
            "ignorable:セーブファイル【 crc.qsv 】\nの関数CRCが一致していないのでロードできません"_sj,
            "ignorable:セーブファイル【 crc.qsv 】\nの【 first() 元CRC 00000099 セーブデータCRC 1234abcd "_sj
            "】関数CRCが一致していないのでロードできません"_sj}));
    // Going on after the first message pushed the load's 0; stopping at the second did not.
    EXPECT_EQ(machine.state.valueStack, std::vector<std::int32_t>{0});
}

TEST_F(ResumeStateTest, MachineStateStartsWithoutASuspendFile)
{
    // Placed in the folder before Init, so its absence below shows that starting up and then
    // deleting has removed it.
    WriteHost("SystemSuspend.qsv", {1, 2, 3});
    ryn3vm::CMachineState state;
    ASSERT_TRUE(state.Init());
    EXPECT_TRUE(state.DeleteSuspendFile());
    EXPECT_FALSE(std::filesystem::exists(host / "SystemSuspend.qsv"));
    memory::CFastMemory stream;
    ASSERT_TRUE(stream.WriteInt(5));
    EXPECT_TRUE(state.GetResumeFileStore().Write("r.qsv", stream, true));
    // The packed file sees what the store wrote under a plain name, so both work on the same save
    // folder.
    EXPECT_TRUE(state.GetPackedFile().Read("r.qsv", stream));
    EXPECT_EQ(state.GetProfiler().Report().size(), 4u);
}

}  // namespace
}  // namespace vmlibtest
