// The flat animation reader over arbitrary files; a flat that parses is then
// asked everything its players ask (names, sizes, labels, keys, the
// information text) and played a few frames in a flat sprite, with seeks,
// hit tests, layer switches and a save and load.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/file_image.h"
#include "data/qpa_factory.h"
#include "graphics/surface_factory.h"
#include "images/decode_cg.h"
#include "parts/animation/flat_data.h"
#include "parts/animation/flat_manager.h"
#include "parts/animation/flat_sprite.h"
#include "parts/core/draw_state.h"
#include "parts/core/draw_transform.h"
#include "parts/core/projection.h"
#include "qpapack/memory_archive.h"

namespace {

// Process-wide setup that the flats rely on for surfaces, picture decoding and the projection. The
// entry point holds it as a function-local static, so the constructor runs once, on the first
// input, and later inputs reuse what it set up.
struct DecoderService {
    DecoderService()
    {
        surfacefactory::CreateSurfaceFactory();
        decodecg::CreateDecodeCG();
        partsengine::SetPartsScreenSize(640, 480);
        partsengine::CreateDefaultProjection(640, 480);
    }
};

// Archive 3 holds the one flat under test.
class CArchiveFactory : public common::SuicideRefCounter<IQPAFactory> {
public:
    // The factory owns the archive through its interface pointer, so the plain pointer Get hands
    // out needs the factory to stay alive.
    CArchiveFactory() : archive(new qpapack::CMemoryArchive) {}
    bool Exists(const char*) override { return false; }
    bool Load(std::int32_t, const char*) override { return true; }
    IQPAFile* Get(std::int32_t number) override { return number == 3 ? archive.Get() : nullptr; }

