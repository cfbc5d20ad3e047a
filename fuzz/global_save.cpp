// Feeds the global save loader and the save log reader: the input is the unpacked
// contents of a save file, loaded into the globals of a small program.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/memory.h"
#include "global_page_harness.h"
#include "qcfasm/program_writer.h"
#include "seed_writer.h"
#include "vm/call_runner.h"
#include "vm/global_page.h"
#include "vm/page_table.h"
#include "vm/program_image.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vm/variable.h"
#include "vmlib/state/global_save.h"
#include "vmlib/state/packed_file.h"

namespace {

using ryn3vm::CObjType;
namespace typecode = ryn3vm::typecode;

// Runs arbitrary bytes through the group loader on top of a save store kept in memory. Each input
// is packed straight into the store's map as "f", so unpacking succeeds and the bytes reach the
// code that reads the contents. The program image and the store last for the whole process, while
// the page table and its globals are made anew for each input. After the load the globals are
// saved as "f2", which makes the saver walk whatever values the loader left. The page table must
// be the current one from before the globals are made until the saver is done.
class CMemorySaveData : public common::SuicideRefCounter<ISaveData> {
public:
    bool Write(const std::string& name, const std::vector<std::uint8_t>& data) override
    {
        files[name] = data;
        return true;
    }
    // A missing name leaves data as it was, so only the return value tells the two cases apart.
    bool Read(const std::string& name, std::vector<std::uint8_t>& data) override
    {
        const auto found = files.find(name);
        if (found == files.end()) {
            return false;
        }
        data = found->second;
        return true;
    }
    bool Exists(const std::string& name) override { return files.count(name) != 0; }
    // The comma drops the erase count, so deleting a name that is not there also succeeds.
    bool Delete(const std::string& name) override { return files.erase(name), true; }

    // Public because the fuzz entry has Pack write into files["f"] directly, without going through
    // Write.
    std::map<std::string, std::vector<std::uint8_t>> files;
};

// Script code is not run here: a method call just yields a default argument.
class CNoRunner : public ryn3vm::IVMCallRunner {
public:
    ryn3vm::ScriptArgument RunMethod(int, int, std::vector<ryn3vm::ScriptValue>&) override { return {}; }
    int GetCurrentLocalPage() override { return -1; }
};

// The element type becomes the single nested type. The -1 sits where a struct type carries its
// struct index.
CObjType ArrayOf(const CObjType& element)
{
    return CObjType(typecode::kArray, -1, {element});
}

// The program is written to bytes and loaded from them on the first call; later calls return the
// same image.
const ryn3vm::CProgramImage& Program()
{
    static ryn3vm::CProgramImage image;
    static const bool loaded = [] {
        qcfasm::CProgramWriter writer;
        writer.AddEngineCallbacks();
        const int group = writer.AddGroup("g");
        ryn3vm::StructDesc point;
        point.name = "Point";
        point.members = {qcfasm::MakeVariable("x", CObjType(typecode::kInt)),
                         qcfasm::MakeVariable("s", CObjType(typecode::kString)),
                         qcfasm::MakeVariable("list", ArrayOf(CObjType(typecode::kInt)))};
        // The struct goes in before the globals, because the types of "p" and "q" need its index.
        const int pointIndex = writer.AddStruct(std::move(point));
        const std::vector<std::pair<const char*, CObjType>> globals = {
            {"i", CObjType(typecode::kInt)},
            {"s", CObjType(typecode::kString)},
            {"p", CObjType(typecode::kStruct, pointIndex)},
            {"a", ArrayOf(ArrayOf(CObjType(typecode::kString)))},
            {"q", ArrayOf(CObjType(typecode::kStruct, pointIndex))},
            {"o", CObjType(typecode::kOptional, -1, {CObjType(typecode::kString)})},
            {"", CObjType(typecode::kVoid)}};
        for (const auto& [name, type] : globals) {
            ryn3vm::GlobalDesc global;
            global.name = name;
            global.type = type;
            // The group is the "g" that LoadGroup and SaveGroup are later asked for.
            global.group = group;
            writer.AddGlobal(std::move(global));
        }
        const std::vector<std::uint8_t> bytes = writer.Build();
        return image.LoadProgram(bytes.data(), bytes.size(), "code.qcf");
    }();
    (void)loaded;
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The raw pointer is kept to reach the map; the static packed file holds the store through its
    // interface pointer.
    static CMemorySaveData* files = new CMemorySaveData();
    static ryn3vm::CPackedFile packed{common::CInterfacePtr<ISaveData>(files)};
    static const bool ready = packed.Init();
    // The limit of 1048576 bytes also keeps the size within the int32 that Pack takes.
    if (!ready || size > (1u << 20)) {
        return 0;
    }
    CNoRunner runner;
    ryn3vm::CPageTable table(&Program(), &runner);
    ryn3vm::SetCurrentPageTable(&table);
    if (fuzzharness::MakeGlobalPage(table, Program()) &&
        packed.Pack(data, static_cast<std::int32_t>(size), files->files["f"])) {
        int count = 0;
        // The result is not checked: a refused input is normal, and the save below then runs on
        // partly loaded globals.
        ryn3vm::CGlobalLoader(table, packed).LoadGroup("K", "f", "g", count);
        std::string log;
        ryn3vm::ReadSaveLog(packed, "K", "f", log);
        ryn3vm::WriteSaveLog(packed, "K", "f", "log");
        ryn3vm::CGlobalSaver(table, packed).SaveGroup("K", "f2", "g", count);
    }
    // Cleared before the table is destroyed at return, so the global pointer does not outlive it.
    ryn3vm::SetCurrentPageTable(nullptr);
    return 0;
}

// The unpacked contents of a saved group, as the loader reads them.
extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    auto* files = new CMemorySaveData();
    ryn3vm::CPackedFile packed{common::CInterfacePtr<ISaveData>(files)};
    CNoRunner runner;
    ryn3vm::CPageTable table(&Program(), &runner);
    ryn3vm::SetCurrentPageTable(&table);
    int count = 0;
    memory::CFastMemory block;
    // Globals with their initial values are saved, then read back through the packed file. The
    // seed is thus unpacked data, which the fuzz entry packs again itself.
    const bool saved = packed.Init() && fuzzharness::MakeGlobalPage(table, Program()) &&
                       ryn3vm::CGlobalSaver(table, packed).SaveGroup("K", "f", "g", count) &&
                       packed.Read("f", block);
    ryn3vm::SetCurrentPageTable(nullptr);
    return saved && fuzzharness::WriteSeed(folder, "group", block.GetData(), block.GetSize());
}
