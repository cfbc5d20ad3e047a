// CG manager loading on 200 generated 512 × 512 QNT pictures with alpha in one archive, more than the
// cache holds, so every round also evicts:
//   manager / direct decode = best time of LoadSurface of every name through a fresh manager
//                             / best time of the decoder service's Decode of the same bytes in memory
//   async                   = LoadSurfaceAsync of every name until the worker is idle, per load
//   cache hit               = LoadSurface of a cached name, per load
// For comparison it also times the direct decodes while holding as many surfaces as the cache holds.
// The archive is written by the qpapack library into a scratch folder, the pictures by the engine's
// QNT encoder. Run from a release build: bench/bench_cg_load [rounds]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../figure.h"
#include "base/file.h"
#include "base/thread.h"
#include "data/qpa_file.h"
#include "graphics/software_surface.h"
#include "graphics/surface_factory.h"
#include "images/cg_manager.h"
#include "images/decode_cg.h"
#include "images/encode_cg.h"
#include "images/graph.h"
#include "platform/process_memory.h"
#include "qpapack/archive_writer.h"

namespace {

constexpr int kCount = 200;
constexpr int kSide = 512;

// <chrono> cannot be compiled with the Shift_JIS execution character set.
double Now()
{
    std::timespec ts{};
    std::timespec_get(&ts, TIME_UTC);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Game-like art that differs per picture: gradients, panels, mild noise and a soft alpha edge.
std::vector<uint8_t> MakePicture(int index)
{
    common::CInterfacePtr<surfacefactory::CSurface> surface(new surfacefactory::CSurface);
    surface->Create(kSide, kSide, surfacefactory::SurfaceKind::ColourAndAlpha);
    uint32_t noise = 12345u + static_cast<uint32_t>(index);
    for (int y = 0; y < kSide; ++y) {
        uint8_t* p = surface->GetPixelAddress(0, y);
        for (int x = 0; x < kSide; ++x, p += 4) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = static_cast<int>(noise >> 29) - 4;
            const bool panel = ((x + index * 7) / 96 + y / 80) % 3 == 0;
            const int r = panel ? 230 : (x + index) * 255 / (kSide + kCount);
            const int g = panel ? 210 : y * 255 / kSide;
            const int b = panel ? 180 : (x + y) * 255 / (2 * kSide);
            p[0] = static_cast<uint8_t>(std::clamp(r + grain, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(g + grain, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(b + grain, 0, 255));
            const int edge = std::min({x, y, kSide - 1 - x, kSide - 1 - y});
            p[3] = static_cast<uint8_t>(std::min(edge * 4, 255));
        }
    }
    common::CInterfacePtr<IEncodeCG> encoder(encodecg::CreateEncodeCG(IID_EncodeQNT));
    common::CInterfacePtr<IMemory> bytes(encoder->Encode(surface.Get()));
    return std::vector<uint8_t>(bytes->GetData(), bytes->GetData() + bytes->GetSize());
}

std::string Name(int index)
{
    return "cg\\pic" + std::to_string(index);
}

}  // namespace

int main(int argc, char** argv)
{
    // The engine program keeps freed memory for reuse from its first line; time the manager as it runs there.
    platform::KeepFreedMemoryForReuse();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::random_device random;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("veyra_bench_cg_" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    std::string engineFolder = folder.string();
    std::replace(engineFolder.begin(), engineFolder.end(), '/', '\\');
    filesystem::SetBaseFolder(engineFolder);
    surfacefactory::CreateSurfaceFactory();
    graph::CreateGraph();
    decodecg::CreateDecodeCG();

    std::vector<std::vector<uint8_t>> pictures;
    qpapack::CArchiveWriter writer;
    size_t packed = 0;
    for (int i = 0; i < kCount; ++i) {
        pictures.push_back(MakePicture(i));
        packed += pictures.back().size();
        writer.Add(Name(i) + ".qnt", pictures.back());
    }
    if (!writer.Write(filesystem::MakeGamePath("benchCG.qpa"))) {
        std::fprintf(stderr, "cannot write the archive\n");
        return 1;
    }
    common::CInterfacePtr<qpafactory::CQPAFile> archive(new qpafactory::CQPAFile);
    if (!archive->Load("benchCG.qpa")) {
        std::fprintf(stderr, "cannot open the archive\n");
        return 1;
    }
    std::printf("%d pictures of %d x %d with alpha, %.1f MiB packed, %.1f MiB decoded (cache %lld MiB)\n",
                kCount, kSide, kSide, static_cast<double>(packed) / 1048576.0,
                kCount * static_cast<double>(surfacefactory::CSurface::PitchFor(kSide)) * kSide / 1048576.0,
                static_cast<long long>(cgmanager::kCacheByteLimit / 1048576));

    common::CInterfacePtr<IDecodeCG2> service = decodecg::GetDecodeCG();
    double bestDirect = 1e9;
    double bestKept = 1e9;
    const int64_t surfaceBytes = static_cast<int64_t>(surfacefactory::CSurface::PitchFor(kSide)) * kSide;
    const int64_t kKept = cgmanager::kCacheByteLimit / surfaceBytes;
    double bestManager = 1e9;
    double bestAsync = 1e9;
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        double start = Now();
        for (const std::vector<uint8_t>& bytes : pictures) {
            ICGSurface* surface = service->Decode(bytes.data(), static_cast<int>(bytes.size()));
            failures += surface == nullptr ? 1 : 0;
            if (surface != nullptr) {
                surface->Release();
            }
        }
        bestDirect = std::min(bestDirect, Now() - start);
        // The same decodes holding as many surfaces as the cache does: what keeping 64 MiB resident
        // costs by itself, whoever keeps it.
        std::vector<ICGSurface*> kept(static_cast<size_t>(kKept), nullptr);
        start = Now();
        for (size_t i = 0; i < pictures.size(); ++i) {
            ICGSurface* surface = service->Decode(pictures[i].data(), static_cast<int>(pictures[i].size()));
            failures += surface == nullptr ? 1 : 0;
            ICGSurface*& slot = kept[i % kept.size()];
            if (slot != nullptr) {
                slot->Release();
            }
            slot = surface;
        }
        bestKept = std::min(bestKept, Now() - start);
        for (ICGSurface* surface : kept) {
            if (surface != nullptr) {
                surface->Release();
            }
        }

        {
            cgmanager::CCGManager manager;
            manager.Init(common::CInterfacePtr<IQPAFile>::Share(archive.Get()), false);
            start = Now();
            for (int i = 0; i < kCount; ++i) {
                failures += manager.LoadSurface(Name(i)) ? 0 : 1;
            }
            bestManager = std::min(bestManager, Now() - start);
        }
        {
            cgmanager::CCGManager manager;
            manager.Init(common::CInterfacePtr<IQPAFile>::Share(archive.Get()), false);
            std::vector<common::CInterfacePtr<ISurface>> proxies;
            proxies.reserve(kCount);
            start = Now();
            for (int i = 0; i < kCount; ++i) {
                proxies.push_back(manager.LoadSurfaceAsync(Name(i)));
            }
            while (manager.IsBusy()) {
                thread::Sleep(1);
            }
            bestAsync = std::min(bestAsync, Now() - start);
            for (auto& proxy : proxies) {
                failures += proxy->GetWidth() == kSide ? 0 : 1;
            }
        }
    }

    cgmanager::CCGManager manager;
    manager.Init(common::CInterfacePtr<IQPAFile>::Share(archive.Get()), false);
    manager.LoadSurface(Name(0));
    constexpr int kHits = 200000;
    const double start = Now();
    for (int i = 0; i < kHits; ++i) {
        failures += manager.LoadSurface(Name(0)) ? 0 : 1;
    }
    const double hit = (Now() - start) / kHits;

    std::printf("direct decode: %.3f ms per picture\n", bestDirect * 1000.0 / kCount);
    std::printf("manager load:  %.3f ms per picture\n", bestManager * 1000.0 / kCount);
    std::printf("manager / direct decode: %.3f (target at most 1.2, goal 1.05)\n", bestManager / bestDirect);
    bench::PrintTimeFigure("cg_load.manager_vs_direct_decode", bestManager * 1e3, bestDirect * 1e3, "<=1.2");
    std::printf("direct decode keeping %lld surfaces alive: %.3f ms per picture (manager / that: %.3f)\n",
                static_cast<long long>(kKept), bestKept * 1000.0 / kCount, bestManager / bestKept);
    std::printf("async load: %.3f ms per picture\n", bestAsync * 1000.0 / kCount);
    std::printf("cache hit: %.3f us per load\n", hit * 1e6);
    if (failures != 0) {
        std::printf("%d loads failed\n", failures);
    }

    archive.Reset();
    decodecg::ReleaseDecodeCG();
    graph::ReleaseGraph();
    surfacefactory::ReleaseSurfaceFactory();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return failures == 0 ? 0 : 1;
}
