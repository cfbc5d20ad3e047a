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

#include "../common/large_program.h"
#include "../figure.h"
#include "base/zlib_compressor.h"
#include "vm/program_image.h"

namespace {

constexpr int kFunctions = 100000;
constexpr int kRuns = 5;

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
    const std::vector<std::uint8_t> file = bench::MakeLargeProgram(kFunctions);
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
