// Feeds bytes to the light-parameter file reader as the resource manager hands
// it a file; a list that reads is written again and must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/file_image.h"
#include "engine3d/core/light_param_list.h"
#include "seed_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto list = lumboengine::ReadLightParamFile(data, size);
    if (list == nullptr) {
        return 0;
    }
    fileimage::CFileImageMaker maker;
    list->Write(maker);
    const auto again = lumboengine::ReadLightParamFile(maker.bytes.data(), maker.bytes.size());
    if (again == nullptr || maker.bytes.size() != lumboengine::CLightParamList::kBlockSize) {
        std::abort();
    }
    fileimage::CFileImageMaker second;
    again->Write(second);
    if (second.bytes != maker.bytes) {
        std::abort();
    }
    return 0;
}

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    fileimage::CFileImageMaker defaults;
    lumboengine::CLightParamList().Write(defaults);
    lumboengine::CLightParamList changed;
    for (std::size_t i = 0; i < lumboengine::CLightParamList::kCount; ++i) {
        changed.Set(i, static_cast<float>(i) * 0.25f - 2.0f);
    }
    fileimage::CFileImageMaker values;
    changed.Write(values);
    return fuzzharness::WriteSeed(folder, "defaults", defaults.bytes) &&
           fuzzharness::WriteSeed(folder, "values", values.bytes);
}
