// Resume save and load of a heap of about 50 MB against zlib deflating (level 1) and
// inflating the same unpacked bytes alone: the save should cost at most twice as
// much, the load at most one and a half times.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "../common/scratch_folder.h"
#include "../figure.h"
#include "base/memory.h"
#include "base/sjis_literal.h"
#include "base/zlib_compressor.h"
#include "qcfasm/program_writer.h"
#include "vm/array_page.h"
#include "vm/call_runner.h"
#include "vm/global_page.h"
#include "vm/page_table.h"
#include "vm/program_image.h"
#include "vm/script_argument.h"
#include "vm/script_value.h"
#include "vm/variable.h"
#include "vmlib/savedata/save_data.h"
#include "vmlib/state/packed_file.h"
#include "vmlib/state/resume_file_store.h"
#include "vmlib/state/resume_state.h"

namespace {

using ryn3vm::CObjType;
namespace typecode = ryn3vm::typecode;

constexpr int kInts = 10 * 1000 * 1000;
constexpr int kTexts = 100 * 1000;
constexpr int kRuns = 3;

class CNoRunner : public ryn3vm::IVMCallRunner {
public:
    ryn3vm::ScriptArgument RunMethod(int, int, std::vector<ryn3vm::ScriptValue>&) override { return {}; }
    int GetCurrentLocalPage() override { return -1; }
};

// Processor time of this thread, on both sides: wall time swung by half on a busy
// machine, and the engine's load and the peer's inflate both run on the caller's thread.
double Milliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

template <class F>
double Best(F run)
{
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        const double start = Milliseconds();
        if (!run()) {
            return -1;
        }
        best = std::min(best, Milliseconds() - start);
    }
    return best;
}

}  // namespace

