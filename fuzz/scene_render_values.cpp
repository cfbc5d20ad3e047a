// Feeds bytes to the scene render values' reader as a scene save block hands
// them over; values that read are written again and must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/file_image.h"
#include "graphics/render_param.h"
#include "seed_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fileimage::CFileImageAnalyser analyser(data, size);
    lumboengine::SSceneRenderValues values;
    if (!values.Load(analyser)) {
        return 0;
    }
    if (size - analyser.GetRemaining() != 24) {
        std::abort();
    }
    fileimage::CFileImageMaker maker;
    values.Save(maker);
    if (maker.bytes.size() != 24 || std::memcmp(maker.bytes.data(), data, 24) != 0) {
        std::abort();
    }
    return 0;
}

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    fileimage::CFileImageMaker defaults;
    lumboengine::SSceneRenderValues().Save(defaults);
    lumboengine::SSceneRenderValues changed;
    changed.value1 = 0.5f;
    changed.value2 = -3.0f;
    const float edge[4] = {1.0f, 0.25f, 0.0f, 1.0f};
    std::memcpy(changed.edgeColour, edge, sizeof edge);
    fileimage::CFileImageMaker values;
    changed.Save(values);
    std::vector<std::uint8_t> cut(values.bytes.begin(), values.bytes.begin() + 12);
    return fuzzharness::WriteSeed(folder, "defaults", defaults.bytes) &&
           fuzzharness::WriteSeed(folder, "values", values.bytes) &&
           fuzzharness::WriteSeed(folder, "cut", cut);
}
