// Writes the seed corpus of the parts save fuzz target with the engine's own
// writers: a plain and a busy part behind an alpha clipper block, stored as they
// are and compressed, and an old version.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "parts/core/alpha_clipper_manager.h"
#include "parts/core/gui_model.h"
#include "parts/core/parts_save_data.h"

namespace {

void Write(const std::string& folder, const std::string& name, const std::vector<int32_t>& array)
{
    std::ofstream out(folder + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(array.data()), static_cast<std::streamsize>(array.size() * 4));
}

std::vector<uint8_t> Stream(int32_t version, const partsengine::CGUIModel& model)
{
    fileimage::CFileImageMaker maker;
    maker.WriteInt(version);
    partsengine::CAlphaClipperManager clippers;
    clippers.AddUser(5);
    clippers.AddUser(7);
    clippers.Save(maker);
    model.Save(maker);
    return maker.bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: fuzz_parts_save_seeds FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    partsengine::CGUIModel plain;
    partsengine::CGUIModel busy;
    busy.children = {3, 4, 5};
    busy.parentNumber = 2;
    busy.soundNames[2] = "se";
    busy.SetAddColor(10, 20, 30);
    busy.rotation[2] = 30;
    std::vector<int32_t> array;
    partsengine::StorePartsStream(Stream(45, plain), false, array);
    Write(folder, "plain_stored", array);
    partsengine::StorePartsStream(Stream(45, busy), true, array);
    Write(folder, "busy_compressed", array);
    partsengine::StorePartsStream(Stream(45, busy), false, array);
    Write(folder, "busy_stored", array);
    partsengine::StorePartsStream(Stream(33, plain), false, array);
    Write(folder, "version_33", array);
    return 0;
}
