// Feeds bytes to the shadow settings' reader as a scene save block hands them
// over; settings that read are written again and must be the bytes they were
// read from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/file_image.h"
#include "engine3d/rendering/shadow_map.h"
#include "seed_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fileimage::CFileImageAnalyser analyser(data, size);
    lumboengine::SShadowSettings settings;
    if (!settings.Load(analyser)) {
        return 0;
    }
    const std::size_t used = size - analyser.GetRemaining();
    fileimage::CFileImageMaker maker;
    settings.Save(maker);
    if (maker.bytes.size() != used || std::memcmp(maker.bytes.data(), data, used) != 0) {
        std::abort();
    }
    // Every level gives a map of at least one texel.
    if (lumboengine::ShadowMapSize(settings.sizeLevel) < 1) {
        std::abort();
    }
    return 0;
}

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    fileimage::CFileImageMaker defaults;
    lumboengine::SShadowSettings().Save(defaults);
    lumboengine::SShadowSettings changed;
    changed.count = 1;
    changed.fitMode = 1;
    changed.direction[0] = 0.5f;
    changed.sizeLevel = 13;
    changed.margins = {1.0f};
    changed.splits = {0.0f, 0.5f, 0.75f, 0.9f, 1.0f};
    fileimage::CFileImageMaker values;
    changed.Save(values);
    std::vector<std::uint8_t> cut(values.bytes.begin(), values.bytes.begin() + 40);
    return fuzzharness::WriteSeed(folder, "defaults", defaults.bytes) &&
           fuzzharness::WriteSeed(folder, "values", values.bytes) &&
           fuzzharness::WriteSeed(folder, "cut", cut);
}
