// Resume save and load of a heap of about 50 MB against zlib deflating (level 1) and
// inflating the same unpacked bytes alone: the save should cost at most twice as
// much, the load at most one and a half times.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
constexpr int kRounds = 5;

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

// The best of the runs of one step; a failed run spoils the step.
struct SBest {
    double milliseconds = 1e30;
    bool failed = false;

    template <class F>
    void Time(F run)
    {
        const double start = Milliseconds();
        failed = !run() || failed;
        milliseconds = std::min(milliseconds, Milliseconds() - start);
    }
};

}  // namespace

int main(int argc, char** argv)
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

    // "load N" saves once and repeats the load alone, for a profiler.
    if (argc == 3 && std::strcmp(argv[1], "load") == 0) {
        if (!resume.Write("bench.qsv", "KEY", state)) {
            return 1;
        }
        for (int i = std::atoi(argv[2]); i > 0; --i) {
            ryn3vm::ResumeSnapshot read;
            if (!resume.Read("bench.qsv", "KEY", read)) {
                return 1;
            }
        }
        return 0;
    }
    if (!resume.Write("bench.qsv", "KEY", state)) {
        std::fprintf(stderr, "the save failed\n");
        return 1;
    }
    memory::CFastMemory contents;
    store.Read("bench.qsv", contents, true);
    // The peer is zlib itself at level 1, whatever the engine's compressor is built on.
    std::vector<Bytef> deflatedBytes(compressBound(static_cast<uLong>(contents.GetSize())));
    uLongf deflatedSize = 0;
    const auto deflateAlone = [&] {
        deflatedSize = static_cast<uLongf>(deflatedBytes.size());
        return compress2(deflatedBytes.data(), &deflatedSize, contents.GetData(),
                         static_cast<uLong>(contents.GetSize()), Z_BEST_SPEED) == Z_OK;
    };
    deflateAlone();
    const std::vector<Bytef> packedBytes(deflatedBytes.begin(), deflatedBytes.begin() + deflatedSize);
    common::CInterfacePtr<IDecompressor> decompressor = grendo::CreateZlibDecompressor();

    // Each round times every step once, so that both sides of a figure meet the same
    // moments of a busy machine.
    SBest save;
    SBest deflate;
    SBest load;
    SBest inflate;
    for (int round = 0; round < kRounds; ++round) {
        save.Time([&] { return resume.Write("bench.qsv", "KEY", state); });
        deflate.Time(deflateAlone);
        load.Time([&] {
            ryn3vm::ResumeSnapshot read;
            return resume.Read("bench.qsv", "KEY", read);
        });
        // Reading through zlib alone still needs a fresh block to inflate into.
        inflate.Time([&] {
            std::unique_ptr<std::uint8_t[]> inflated(
                new std::uint8_t[static_cast<std::size_t>(contents.GetSize())]);
            return decompressor->Decompress(inflated.get(), contents.GetSize(), packedBytes.data(),
                                            static_cast<std::int32_t>(packedBytes.size()));
        });
    }

    if (save.failed || load.failed || deflate.failed || inflate.failed) {
        std::fprintf(stderr, "a step failed\n");
        return 1;
    }
    const double saveMs = save.milliseconds;
    const double deflateMs = deflate.milliseconds;
    const double loadMs = load.milliseconds;
    const double inflateMs = inflate.milliseconds;
    const double megabytes = contents.GetSize() / 1e6;
    std::printf("heap %.1f MB unpacked, %.1f MB packed, %d pages\n", megabytes, packedBytes.size() / 1e6,
                table.GetPageCount());
    std::printf(
        "save %.1f ms (%.0f MB/s), zlib level 1 alone %.1f ms (%.0f MB/s): ratio %.2f (target at most 2)\n",
        saveMs, megabytes / saveMs * 1e3, deflateMs, megabytes / deflateMs * 1e3, saveMs / deflateMs);
    std::printf(
        "load %.1f ms (%.0f MB/s), inflate alone %.1f ms (%.0f MB/s): ratio %.2f (target at most 1.5)\n",
        loadMs, megabytes / loadMs * 1e3, inflateMs, megabytes / inflateMs * 1e3, loadMs / inflateMs);
    bench::PrintTimeFigure("resume.save_vs_zlib_deflate", saveMs, deflateMs, "<=2");
    bench::PrintTimeFigure("resume.load_vs_zlib_inflate", loadMs, inflateMs, "<=1.5");
    ryn3vm::SetCurrentPageTable(nullptr);
    return 0;
}
