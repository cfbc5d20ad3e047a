// Picture decoding speed on one generated 1920 × 1080 picture with alpha:
//   QNT / PNG = best QNT decode time / best PNG decode time of the same pixels  (target: at most 0.6)
//   JPEG      = decoded megapixels per second of the engine's quality-80 JPEG of its colour
// The PNG and the QNT are both made by the cgconv library from the same PNG bytes.
// Run from a release build: bench/bench_picture_decode [rounds]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "../figure.h"
#include "cgconv/convert.h"
#include "cgconv/picture_writers.h"
#include "graphics/software_surface.h"
#include "graphics/surface_factory.h"
#include "images/decode_cg.h"
#include "images/encode_cg.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// <chrono> cannot be compiled with the Shift_JIS execution character set.
double Now()
{
    std::timespec ts{};
    std::timespec_get(&ts, TIME_UTC);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Something like game art: gradients, flat panels with hard edges, a soft alpha edge and mild noise.
void Paint(ISurface& surface)
{
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* p = surface.GetPixelAddress(0, y);
        for (int x = 0; x < kWidth; ++x, p += 4) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = static_cast<int>(noise >> 29) - 4;
            const bool panel = (x / 240 + y / 180) % 3 == 0;
            const int r = panel ? 230 : x * 255 / kWidth;
            const int g = panel ? 210 : y * 255 / kHeight;
            const int b = panel ? 180 : (x + y) * 255 / (kWidth + kHeight);
            p[0] = static_cast<uint8_t>(std::clamp(r + grain, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(g + grain, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(b + grain, 0, 255));
            const int edge = std::min({x, y, kWidth - 1 - x, kHeight - 1 - y});
            p[3] = static_cast<uint8_t>(std::min(edge * 4, 255));
        }
    }
}

double TimeDecode(IDecodeCG2& service, const std::vector<uint8_t>& bytes)
{
    const double start = Now();
    ICGSurface* surface = service.Decode(bytes.data(), static_cast<int>(bytes.size()));
    const double time = Now() - start;
    if (surface == nullptr) {
        std::fputs("decode failed\n", stderr);
        std::exit(1);
    }
    surface->Release();
    return time;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    auto* source = new surfacefactory::CSurface;
    if (!source->Create(kWidth, kHeight, surfacefactory::SurfaceKind::ColourAndAlpha)) {
        return 1;
    }
    Paint(*source);

    std::vector<uint8_t> png;
    std::vector<uint8_t> qnt;
    if (!cgconv::EncodePNG(*source, png) || !cgconv::ConvertPicture(png, cgconv::Format::QNT, 0, qnt)) {
        std::fputs("cannot make the pictures\n", stderr);
        return 1;
    }
    IEncodeCG* encoder = encodecg::CreateEncodeCG(IID_EncodeJPEG);
    IMemory* jpeg_memory = encoder->Encode(source);
    encoder->Release();
    const std::vector<uint8_t> jpeg(jpeg_memory->GetData(), jpeg_memory->GetData() + jpeg_memory->GetSize());
    jpeg_memory->Release();
    source->Release();

    common::CInterfacePtr<IDecodeCG2> service(
        new decodecg::CDecodeCG(common::CInterfacePtr<ISurfaceFactory>(new surfacefactory::CSurfaceFactory)));
    // The timings mean nothing unless both files give the same pixels.
    ICGSurface* from_qnt = service->Decode(qnt.data(), static_cast<int>(qnt.size()));
    ICGSurface* from_png = service->Decode(png.data(), static_cast<int>(png.size()));
    bool same = from_qnt != nullptr && from_png != nullptr;
    for (int y = 0; same && y < kHeight; ++y) {
        same = std::memcmp(from_qnt->GetPixelAddress(0, y), from_png->GetPixelAddress(0, y), kWidth * 4) == 0;
    }
    for (ICGSurface* surface : {from_qnt, from_png}) {
        if (surface != nullptr) {
            surface->Release();
        }
    }
    if (!same) {
        std::fputs("QNT and PNG decode to different pixels\n", stderr);
        return 1;
    }
    // The formats take turns, so a machine busy with other work slows both alike.
    double qnt_time = 1e9;
    double png_time = 1e9;
    double jpeg_time = 1e9;
    for (int round = 0; round < rounds; ++round) {
        qnt_time = std::min(qnt_time, TimeDecode(*service.Get(), qnt));
        png_time = std::min(png_time, TimeDecode(*service.Get(), png));
        jpeg_time = std::min(jpeg_time, TimeDecode(*service.Get(), jpeg));
    }

    std::printf("picture: %d x %d with alpha, best of %d rounds\n", kWidth, kHeight, rounds);
    std::printf("QNT:  %8zu bytes  %7.2f ms\n", qnt.size(), qnt_time * 1e3);
    std::printf("PNG:  %8zu bytes  %7.2f ms\n", png.size(), png_time * 1e3);
    std::printf("QNT / PNG decode time: %.2f (target at most 0.6)\n", qnt_time / png_time);
    bench::PrintTimeFigure("picture.qnt_vs_libpng_decode", qnt_time * 1e3, png_time * 1e3, "<=0.6");
    std::printf("JPEG: %8zu bytes  %7.2f ms  %.1f Mpixels/s\n", jpeg.size(), jpeg_time * 1e3,
                kWidth * kHeight / jpeg_time / 1e6);
    return 0;
}
