// The flat animation reader over arbitrary files; a flat that parses is then
// asked everything its players ask: names, sizes, labels, keys and the
// information text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/surface_factory.h"
#include "images/decode_cg.h"
#include "parts/animation/flat_data.h"

namespace {

struct DecoderService {
    DecoderService()
    {
        surfacefactory::CreateSurfaceFactory();
        decodecg::CreateDecodeCG();
    }
};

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
        const int32_t lastFrame = static_cast<int32_t>(std::clamp<int64_t>(last, INT32_MIN, INT32_MAX));
        for (int32_t frame : {layer->startFrame, lastFrame}) {
            layer->GetSoundKey(frame);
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
    for (const auto& [name, motion] : flat.stopMotions) {
        int32_t width = 0, height = 0;
        flat.GetPictureSize(name, width, height);
    }
    return 0;
}
