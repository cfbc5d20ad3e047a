// The machine against Lua on small programs: each program of this folder is
// assembled, loaded and run five times (VEYRA_BENCH_VM_RUNS changes that), and the best run is printed in
// milliseconds with the heap allocations per loop pass of the last run. The
// "compare" script runs the same algorithms in Lua 5.4 and in LuaJIT's
// interpreter and prints the ratios.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "../common/bench_host.h"
#include "base/file.h"
#include "base/sjis_literal.h"
#include "base/user_notice.h"
#include "platform/host_fs.h"
#include "platform/message_box.h"
#include "qcfasm/assembler.h"
#include "qcfasm/program_writer.h"
#include "support/vm_test_host.h"
#include "vm/engine_callbacks.h"
#include "vm/hll_binder.h"
#include "vm/library_table.h"
#include "vm/tessel_vm.h"
#include "vmlib/builtin/string_library.h"
#include "vmlib/math/math_library.h"

namespace {

std::atomic<long> g_allocations{0};

struct Case {
    const char* name;
    // Loop passes (or calls) that the allocation count is divided by.
    long passes;
};

constexpr Case kCases[] = {
    {"fib", 11405773},  // calls of fib(33)
    {"loop", 64000000},    {"concat", 6000000},  {"append", 3000000},  {"array", 24000000},
    {"calls", 10000000},   {"float", 30000000},  {"method", 10000000}, {"delegate", 10000000},
    {"libcall", 10000000}, {"strings", 2000000},
};

constexpr int kRuns = 5;

// VEYRA_BENCH_VM_RUNS=1 runs each case once, for instruction counts under a profiler.
int Runs()
{
    const char* runs = std::getenv("VEYRA_BENCH_VM_RUNS");
    const int n = runs != nullptr ? std::atoi(runs) : 0;
    return n > 0 ? n : kRuns;
}

// Processor time of the thread that runs the machine, as the peers are timed, so that
// other work on the machine counts less; the host's own helper threads do not count.
double Seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool Assemble(const std::string& path, const std::string& output)
{
    std::ifstream in(path);
    std::stringstream text;
    text << ".callbacks\n"
         << math::MathLibrary().AssemblerBlock() << vmlib::StringLibrary().AssemblerBlock() << in.rdbuf();
    qcfasm::CAssembler assembler;
    qcfasm::CProgramWriter writer;
    if (!assembler.Assemble(text.str(), path, writer)) {
        for (const std::string& error : assembler.GetErrors()) {
            std::fprintf(stderr, "%s\n", error.c_str());
        }
        return false;
    }
    const std::vector<std::uint8_t> bytes = writer.Build();
    return filesystem::WriteFileFromMemory(output, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

}  // namespace

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

int main(int argc, char** argv)
{
    const std::string only = argc > 1 ? argv[1] : "";
    bench::CBenchHost setup("veyra-bench-vm");
    if (!setup.IsValid()) {
        return 1;
    }
    vmtest::CVMTestHost& mainSystem = setup.host;
    hllbinder::RegisterDispatcher("Math", math::MathDispatch);
    hllbinder::RegisterDispatcher("String", vmlib::StringDispatch);
    for (const Case& c : kCases) {
        if (!only.empty() && only != c.name) {
            continue;
        }
        if (!Assemble(std::string(VEYRA_BENCH_VM_DIR) + "/" + c.name + ".qasm", mainSystem.codeName)) {
            return 1;
        }
        double best = 1e9;
        long allocations = 0;
        const int runs = Runs();
        for (int run = 0; run < runs; ++run) {
            ryn3vm::CreateVM(0);
            ryn3vm::CTesselVM* vm = ryn3vm::GetCurrentMachine();
            // Only "Math" and "String" are offered here; the machine itself answers the "system" functions
            // the cases use.
            vm->SetLibraryBinder([](ryn3vm::CProgramImage& program) {
                for (int i = 0; i < program.GetLibraryCount(); ++i) {
                    ryn3vm::LibraryDesc* library = program.GetLibrary(i);
                    library->dispatcher = hllbinder::CHLLBinder(library->name).GetDispatcher();
                }
                return true;
            });
            std::string unexpected;
            vm->SetErrorPresenter(
                [&unexpected](usernotice::CVMErrorDialog& dialog, std::vector<std::string>&) {
                    if (dialog.message != "main関数の処理が終わりました"_sj) {
                        unexpected = dialog.message;
                    }
                    return 0;
                });
            if (!vm->Init(&mainSystem, &mainSystem)) {
                return 1;
            }
            const long before = g_allocations.load();
            const double start = Seconds();
            vm->Run();
            best = std::min(best, Seconds() - start);
            allocations = g_allocations.load() - before;
            ryn3vm::GetVMHolder().Reset();
            if (!unexpected.empty()) {
                std::fprintf(stderr, "%s: %s\n", c.name, unexpected.c_str());
                return 1;
            }
        }
        std::printf("%s %.3f %.3f\n", c.name, best * 1000.0, static_cast<double>(allocations) / c.passes);
    }
    return 0;
}
