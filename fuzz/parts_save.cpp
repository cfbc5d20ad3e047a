// Feeds the parts save readers: the input is the program's int array (element 0
// the unpacked size or 0, then the bytes), unpacked, version-checked and read as
// an alpha clipper block, a part's model and a message list into scratch objects. A refused
// read must leave the live model as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/file_image.h"
#include "parts/core/alpha_clipper_manager.h"
#include "parts/core/gui_message_list.h"
#include "parts/core/gui_model.h"
#include "parts/core/parts_save_data.h"
#include "parts/core/parts_services.h"

namespace {

class CQuietServices : public partsengine::CPartsServices {
public:
    void ShowProgramError(const std::string&) override {}
    void ShowNotice(const std::string&) override {}
};

std::vector<std::uint8_t> Saved(const partsengine::CGUIModel& model)
{
    fileimage::CFileImageMaker maker;
    model.Save(maker);
    return maker.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::int32_t> array((size + 3) / 4);
    if (size > 0) {
        std::memcpy(array.data(), data, size);
    }
    std::vector<std::uint8_t> stream;
    if (!partsengine::TakePartsStream(array, stream)) {
        return 0;
    }
    CQuietServices services;
    fileimage::CFileImageAnalyser in(stream);
    std::int32_t version = 0;
    if (!partsengine::ReadPartsVersion(in, version, services)) {
        return 0;
    }
    partsengine::CAlphaClipperManager clippers;
    if (!clippers.Load(in)) {
        return 0;
    }
    partsengine::CGUIModel live;
    live.children = {1, 2};
    const std::vector<std::uint8_t> before = Saved(live);
    partsengine::CGUIModel scratch;
    if (scratch.Load(version, in)) {
        live = scratch;
        // What loaded must save and load back to itself.
        const std::vector<std::uint8_t> again = Saved(live);
        fileimage::CFileImageAnalyser back(again);
        partsengine::CGUIModel copy;
        if (!copy.Load(partsengine::kPartsSaveVersion, back) || Saved(copy) != again) {
            std::abort();
        }
    } else if (Saved(live) != before) {
        std::abort();
    }
    std::vector<partsengine::CGUIMessage> messages;
    partsengine::CGUIMessageList::Load(version, in, messages);
    return 0;
}
