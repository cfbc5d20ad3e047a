// Feeds the resume reader: the input is the contents of a resume file (as the
// packed file holds it unpacked), read against a small program of two functions
// and a text global. A state that loads is written again and must load again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/memory.h"
#include "global_page_harness.h"
#include "qcfasm/program_writer.h"
#include "seed_writer.h"
#include "vm/call_runner.h"
#include "vm/page_table.h"
#include "vm/program_image.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vmlib/state/packed_file.h"
#include "vmlib/state/resume_file_store.h"
#include "vmlib/state/resume_state.h"

namespace {

using ryn3vm::CObjType;
namespace typecode = ryn3vm::typecode;

// Lets a page table be built without an interpreter: no script code runs, and RunMethod hands back
// a default argument whatever it is asked.
class CNoRunner : public ryn3vm::IVMCallRunner {
public:
    ryn3vm::ScriptArgument RunMethod(int, int, std::vector<ryn3vm::ScriptValue>&) override { return {}; }
    int GetCurrentLocalPage() override { return -1; }
};

int AddFunction(qcfasm::CProgramWriter& writer, const std::string& name, std::uint32_t check)
{
    // Read before the function is appended below, so it is the index the new function will take.
    // The start and end marks both carry it.
    const int number = static_cast<int>(writer.functions.size());
    ryn3vm::FunctionDesc function;
    function.name = name;
    function.returnType = CObjType(typecode::kVoid);
    function.checkValue = check;
    writer.Emit(ryn3vm::Opcode::FunctionStart, {number});
    // Taken after the FunctionStart mark, so the address is that of the first Push.
    function.address = writer.GetCodeSize();
    for (int i = 0; i < 4; ++i) {
        writer.Emit(ryn3vm::Opcode::Push, {i});
    }
    writer.Emit(ryn3vm::Opcode::Return);
    writer.Emit(ryn3vm::Opcode::FunctionEnd, {number});
    return writer.AddFunction(std::move(function));
}

// Both stay -1 until Program() has run once. The seed writer may use them because constructing its
// Machine calls Program().
int g_first = -1;
int g_second = -1;

// Builds and loads the program at the first call and returns the same image ever after, so
// pointers and references to its functions hold across inputs.
const ryn3vm::CProgramImage& Program()
{
    static ryn3vm::CProgramImage image;
    static const bool loaded = [] {
        qcfasm::CProgramWriter writer;
        writer.AddEngineCallbacks();
        g_first = AddFunction(writer, "first", 0x1234ABCD);
        g_second = AddFunction(writer, "second", 7);
        ryn3vm::GlobalDesc global;
        global.name = "text";
        global.type = CObjType(typecode::kString);
        writer.AddGlobal(std::move(global));
        const std::vector<std::uint8_t> bytes = writer.Build();
        return image.LoadProgram(bytes.data(), bytes.size(), "code.qcf");
    }();
    (void)loaded;
    return image;
}

constexpr char kName[] = "<memory>resume";
constexpr char kKey[] = "KEY";

// Member order matters: table is given the address of runner, and store is built on packed, so
// each must be declared after what it uses. Destruction then runs the other way round.
struct Machine {
    Machine() : table(&Program(), &runner), packed(common::CInterfacePtr<ISaveData>()), store(packed)
    {
        // The current page table is one global pointer, so only one Machine should live at a time:
        // a second would replace the first here, and its destructor would leave null behind.
        ryn3vm::SetCurrentPageTable(&table);
    }
    ~Machine() { ryn3vm::SetCurrentPageTable(nullptr); }

    CNoRunner runner;
    ryn3vm::CPageTable table;
    ryn3vm::CPackedFile packed;
    ryn3vm::CResumeFileStore store;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The limit is 1048576 bytes, which also keeps the cast to int32_t below in range.
    if (size > (1u << 20)) {
        return 0;
    }
    // A new machine for each input, so pages made while reading one state are not there for the
    // next.
    Machine machine;
    if (!machine.store.WriteBytes(kName, data, static_cast<std::int32_t>(size), false)) {
        return 0;
    }
    std::vector<std::string> comments;
    // Runs before the full read and its result is ignored, so the comment reader also sees inputs
    // that Read refuses.
    ryn3vm::ReadResumeComments(machine.store, kKey, kName, comments);
    ryn3vm::ResumeSnapshot state;
    ryn3vm::CResumeState resume(machine.store, Program(), machine.table);
    if (!resume.Read(kName, kKey, state)) {
        return 0;
    }
    ryn3vm::ResumeSnapshot again;
    // The state goes out under a second name and is read back. A failed write, a failed read or a
    // different ip or value stack aborts, which the fuzzer records as a crash. The other fields of
    // the snapshot are not compared.
    if (!resume.Write("<memory>again", kKey, state) || !resume.Read("<memory>again", kKey, again) ||
        again.ip != state.ip || again.valueStack != state.valueStack) {
        std::abort();
    }
    return 0;
}

// A resume file of a started machine: its globals, a frame of the first function
// and a position inside it; and a comment-only file.
extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    Machine machine;
    const ryn3vm::CProgramImage& image = Program();
    if (!fuzzharness::MakeGlobalPage(machine.table, image)) {
        return false;
    }
    const ryn3vm::FunctionDesc& first = *image.GetFunction(g_first);
    const ryn3vm::FunctionDesc& second = *image.GetFunction(g_second);
    // The number of the new page, which localPages refers to below.
    const int frame = machine.table.CreateFuncPage(&first);
    ryn3vm::ResumeSnapshot state;
    // Positions count from the start of the program's code, not of the function, hence the
    // function address added here and in returnOffsets.
    state.ip = static_cast<std::int32_t>(first.address) + 6;
    state.valueStack = {5, -1, 70000};
    state.localPages = {-1, frame};
    state.callKinds = {4, 1};
    state.objectPages = {-1};
    state.returnOffsets = {-1, static_cast<std::int32_t>(second.address) + 12};
    memory::CFastMemory whole;
    memory::CFastMemory comments;
    // The order of this chain matters. State and comments are both written under kName before it
    // is read back, and the first failure stops the rest. The empty comment covers a text of
    // length zero. Read gets the same last argument as WriteBytes in the fuzz entry, so the seeds
    // have the form that entry stores.
    return ryn3vm::CResumeState(machine.store, image, machine.table).Write(kName, kKey, state) &&
           ryn3vm::WriteResumeComments(machine.store, kKey, kName, {"a comment", ""}) &&
           machine.store.Read(kName, whole, false) &&
           fuzzharness::WriteSeed(folder, "state", whole.GetData(), whole.GetSize()) &&
           ryn3vm::WriteResumeComments(machine.store, kKey, "<memory>comments", {"only"}) &&
           machine.store.Read("<memory>comments", comments, false) &&
           fuzzharness::WriteSeed(folder, "comments_only", comments.GetData(), comments.GetSize());
}
