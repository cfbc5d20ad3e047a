// Loading a large compiled program against zlib inflating its body alone: the load
// should cost at most twice the inflate.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "../figure.h"
#include "base/zlib_compressor.h"
#include "qcfasm/program_writer.h"
#include "vm/program_image.h"

namespace {

using ryn3vm::CObjType;
using ryn3vm::Opcode;
namespace typecode = ryn3vm::typecode;

constexpr int kFunctions = 100000;
constexpr int kRuns = 5;

std::vector<std::uint8_t> MakeProgram()
{
    qcfasm::CProgramWriter writer;
    writer.AddEngineCallbacks();
    const CObjType argumentTypes[] = {CObjType(typecode::kInt), CObjType(typecode::kRefString),
                                      CObjType(typecode::kFloat),
                                      CObjType(typecode::kArray, -1, {CObjType(10)})};
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    while (writer.functions.size() < kFunctions) {
        const int number = static_cast<int>(writer.functions.size());
        ryn3vm::FunctionDesc function;
        function.name = "scene" + std::to_string(number / 100) + "::Step" + std::to_string(number);
        function.returnType = CObjType(typecode::kInt);
        const int arguments = static_cast<int>(next() % 3);
        for (int i = 0; i < arguments; ++i) {
            qcfasm::AddArgument(function,
                                qcfasm::MakeVariable("arg" + std::to_string(i), argumentTypes[next() % 4]));
        }
        qcfasm::AddLocal(function, qcfasm::MakeVariable("count", CObjType(typecode::kInt)));
        writer.Emit(Opcode::FunctionStart, {number});
        function.address = writer.GetCodeSize();
        // About 40 bytes of code per function: 4 MB in all.
        writer.Emit(Opcode::PushLocalPageNumber);
        writer.Emit(Opcode::Push, {static_cast<std::int32_t>(next() % 8)});
        writer.Emit(Opcode::Ref, {1});
        writer.Emit(Opcode::Push, {static_cast<std::int32_t>(next())});
        writer.Emit(Opcode::IntPlus);
        writer.Emit(Opcode::CallFunc, {static_cast<std::int32_t>(next() % kFunctions)});
        writer.Emit(Opcode::Return);
        writer.Emit(Opcode::FunctionEnd, {number});
        writer.AddFunction(std::move(function));
    }
    writer.mainFunction = 3;
    return writer.Build();
}

// Processor time of the process, so that other programs on the machine disturb the figures less.
double NowMilliseconds()
{
    return static_cast<double>(std::clock()) * 1e3 / CLOCKS_PER_SEC;
}

// The best of a few runs; `run` is timed alone, what it leaves behind is freed outside the timing.
template <typename F>
double BestMilliseconds(F&& run)
{
    double best = 1e30;
    for (int i = 0; i < kRuns; ++i) {
        const double start = NowMilliseconds();
        [[maybe_unused]] auto leftover = run();
        best = std::min(best, NowMilliseconds() - start);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::uint8_t> file = MakeProgram();
    // "load N" repeats the load alone, for a profiler.
    if (argc == 3 && std::strcmp(argv[1], "load") == 0) {
        for (int i = std::atoi(argv[2]); i > 0; --i) {
            auto image = std::make_unique<ryn3vm::CProgramImage>();
            if (!image->LoadProgram(file.data(), file.size(), "bench.qcf")) {
                return 1;
            }
        }
        return 0;
    }
    std::uint32_t unpacked = 0;
    std::uint32_t packed = 0;
    std::memcpy(&unpacked, file.data() + 8, 4);
    std::memcpy(&packed, file.data() + 12, 4);

    bool ok = true;
    std::size_t codeSize = 0;
    const double load = BestMilliseconds([&] {
        auto image = std::make_unique<ryn3vm::CProgramImage>();
        ok = image->LoadProgram(file.data(), file.size(), "bench.qcf") && ok;
        codeSize = image->GetCodeSize();
        return image;
    });
    // The inflate gets a fresh destination each time, as the loader does.
    const double inflate = BestMilliseconds([&] {
        common::CInterfacePtr<IDecompressor> decompressor = grendo::CreateZlibDecompressor();
        std::unique_ptr<std::uint8_t[]> body(new std::uint8_t[unpacked]);
        ok = decompressor->Decompress(body.get(), static_cast<std::int32_t>(unpacked), file.data() + 16,
                                      static_cast<std::int32_t>(packed)) &&
             ok;
        return body;
    });
    if (!ok) {
        std::fprintf(stderr, "the synthetic program did not load\n");
        return 1;
    }
    std::printf("functions %d, code %.2f MB, body %.2f MB, packed %.2f MB\n", kFunctions,
                codeSize / 1048576.0, unpacked / 1048576.0, packed / 1048576.0);
    std::printf("load %.2f ms, zlib inflate %.2f ms, ratio %.2f (target at most 2)\n", load, inflate,
                load / inflate);
    bench::PrintTimeFigure("qcf.load_vs_zlib_inflate", load, inflate, "<=2");
    return 0;
}
