// Feeds the parts save readers of the program's functions 803, 804 and 806:
// the input is the int array (element 0 the unpacked size or 0, then the
// bytes), read into the main scene, into the second scene and into one part
// of an engine that holds a fixed tree of real controls and sprites. A refused
// array must leave the scene or the part exactly as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/file_image.h"
#include "parts/core/gui_component.h"
#include "parts/core/gui_engine.h"
#include "parts/core/parts_save_data.h"
#include "parts/core/projection.h"
#include "parts_save_tree.h"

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

std::vector<std::uint8_t> PartBytes(partsengine::CGUIScene& scene, std::int32_t number)
{
    fileimage::CFileImageMaker maker;
    if (auto part = scene.FindComponent(number)) {
        part->Save(maker);
    }
    return maker.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static partsfuzz::CRealSprites sprites;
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
    // One part: into a part of the tree and into a number without one.
    partsengine::CGUIEngine engine(&services);
    partsfuzz::BuildTree(engine.MainScene());
    for (const std::int32_t number : {2, 300}) {
        const std::vector<std::uint8_t> before = PartBytes(engine.MainScene(), number);
        const bool existed = engine.MainScene().HasComponent(number);
        if (!partsengine::LoadOneParts(engine, number, array) &&
            (PartBytes(engine.MainScene(), number) != before ||
             engine.MainScene().HasComponent(number) != existed)) {
            std::abort();
        }
    }
    engine.Update(16, 16, true, 1.0f, 1.0f);
    return 0;
}
