// Writes the seed corpus of the parts save fuzz target with the engine's own
// writers, over the target's fixed tree of every control type and sprite kind:
// the full form stored and packed, the selective form, one part's image of a
// plain part, of a control and of a flat sprite, an old version and a cut
// stream.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../parts_save_tree.h"
#include "parts/core/gui_engine.h"
#include "parts/core/parts_save_data.h"
#include "parts/core/projection.h"

namespace {

void Write(const std::string& folder, const std::string& name, const std::vector<int32_t>& array)
{
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(array.data()), static_cast<std::streamsize>(array.size() * 4));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: fuzz_parts_save_seeds FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    partsfuzz::CRealSprites sprites;
    partsengine::SetPartsScreenSize(1280, 720);
    partsengine::CreateDefaultProjection(1280, 720);
    partsengine::CGUIEngine engine;
    partsfuzz::BuildTree(engine.MainScene());
    engine.AllocateNumber();

    std::vector<int32_t> array;
    bool ok = partsengine::SavePartsData(engine, array, false);
    Write(folder, "full_stored", array);
    std::vector<uint8_t> stream;
    ok = ok && partsengine::TakePartsStream(array, stream);

    ok = ok && partsengine::SavePartsData(engine, array, true);
    Write(folder, "full_packed", array);
    ok = ok && partsengine::SavePartsDataSelective(engine, array);
    Write(folder, "selective", array);
    ok = ok && partsengine::SaveOneParts(engine, 2, array);
    Write(folder, "one_part", array);
    ok = ok && partsengine::SaveOneParts(engine, 100, array);
    Write(folder, "one_control", array);
    ok = ok && partsengine::SaveOneParts(engine, 200 + partsengine::kSpriteKindFlat, array);
    Write(folder, "one_flat", array);

    std::vector<uint8_t> old = stream;
    old[0] = 33;
    ok = ok && partsengine::StorePartsStream(old, false, array);
    Write(folder, "version_33", array);
    std::vector<uint8_t> cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(stream.size() / 2));
    ok = ok && partsengine::StorePartsStream(cut, false, array);
    Write(folder, "cut", array);
    if (!ok) {
        std::fputs("fuzz_parts_save_seeds: a writer failed\n", stderr);
        return 1;
    }
    return 0;
}
