// Writes seed flats with the flat writer: old and new versions, plain and
// scrambled, with pictures, sounds, timelines, stop motions, emitters and atlases.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cgconv/picture_writers.h"
#include "flatpack/flat_writer.h"
#include "graphics/surface_factory.h"
#include "parts/animation/flat_format.h"

namespace {

// Builds a small PNG in memory whose pixels differ by position, so that both the library picture
// and the atlas hold real image data. The surface is released on return and only the encoded bytes
// leave.
std::vector<uint8_t> Picture(int width, int height)
{
    surfacefactory::CSurfaceFactory factory;
    common::CInterfacePtr<ISurface> surface(factory.CreateSurface(width, height, 32));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = surface->GetPixelAddress(x, y);
            // The cast wraps on wider pictures: column 3 gives 120, but column 7 of the 8 by 8
            // atlas gives 280, stored as 24.
            p[0] = static_cast<uint8_t>(x * 40);
            p[1] = static_cast<uint8_t>(y * 40);
            p[2] = 0x80;
            // Alpha alternates like a chessboard: (0, 0) is 0 and (1, 0) is 255, so both extremes
            // occur in each picture.
            p[3] = (x + y) % 2 ? 255 : 0;
        }
    }
    std::vector<uint8_t> bytes;
    cgconv::EncodePNG(*surface.Get(), bytes);
    return bytes;
}

// The content is the same for every combination of arguments, so the seeds differ only in version,
// header form and scrambling. The header has to be written first, and Scramble is called before
// the first section that follows it.
std::vector<uint8_t> Flat(int32_t version, bool wideHeader, bool elna)
{
    using namespace flatpack;
    CFlatWriter writer;
    SHeader header;
    header.version = version;
    wideHeader ? writer.Header64(header) : writer.Header32(header);
    if (elna) {
        writer.Scramble();
    }
    SDrawKey key;
    key.posX = 10;
    key.alpha = 200;
    SLayer draw;
    draw.name = "draw";
    draw.objectName = "pic";
    draw.type = partsengine::kFlatLayerDraw;
    // The layer covers frames 1 to 3, so frame 0 has no picture, while the sound and script layers
    // start at their default frame.
    draw.startFrame = 1;
    draw.frameCount = 3;
    // One entry for each of the three frames: a single key, two keys, then none. The count has to
    // agree with frameCount.
    draw.frames = {{key}, {key, key}, {}};
    SLayer sound;
    sound.name = "se";
    sound.objectName = "snd";
    sound.type = partsengine::kFlatLayerSound;
    sound.frameCount = 4;
    sound.soundFrames = {2};
    SLayer script;
    script.name = "script";
    script.type = partsengine::kFlatLayerScript;
    script.frameCount = 4;
    script.scriptKeys = {{3, 1, false, "loop", {}}};
    STimeLine timeLine;
    timeLine.layers = {draw, sound, script};
    writer.MainTimeLine(timeLine);
    SEmitter emitter;
    emitter.objectName = "motion";
    emitter.particleCount = 20;
    emitter.life = 5;
    emitter.speed = 1;
    emitter.fadeIn = 2;
    emitter.pathType = 2;
    // The parts refer to each other by name: "pic" and "motion" must match entries of the library
    // written below, as must the objectName of each layer.
    emitter.controlPictureName = "pic";
    STimeLine nested;
    nested.layers = {draw};
    // The three sound bytes are only a payload, not a playable sound. The nested timeline reuses
    // the draw layer, so its picture is reached both directly and through the library.
    writer.Library({{"pic", partsengine::kFlatItemPicture, writer.PictureData(Picture(4, 3), true)},
                    {"snd", partsengine::kFlatItemSound, {1, 2, 3}},
                    {"nested", partsengine::kFlatItemTimeLine, writer.TimeLineData(nested)},
                    {"motion", partsengine::kFlatItemStopMotion, writer.StopMotionData({"pic", 2, 2})},
                    {"emitter", partsengine::kFlatItemEmitter, writer.EmitterData(emitter)}});
    writer.Atlases({{Picture(8, 8), {{"cell", 0, 0, 4, 4}, {"cell2", 4, 4, 4, 4}}}});
    return writer.bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    struct Seed {
        int32_t version;
        bool wide, elna;
    };
    int n = 0;
    // Wide headers and scrambling each occur, but not together. Version 15 appears with both
    // header forms.
    for (const Seed& seed : {Seed{0, false, false}, Seed{3, false, true}, Seed{8, false, false},
                             Seed{13, true, false}, Seed{15, true, false}, Seed{15, false, true}}) {
        const std::vector<uint8_t> bytes = Flat(seed.version, seed.wide, seed.elna);
        // Files are numbered in list order, seed0 to seed5, so inserting an entry in the middle
        // renames those after it. Binary mode keeps the bytes from newline translation.
        std::ofstream out(folder / ("seed" + std::to_string(n++) + ".flat"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    return 0;
}
