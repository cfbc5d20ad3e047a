// transitions_media: writes the transitions sample's two pictures, so the build
// packs them into the game's archive without any art kept in the tree.
//   transitions_media CG_FOLDER
// CG_FOLDER gets "scene_a.qnt" (blue sky over a green field, a sun at the
// upper left) and "scene_b.qnt" (a sunset: orange over a dark sea, a pale moon
// at the upper right). The two differ everywhere, so every transition's
// shape shows while it runs.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "base/interface_ptr.h"
#include "graphics/surface_factory.h"
#include "images/encode_cg.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

struct SRGB {
    int red;
    int green;
    int blue;
};

SRGB Mix(SRGB a, SRGB b, int at, int range)
{
    return {(a.red * (range - at) + b.red * at) / range, (a.green * (range - at) + b.green * at) / range,
            (a.blue * (range - at) + b.blue * at) / range};
}

struct SScene {
    SRGB skyTop;
    SRGB skyBottom;
    SRGB groundTop;
    SRGB groundBottom;
    SRGB disc;
    int discX;
    int discY;
};

constexpr SScene kSceneA = {
    {40, 96, 200}, {150, 200, 240}, {60, 150, 50}, {20, 80, 20}, {255, 236, 120}, 160, 140};
constexpr SScene kSceneB = {{250, 120, 40},  {120, 40, 90}, {20, 30, 70}, {5, 10, 30},
                            {230, 230, 210}, 640,           120};

SRGB SceneAt(const SScene& scene, int x, int y)
{
    constexpr int kHorizon = kHeight * 2 / 3;
    const int dx = x - scene.discX;
    const int dy = y - scene.discY;
    if (dx * dx + dy * dy <= 60 * 60) {
        return scene.disc;
    }
    // A checker of faint lines on the ground, so movement and stretching show.
    if (y >= kHorizon) {
        SRGB ground = Mix(scene.groundTop, scene.groundBottom, y - kHorizon, kHeight - kHorizon);
        if ((x / 50 + y / 50) % 2 == 0) {
            ground = Mix(ground, {255, 255, 255}, 1, 8);
        }
        return ground;
    }
    return Mix(scene.skyTop, scene.skyBottom, y, kHorizon);
}

bool WritePicture(const std::string& path, const SScene& scene)
{
    common::CInterfacePtr<ISurface> surface(
        surfacefactory::GetSurfaceFactory()->CreatePixelSurface(kWidth, kHeight, 32));
    if (!surface) {
        return false;
    }
    for (int y = 0; y < kHeight; ++y) {
        std::uint8_t* row = surface->GetPixelAddress(0, y);
        for (int x = 0; x < kWidth; ++x) {
            const SRGB pixel = SceneAt(scene, x, y);
            row[x * 4 + 0] = static_cast<std::uint8_t>(pixel.red);
            row[x * 4 + 1] = static_cast<std::uint8_t>(pixel.green);
            row[x * 4 + 2] = static_cast<std::uint8_t>(pixel.blue);
            row[x * 4 + 3] = 255;
        }
    }
    common::CInterfacePtr<IEncodeCG> encoder(encodecg::CreateEncodeCG(IID_EncodeQNT));
    common::CInterfacePtr<IMemory> bytes(encoder ? encoder->Encode(surface.Get()) : nullptr);
    if (!bytes) {
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->GetData()), bytes->GetSize());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: transitions_media CG_FOLDER\n", stderr);
        return 2;
    }
    surfacefactory::CreateSurfaceFactory();
    const std::string cg = argv[1];
    const bool ok = WritePicture(cg + "/scene_a.qnt", kSceneA) && WritePicture(cg + "/scene_b.qnt", kSceneB);
    surfacefactory::ReleaseSurfaceFactory();
    if (!ok) {
        std::fputs("transitions_media: could not write the sample's pictures\n", stderr);
        return 1;
    }
    return 0;
}