    common::CInterfacePtr<qpapack::CMemoryArchive> archive;
};

// Time moves first, so that the placement and the queued sprites belong to the new time. A hidden
// frame takes the same steps as a visible one; only the state given to Place differs.
void Frame(partsengine::CFlatSprite& sprite, int32_t elapsed, bool visible)
{
    sprite.Tick(elapsed);
    partsengine::SPartsDrawState state;
    state.visible = visible;
    sprite.Place(state);
    sprite.ClearDirty();
    sprite.QueueSprites();
}

// A few frames of play: each frame steps at most a few dozen timeline frames
// whatever the flat's rate, so one input stays well inside the time limit.
void Play(const std::uint8_t* data, std::size_t size, int32_t fps)
{
    common::CInterfacePtr<CArchiveFactory> factory(new CArchiveFactory);
    // The entry name has to match the one given to SetFlatName below, or the sprite will not find
    // the flat.
    factory->archive->Add("f", std::vector<uint8_t>(data, data + size));
    partsengine::CFlatManager manager;
    manager.Init(factory.Get(), false, "code.qcf");
    common::CInterfacePtr<partsengine::CFlatSprite> sprite(new partsengine::CFlatSprite(
        nullptr, manager, [](const std::string&, const common::CInterfacePtr<IMemory>&) { return nullptr; }));
    if (!sprite->SetFlatName("f")) {
        return;
    }
    // This is the time of 32 timeline frames in milliseconds, held between 1 and 100. At 30 fps,
    // 32000 / 30 is 1066 and is cut to 100; at 1000 fps it is 32. The lower bound keeps time
    // moving when the division gives 0, and the test on fps avoids dividing by zero.
    const int32_t elapsed = fps > 0 ? std::max(1, std::min(100, 32 * 1000 / fps)) : 100;
    const int32_t end = sprite->GetEndFrame();
    for (int32_t i = 0; i < 6; ++i) {
        // The third of the six frames is hidden, so the sprite goes from shown to hidden and back.
        Frame(*sprite.Get(), elapsed, i != 2);
    }
    sprite->HitTest(320, 240, partsengine::SPartsDrawState(), true);
    sprite->HitTest(0, 0, partsengine::SPartsDrawState(), false);
    // The target is not limited here: on a short flat it can lie past the last frame, and the
    // later step back by 3 can ask for a negative one.
    sprite->SeekFrame(sprite->GetCurrentFrame() + 5);
    Frame(*sprite.Get(), elapsed, true);
    sprite->SeekFrame(sprite->GetCurrentFrame() - 3);
    Frame(*sprite.Get(), elapsed, true);
    // The end frame comes from the input and can be very large, so the seek to it is made only for
    // 0 to 4095.
    if (end >= 0 && end < 4096) {
        sprite->SeekToEnd();
        Frame(*sprite.Get(), elapsed, true);
    }
    // A flat can parse without a main timeline, so both pointers are tested before the layers are
    // used.
    if (const auto* main = sprite->Player().GetMainTimeLine(); main != nullptr && main->GetTimeLine()) {
        for (const auto& layer : main->GetTimeLine()->layers) {
            sprite->SetLayerFlagByName(layer->layerName, false);
            sprite->AddCGNamePair(layer->objectName, "");
        }
    }
    sprite->Restart();
    Frame(*sprite.Get(), elapsed, true);
    sprite->HitTest(320, 240, partsengine::SPartsDrawState(), true);
    partsengine::EngineSpriteList sprites;
    sprite->CollectSprites(sprites);
    fileimage::CFileImageMaker maker;
    sprite->Save(maker);
    // This sprite is given no flat name: what it plays has to come from the saved bytes. It shares
    // the manager with the first sprite.
    common::CInterfacePtr<partsengine::CFlatSprite> loaded(new partsengine::CFlatSprite(
        nullptr, manager, [](const std::string&, const common::CInterfacePtr<IMemory>&) { return nullptr; }));
    fileimage::CFileImageAnalyser analyser(maker.bytes);
    if (end >= 0 && end < 4096) {
        loaded->Load(45, analyser, false);
    }
    manager.Term();
}

// Every lookup is made for every layer whatever its type, so a name is also asked for as the wrong
// kind of item. Nested timelines are not followed from here; the caller walks each one from the
// flat's own list, so timelines that name each other cause no recursion.
void Walk(const partsengine::CFlatTimeLineData& timeLine, partsengine::CFlatData& data)
{
    for (const auto& layer : timeLine.layers) {
        int32_t width = 0, height = 0;
        data.GetPictureSize(layer->objectName, width, height);
        data.HasTimeLine(layer->objectName);
        data.GetEmitter(layer->objectName);
        data.GetSound(layer->objectName);
        // The last frame in 64 bits: a damaged file may place a layer at the end of the int range.
        const int64_t last = int64_t{layer->startFrame} + layer->frameCount - 1;
        // A start of 2147483647 with 10 frames gives 2147483656, which is brought back to
        // INT32_MAX. A layer with no frames gives the frame before its start.
        const int32_t lastFrame = static_cast<int32_t>(std::clamp<int64_t>(last, INT32_MIN, INT32_MAX));
        for (int32_t frame : {layer->startFrame, lastFrame}) {
            layer->GetSoundKey(frame);
            // A frame may have no script key, and the label of one that exists need not be found
            // in the flat.
            if (auto key = layer->GetScriptKey(frame)) {
                data.FindLabelFrame(key->label);
            }
        }
        for (const auto& keys : layer->frames) {
            for (const auto& key : keys) {
                data.GetPicture(key->name);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const DecoderService service;
    // The shift binds before the comparison, so the limit is 16 MiB. It also keeps the casts of
    // the size to int32_t exact.
    if (size > 1 << 24) {
        return 0;
    }
    partsengine::CFlatData flat;
    if (!flat.Parse(data, static_cast<int32_t>(size))) {
        return 0;
    }
    flat.GetInfoText();
    if (flat.mainTimeLine) {
        Walk(*flat.mainTimeLine, flat);
    }
    std::vector<std::string> names;
    flat.GetPictureNames(names);
    for (const std::string& name : names) {
        int32_t width = 0, height = 0;
        flat.GetPictureSize(name, width, height);
        common::CRect rect;
        flat.GetAtlasRect(name, rect);
        flat.IsMipmapped(flat.GetPicture(name).Get());
    }
    for (const auto& [name, timeLine] : flat.timeLines) {
        Walk(*timeLine, flat);
    }
    // Stop motions are asked for their size by their own name, through the same call as pictures.
    for (const auto& [name, motion] : flat.stopMotions) {
        int32_t width = 0, height = 0;
        flat.GetPictureSize(name, width, height);
    }
    // The player gets the raw bytes and loads the flat again through its manager; from the flat
    // parsed here it takes only the rate.
    Play(data, size, flat.fps);
    return 0;
}