int main()
{
    qcfasm::CProgramWriter writer;
    writer.AddEngineCallbacks();
    ryn3vm::FunctionDesc main;
    main.name = "main";
    main.returnType = CObjType(typecode::kVoid);
    writer.Emit(ryn3vm::Opcode::FunctionStart, {static_cast<int>(writer.functions.size())});
    main.address = writer.GetCodeSize();
    writer.Emit(ryn3vm::Opcode::Return);
    const int mainNumber = writer.AddFunction(std::move(main));
    for (const auto& [name, element] :
         {std::pair<const char*, int>{"big", typecode::kInt}, {"names", typecode::kString}}) {
        ryn3vm::GlobalDesc global;
        global.name = name;
        global.type = CObjType(typecode::kArray, -1, {CObjType(element)});
        writer.AddGlobal(std::move(global));
    }
    const std::vector<std::uint8_t> bytes = writer.Build();
    ryn3vm::CProgramImage image;
    if (!image.LoadProgram(bytes.data(), bytes.size(), "code.qcf")) {
        std::fprintf(stderr, "the program did not load\n");
        return 1;
    }
    CNoRunner runner;
    ryn3vm::CPageTable table(&image, &runner);
    ryn3vm::SetCurrentPageTable(&table);
    const int globals = table.CreateGlobalPage();
    table.SetGlobalPageNumber(globals);
    ryn3vm::CGlobalPage* page = table.GetGlobalPage(globals);
    page->AttachDeclarations(ryn3vm::CDeclarations(&image.GetGlobals()));
    bool made = ryn3vm::InitVariables(page->GetBlock(), page->GetDeclarations(), table);
    for (int i = 0; made && i < image.GetGlobalCount(); ++i) {
        made = ryn3vm::InitVariable(page->GetSlots() + i, image.GetGlobal(i)->type, table, false);
    }
    ryn3vm::CArrayPage* big = made ? table.GetArrayPage(page->GetSlots()[0]) : nullptr;
    ryn3vm::CArrayPage* names = made ? table.GetArrayPage(page->GetSlots()[1]) : nullptr;
    if (big == nullptr || names == nullptr || !big->Alloc(kInts) || !names->Alloc(kTexts)) {
        std::fprintf(stderr, "the heap could not be made\n");
        return 1;
    }
    // Game-like contents: small counters and flags, and short texts that repeat in part.
    std::uint32_t seed = 12345;
    for (int i = 0; i < kInts; ++i) {
        seed = seed * 1103515245u + 12345u;
        *big->GetElementPointer(i) = static_cast<std::int32_t>((seed >> 16) % (i % 7 == 0 ? 65536 : 100));
    }
    for (int i = 0; i < kTexts; ++i) {
        names->SetString(i, ("scene " + std::to_string(i % 977) + " line " + std::to_string(i) +
                             " 「テキストの一行」 flag "_sj + std::to_string(i * 31 % 1000))
                                .c_str());
    }

    const bench::CScratchFolder folder("veyra-bench-resume");
    if (!folder.IsValid()) {
        return 1;
    }
    savedata::g_SaveFolderPath = folder.EnginePath();

    ryn3vm::CPackedFile packed(savedata::CreateSaveData());
    packed.Init();
    ryn3vm::CResumeFileStore store(packed);
    ryn3vm::ResumeSnapshot state;
    state.ip = static_cast<std::int32_t>(image.GetFunction(mainNumber)->address);
    state.localPages = {-1};
    ryn3vm::CResumeState resume(store, image, table);

    const double save = Best([&] { return resume.Write("bench.qsv", "KEY", state); });
    const double load = Best([&] {
        ryn3vm::ResumeSnapshot read;
        return resume.Read("bench.qsv", "KEY", read);
    });

    memory::CFastMemory contents;
    store.Read("bench.qsv", contents, true);
    // The peer is zlib itself at level 1, whatever the engine's compressor is built on.
    std::vector<Bytef> deflatedBytes(compressBound(static_cast<uLong>(contents.GetSize())));
    uLongf deflatedSize = 0;
    const double deflate = Best([&] {
        deflatedSize = static_cast<uLongf>(deflatedBytes.size());
        return compress2(deflatedBytes.data(), &deflatedSize, contents.GetData(),
                         static_cast<uLong>(contents.GetSize()), Z_BEST_SPEED) == Z_OK;
    });
    deflatedBytes.resize(deflatedSize);
    common::CInterfacePtr<IDecompressor> decompressor = grendo::CreateZlibDecompressor();
    // Reading through zlib alone still needs a fresh block to inflate into.
    const double inflate = Best([&] {
        std::unique_ptr<std::uint8_t[]> inflated(
            new std::uint8_t[static_cast<std::size_t>(contents.GetSize())]);
        return decompressor->Decompress(inflated.get(), contents.GetSize(), deflatedBytes.data(),
                                        static_cast<std::int32_t>(deflatedBytes.size()));
    });

    if (save < 0 || load < 0 || deflate <= 0 || inflate <= 0) {
        std::fprintf(stderr, "a step failed\n");
        return 1;
    }
    const double megabytes = contents.GetSize() / 1e6;
    std::printf("heap %.1f MB unpacked, %.1f MB packed, %d pages\n", megabytes, deflatedBytes.size() / 1e6,
                table.GetPageCount());
    std::printf(
        "save %.1f ms (%.0f MB/s), zlib level 1 alone %.1f ms (%.0f MB/s): ratio %.2f (target at most 2)\n",
        save, megabytes / save * 1e3, deflate, megabytes / deflate * 1e3, save / deflate);
    std::printf(
        "load %.1f ms (%.0f MB/s), inflate alone %.1f ms (%.0f MB/s): ratio %.2f (target at most 1.5)\n",
        load, megabytes / load * 1e3, inflate, megabytes / inflate * 1e3, load / inflate);
    bench::PrintTimeFigure("resume.save_vs_zlib_deflate", save, deflate, "<=2");
    bench::PrintTimeFigure("resume.load_vs_zlib_inflate", load, inflate, "<=1.5");
    ryn3vm::SetCurrentPageTable(nullptr);
    return 0;
}
