// Feeds the saved-heap loader. A loaded heap is then used the way a resumed
// machine would: saved again, and every page released, so that what the load let
// through is walked by the finalisers too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/memory.h"
#include "global_page_harness.h"
#include "qcfasm/program_writer.h"
#include "seed_writer.h"
#include "vm/page_table.h"
#include "vm/program_image.h"

namespace {

using ryn3vm::CObjType;
namespace typecode = ryn3vm::typecode;

ryn3vm::VariableDesc Var(const char* name, const CObjType& type)
{
    return qcfasm::MakeVariable(name, type);
}

// A program with one of each kind of declaration the page records name.
const ryn3vm::CProgramImage& Program()
{
    static ryn3vm::CProgramImage image;
    static const bool loaded = [] {
        qcfasm::CProgramWriter writer;
        writer.AddEngineCallbacks();
        ryn3vm::FunctionDesc local;
        local.name = "local";
        local.returnType = CObjType(typecode::kVoid);
        qcfasm::AddArgument(local, Var("r", CObjType(typecode::kRefInt)));
        qcfasm::AddLocal(local, Var("s", CObjType(typecode::kString)));
        qcfasm::AddLocal(local,
                         Var("o", CObjType(typecode::kOptional, -1, {CObjType(typecode::kStruct, 0)})));
        qcfasm::AddLocal(local, Var("", CObjType(typecode::kVoid)));
        const int number = static_cast<int>(writer.functions.size());
        writer.Emit(ryn3vm::Opcode::FunctionStart, {number});
        local.address = writer.GetCodeSize();
        writer.Emit(ryn3vm::Opcode::Return);
        writer.Emit(ryn3vm::Opcode::FunctionEnd, {number});
        writer.AddFunction(std::move(local));
        ryn3vm::FunctionDesc handler;
        handler.name = "Handler";
        handler.returnType = CObjType(typecode::kVoid);
        writer.AddDelegate(std::move(handler));
        ryn3vm::StructDesc point;
        point.name = "Point";
        point.members = {Var("x", CObjType(typecode::kInt)), Var("name", CObjType(typecode::kString)),
                         Var("d", CObjType(typecode::kDelegate, 0)),
                         Var("a", CObjType(typecode::kArray, -1, {CObjType(typecode::kStruct, 0)}))};
        writer.AddStruct(std::move(point));
        ryn3vm::GlobalDesc global;
        global.name = "g";
        global.type = CObjType(typecode::kStruct, 0);
        writer.AddGlobal(std::move(global));
        const std::vector<std::uint8_t> bytes = writer.Build();
        return image.LoadProgram(bytes.data(), bytes.size(), "code.qcf");
    }();
    (void)loaded;
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ryn3vm::CPageTable table(&Program(), nullptr);
    ryn3vm::SetCurrentPageTable(&table);
    memory::CFastMemory stream;
    stream.Assign(data, static_cast<std::int32_t>(size));
    if (table.Load(stream)) {
        memory::CFastMemory saved;
        table.Save(saved);
        // A saved count can be huge; a few releases per page reach the finalisers.
        for (int n = 0; n < table.GetSlotCount(); ++n) {
            for (int i = 0; i < 8 && table.Exists(n); ++i) {
                table.Release(n);
            }
        }
    }
    ryn3vm::SetCurrentPageTable(nullptr);
    return 0;
}

// A heap with nothing but the global page, and one with the globals made.
extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    ryn3vm::CPageTable table(&Program(), nullptr);
    ryn3vm::SetCurrentPageTable(&table);
    memory::CFastMemory bare;
    memory::CFastMemory made;
    // Saved before the globals are made, the page is there but empty.
    const int n = table.CreateGlobalPage();
    const bool ok = table.Save(bare) && (table.Release(n), true) &&
                    fuzzharness::MakeGlobalPage(table, Program()) && table.Save(made);
    ryn3vm::SetCurrentPageTable(nullptr);
    return ok && fuzzharness::WriteSeed(folder, "empty_page", bare.GetData(), bare.GetPosition()) &&
           fuzzharness::WriteSeed(folder, "globals", made.GetData(), made.GetPosition());
}
