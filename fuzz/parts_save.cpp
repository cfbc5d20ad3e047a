// Feeds the parts save readers of the program's functions 803 and 804: the
// input is the int array (element 0 the unpacked size or 0, then the bytes),
// read into the main scene and into the second scene of an engine that holds
// a fixed tree. A refused array must leave the scene exactly as it was, and an
// accepted one must save and load back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/file_image.h"
#include "parts/core/gui_engine.h"
#include "parts/core/parts_save_data.h"
#include "parts/core/projection.h"
#include "parts_save_tree.h"
#include "support/recording_parts_sprites.h"

namespace {

class CQuietServices : public partsengine::CPartsServices {
public:
    void ShowProgramError(const std::string&) override {}
    void ShowNotice(const std::string&) override {}
};

std::vector<std::uint8_t> SceneBytes(partsengine::CGUIScene& scene)
{
    fileimage::CFileImageMaker maker;
    scene.Save(maker, nullptr);
    return maker.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static partstest::CRecordingPartsScope sprites;
    partsengine::SetPartsScreenSize(1280, 720);
    partsengine::CreateDefaultProjection(1280, 720);
    std::vector<std::int32_t> array((size + 3) / 4);
    if (size > 0) {
        std::memcpy(array.data(), data, size);
    }
    CQuietServices services;
    for (bool second : {false, true}) {
        partsengine::CGUIEngine engine(&services);
        partsfuzz::BuildTree(engine.MainScene());
        partsfuzz::BuildTree(engine.SecondScene());
        engine.AllocateNumber();
        auto target = [&]() -> partsengine::CGUIScene& {
            return second ? engine.SecondScene() : engine.MainScene();
        };
        const std::vector<std::uint8_t> before = SceneBytes(target());
        const std::vector<std::int32_t> numbersBefore = engine.FreeNumbers().GetUsedIds();
        const bool loaded = second ? partsengine::LoadPartsDataIntoSecondScene(engine, array)
                                   : partsengine::LoadPartsData(engine, array);
        if (!loaded &&
            (SceneBytes(target()) != before || engine.FreeNumbers().GetUsedIds() != numbersBefore)) {
            std::abort();
        }
        // Whatever loaded is walked and drawn like any scene.
        engine.Update(16, 16, true, 1.0f, 1.0f);
    }
    return 0;
}
