// Throughput of the software pixel operations on a 1920 x 1080 surface, and of the same compositing by
// pixman's OVER operator, in megapixels per second.
#include <pixman.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../figure.h"
#include "graphics/software_surface.h"
#include "images/graph_implement.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr double kSliceMilliseconds = 150;
constexpr int kRounds = 7;

struct ReleaseSurface {
    void operator()(ISurface* s) const { s->Release(); }
};
using SurfaceRef = std::unique_ptr<surfacefactory::CSurface, ReleaseSurface>;

SurfaceRef MakeSurface(surfacefactory::SurfaceKind kind, uint32_t seed)
{
    SurfaceRef s(new surfacefactory::CSurface);
    if (!s->Create(kWidth, kHeight, kind)) {
        std::fprintf(stderr, "cannot make a %dx%d surface\n", kWidth, kHeight);
        std::exit(1);
    }
    uint32_t h = seed;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = s->GetPixelAddress(0, y);
        for (int i = 0; i < kWidth * 4; ++i) {
            h = h * 1664525u + 1013904223u;
            row[i] = static_cast<uint8_t>(h >> 24);
        }
    }
    return s;
}

// Processor time of this thread: time the thread spends waiting for a core on a busy machine is left
// out, for ours and pixman alike.
double ThreadMilliseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// Runs the operation until at least kSliceMilliseconds have passed and answers megapixels per second.
double MeasureOnce(const std::function<void()>& op)
{
    int runs = 0;
    const double start = ThreadMilliseconds();
    double elapsed = 0;
    do {
        op();
        ++runs;
        elapsed = ThreadMilliseconds() - start;
    } while (elapsed < kSliceMilliseconds);
    const double pixels = static_cast<double>(kWidth) * kHeight * runs;
    return pixels / (elapsed / 1000.0) / 1.0e6;
}

struct Rates {
    double ours = 0.0;   // best rate, megapixels per second
    double peer = 0.0;   // pixman's best rate in the same rounds
    double ratio = 0.0;  // median of the rounds' ours / pixman
};

// Alternates short slices of the operation and of pixman, so that both see the same neighbours, and
// keeps the median of the rounds' ratios: a round a neighbour spoiled for one side only is outvoted.
Rates MeasureBeside(const std::function<void()>& op, const std::function<void()>& peer)
{
    op();
    peer();
    Rates rates;
    std::vector<double> ratios;
    for (int i = 0; i < kRounds; ++i) {
        const double theirs = MeasureOnce(peer);
        const double ours = MeasureOnce(op);
        rates.ours = std::max(rates.ours, ours);
        rates.peer = std::max(rates.peer, theirs);
        ratios.push_back(ours / theirs);
    }
    std::sort(ratios.begin(), ratios.end());
    rates.ratio = ratios[ratios.size() / 2];
    return rates;
}

// The best of the slices, for the operations without a peer.
double Measure(const std::function<void()>& op)
{
    op();
    double best = 0.0;
    for (int i = 0; i < kRounds; ++i) {
        best = std::max(best, MeasureOnce(op));
    }
    return best;
}

pixman_image_t* Wrap(ISurface& s)
{
    // The byte order red, green, blue, alpha is a8b8g8r8 in a little-endian 32-bit word.
    return pixman_image_create_bits(PIXMAN_a8b8g8r8, s.GetWidth(), s.GetHeight(),
                                    reinterpret_cast<uint32_t*>(s.GetPixelAddress(0, 0)), s.GetPitch());
}

}  // namespace

