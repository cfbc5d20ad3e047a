// The parts viewer's reader of one part's pictures: each picture's size is
// checked against the bytes left before any pixel is read, so a block never
// makes the reader hold more pixels than it carries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/file_image.h"
#include "dptools/parts/part_details.h"
#include "parts/core/gui_model.h"
#include "seed_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    dptools::SPartDetails details;
    if (!dptools::ReadPartDetails(std::vector<std::uint8_t>(data, data + size), details)) {
        return 0;
    }
    std::size_t pixels = 0;
    for (const auto& state : details.states) {
        for (const dptools::SPartPicture& picture : state) {
            if (picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height * 4 &&
                picture.present) {
                std::abort();
            }
            pixels += picture.pixels.size();
        }
    }
    if (pixels > size) {
        std::abort();
    }
    return 0;
}

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    // As the engine writes them: a part without surfaces, and one whose first
    // state shows a 2 x 2 picture and a missing surface.
    fileimage::CFileImageMaker none;
    none.WriteInt(partsengine::kPartsSaveVersion);
    for (int state = 0; state < 3; ++state) {
        none.WriteInt(0);
    }
    fileimage::CFileImageMaker pictures;
    pictures.WriteInt(partsengine::kPartsSaveVersion);
    pictures.WriteInt(2);
    pictures.WriteBool(true);
    pictures.WriteInt(2);
    pictures.WriteInt(2);
    const std::uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128, 255, 255, 255, 0};
    pictures.WriteBytes(pixels, sizeof pixels);
    pictures.WriteBool(false);
    pictures.WriteInt(0);
    pictures.WriteInt(0);
    return fuzzharness::WriteSeed(folder, "none", none.bytes) &&
           fuzzharness::WriteSeed(folder, "pictures", pictures.bytes);
}