int main(int argc, char** argv)
{
    auto* graph = new graph::CGraphImplement;
    SurfaceRef src = MakeSurface(surfacefactory::SurfaceKind::ColourAndAlpha, 1);
    SurfaceRef dst = MakeSurface(surfacefactory::SurfaceKind::ColourAndAlpha, 2);
    SurfaceRef opaque = MakeSurface(surfacefactory::SurfaceKind::ColourOnly, 3);
    ISurface* s = src.get();
    ISurface* d = dst.get();
    ISurface* o = opaque.get();

    pixman_image_t* pix_src = Wrap(*src);
    pixman_image_t* pix_dst = Wrap(*dst);
    const std::function<void()> over = [&] {
        pixman_image_composite32(PIXMAN_OP_OVER, pix_src, nullptr, pix_dst, 0, 0, 0, 0, 0, 0, kWidth,
                                 kHeight);
    };

    struct Row {
        std::string name;
        std::function<void()> op;
        bool blend;
    };
    const std::vector<Row> rows = {
        {"BlendAlpha (alpha map)", [&] { graph->BlendAlpha(d, 0, 0, s, 0, 0, kWidth, kHeight); }, true},
        {"BlendAlpha (fast form)", [&] { graph->BlendAlpha(o, 0, 0, s, 0, 0, kWidth, kHeight); }, true},
        {"BlendAlphaMax", [&] { graph->BlendAlphaMax(d, 0, 0, s, 0, 0, kWidth, kHeight); }, true},
        {"BlendRate", [&] { graph->BlendRate(d, 0, 0, s, 0, 0, kWidth, kHeight, 100); }, true},
        {"BlendColourByAlpha",
         [&] { graph->BlendColourByAlpha(d, 0, 0, s, 0, 0, kWidth, kHeight, 10, 200, 90); }, true},
        {"AddColour", [&] { graph->AddColour(d, 0, 0, s, 0, 0, kWidth, kHeight); }, true},
        {"MultiplyColour", [&] { graph->MultiplyColour(d, 0, 0, s, 0, 0, kWidth, kHeight); }, true},
        {"BlendFillColour", [&] { graph->BlendFillColour(d, 0, 0, kWidth, kHeight, 10, 20, 30, 77); }, true},
        {"Copy", [&] { graph->Copy(d, 0, 0, s, 0, 0, kWidth, kHeight); }, false},
        {"CopyColour", [&] { graph->CopyColour(d, 0, 0, s, 0, 0, kWidth, kHeight); }, false},
        {"Fill", [&] { graph->Fill(d, 0, 0, kWidth, kHeight, 1, 2, 3, 4); }, false},
        {"FillColour", [&] { graph->FillColour(d, 0, 0, kWidth, kHeight, 1, 2, 3); }, false},
        {"FillAlpha", [&] { graph->FillAlpha(d, 0, 0, kWidth, kHeight, 9); }, false},
        {"BlurHorizontal r4", [&] { graph->BlurHorizontal(d, 0, 0, s, 0, 0, kWidth, kHeight, 4); }, false},
        {"BlurVertical r4", [&] { graph->BlurVertical(d, 0, 0, s, 0, 0, kWidth, kHeight, 4); }, false},
    };

    // Arguments: words naming the operations to run (all by default), for a profiler.
    const auto wanted = [&](const std::string& name) {
        if (argc < 2) {
            return true;
        }
        for (int i = 1; i < argc; ++i) {
            if (name.find(argv[i]) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    std::printf("%dx%d, fast path %s, %d rounds of %.0f ms each side\n", kWidth, kHeight,
                graph->IsFastPathEnabled() ? "on" : "off", kRounds, kSliceMilliseconds);
    std::printf("%-26s %12s %12s %14s\n", "operation", "Mpixels/s", "pixman OVER", "ours/pixman");
    double worst_blend = 1.0e30;
    for (const Row& row : rows) {
        if (!wanted(row.name)) {
            continue;
        }
        if (row.blend) {
            // Blends are set against pixman measured beside them, slice by slice.
            const Rates rates = MeasureBeside(row.op, over);
            worst_blend = std::min(worst_blend, rates.ratio);
            std::printf("%-26s %12.1f %12.1f %14.2f\n", row.name.c_str(), rates.ours, rates.peer,
                        rates.ratio);
        } else {
            std::printf("%-26s %12.1f\n", row.name.c_str(), Measure(row.op));
        }
        std::fflush(stdout);
    }
    if (worst_blend < 1.0e29) {
        std::printf("slowest blend against pixman OVER: %.2f (target 1.0)\n", worst_blend);
        bench::PrintFigure("pixel_ops.slowest_blend_vs_pixman_rate", worst_blend, 1.0, "x", worst_blend,
                           ">=1.0");
    }

    pixman_image_unref(pix_src);
    pixman_image_unref(pix_dst);
    graph->Release();
    return 0;
}
