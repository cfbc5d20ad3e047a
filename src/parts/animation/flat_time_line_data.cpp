/*
 * Parses the time lines of a flat into layers, and the layers into keys found by frame.
 * CFlatTimeLineData::Parse reads the layers one after another; each reads its header and then the
 * draw, sound or script keys its type calls for. The file version decides which fields a draw key
 * has and whether frames carry a key count. Nothing marks where a layer ends, so one wrongly read
 * field shifts what follows, and a failure ends the whole parse. An object is complete only after
 * Parse has returned true.
 */
#include "parts/animation/flat_time_line_data.h"

#include <algorithm>

#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "parts/animation/flat_format.h"
#include "parts/animation/flat_read.h"

namespace partsengine {

namespace {

constexpr auto& kRootSoundLayerName = "ルートサウンドレイヤ"_sj;

// Name length, object name length, type, start frame and frame count.
constexpr int32_t kMinLayerBytes = 20;
constexpr int32_t kSoundKeyBytes = 4;
// A frame number and at least the closing tag.
constexpr int32_t kMinScriptKeyBytes = 8;

// Before the float positions an integer of the same value was stored.
bool ReadPosition(fileimage::CFileImageAnalyser& reader, int32_t version, float& value)
{
    if (version >= kFlatVersionFloatPositions) {
        return reader.ReadFloat(value);
    }
    int32_t raw = 0;
    if (!reader.ReadInt(raw)) {
        return false;
    }
    value = static_cast<float>(raw);
    return true;
}

}  // namespace

bool CFlatKeyDataDraw::Parse(fileimage::CFileImageAnalyser& reader, int32_t version)
{
    using namespace flatread;
    // A key that cannot fit is refused before a field is touched. FlatDrawKeySize must count the
    // same fields for a version as are read below, since ReadFrameKeys also sizes its checks with
    // it.
    if (reader.GetRemaining() < static_cast<size_t>(FlatDrawKeySize(version))) {
        return false;
    }
    bool ok = ReadPosition(reader, version, posX) && ReadPosition(reader, version, posY) &&
              reader.ReadFloat(scaleX) && reader.ReadFloat(scaleY) && reader.ReadFloat(angleX) &&
              reader.ReadFloat(angleY) && reader.ReadFloat(angleZ);
    // Once a read has failed, ok keeps the later ones from running, so the reader does not move on
    // through the rest of the key.
    for (int32_t& c : addColor) {
        ok = ok && reader.ReadInt(c);
    }
    for (int32_t& c : mulColor) {
        ok = ok && reader.ReadInt(c);
    }
    ok = ok && reader.ReadInt(alpha) && reader.ReadInt(areaX) && reader.ReadInt(areaY) &&
         reader.ReadInt(areaWidth) && reader.ReadInt(areaHeight) && ReadByteValue(reader, blendType);
    // In a file older than this field nothing is read and textureFilter keeps the value it had;
    // originType below works the same way.
    if (ok && version >= kFlatVersionTextureFilter) {
        ok = ReadByteValue(reader, textureFilter);
    }
    ok = ok && reader.ReadInt(originX) && reader.ReadInt(originY);
    if (ok && version >= kFlatVersionOriginType) {
        ok = ReadByteValue(reader, originType);
    }
    return ok && ReadFlag(reader, reverseTB) && ReadFlag(reader, reverseLR);
}

bool CFlatKeyDataScript::Parse(fileimage::CFileImageAnalyser& reader)
{
    // A key is a run of tags closed by 0, so it can hold several actions: 1, 40, 2, 0 gives a jump
    // to frame 40 and a stop. A repeated jump or label overwrites the earlier one. The loop ends
    // even without a closing 0, because each pass uses up input until a read fails.
    for (;;) {
        int32_t tag = 0;
        if (!reader.ReadInt(tag)) {
            return false;
        }
        switch (tag) {
            case 0:
                return true;
            case 1:
                if (!reader.ReadInt(jumpFrame)) {
                    return false;
                }
                break;
            case 2:
                stop = true;
                break;
            case 3:
                if (!flatread::ReadTextString(reader, label)) {
                    return false;
                }
                break;
            // An unknown tag is passed over as a bare number. Had it a value behind it, that value
            // would be read as the next tag.
            default:
                break;
        }
    }
}

void CFlatLayerData::Clear()
{
    layerType = 0;
    layerName.clear();
    objectName.clear();
    startFrame = 0;
    frameCount = 0;
    frames.clear();
    soundKeys.clear();
    scriptKeys.clear();
}

bool CFlatLayerData::Parse(fileimage::CFileImageAnalyser& reader, int32_t version)
{
    Clear();
    if (!flatread::ReadTextString(reader, layerName) || !flatread::ReadTextString(reader, objectName) ||
        !reader.ReadInt(layerType) || !reader.ReadInt(startFrame) || !reader.ReadInt(frameCount)) {
        return false;
    }
    switch (layerType) {
        case kFlatLayerDraw:
            return ReadFrameKeys(reader, version);
        case kFlatLayerSound:
            return ReadSoundKeys(reader);
        case kFlatLayerScript:
            return ReadScriptKeys(reader);
        // A layer of another type is kept with its header and no keys, and reading goes on right
        // behind the header. Its frames still count towards the end frame of the time line.
        default:
            return true;
    }
}

bool CFlatLayerData::ReadFrameKeys(fileimage::CFileImageAnalyser& reader, int32_t version)
{
    // Must come before the casts below, where a negative count would turn into a huge unsigned
    // number.
    if (frameCount < 0) {
        return false;
    }
    const bool counted = version >= kFlatVersionKeyCounts;
    const int32_t keyBytes = FlatDrawKeySize(version);
    // Every frame holds a key, or at least its key count: a frame count beyond
    // that could never be read and must not size the list.
    const uint64_t minFrameBytes = counted ? 4 : static_cast<uint64_t>(keyBytes);
    // With key counts, 1000 frames need at least 4000 bytes to be left; without them, 1000 whole
    // keys.
    if (static_cast<uint64_t>(frameCount) * minFrameBytes > reader.GetRemaining()) {
        return false;
    }
    frames.resize(static_cast<size_t>(frameCount));
    for (auto& keys : frames) {
        // Files without key counts hold exactly one key per frame, so the 1 stands. With counts, a
        // frame may have 0 keys and its list stays empty.
        int32_t count = 1;
        if (counted && !flatread::ReadCount(reader, keyBytes, count)) {
            return false;
        }
        keys.reserve(static_cast<size_t>(count));
        for (int32_t k = 0; k < count; ++k) {
            auto key = std::make_unique<CFlatKeyDataDraw>();
            if (!key->Parse(reader, version)) {
                return false;
            }
            keys.push_back(std::move(key));
        }
    }
    return true;
}

bool CFlatLayerData::ReadSoundKeys(fileimage::CFileImageAnalyser& reader)
{
    int32_t count = 0;
    if (!flatread::ReadCount(reader, kSoundKeyBytes, count)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t frame = 0;
        // A second key on the same frame fails the parse; it does not replace the first.
        if (!reader.ReadInt(frame) || soundKeys.count(frame) != 0) {
            return false;
        }
        // The file gives no more than the frame number for a sound key, so the key itself is made
        // with its defaults.
        soundKeys.emplace(frame, std::make_shared<CFlatKeyDataSound>());
    }
    return true;
}

bool CFlatLayerData::ReadScriptKeys(fileimage::CFileImageAnalyser& reader)
{
    int32_t count = 0;
    if (!flatread::ReadCount(reader, kMinScriptKeyBytes, count)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t frame = 0;
        if (!reader.ReadInt(frame) || scriptKeys.count(frame) != 0) {
            return false;
        }
        auto key = std::make_shared<CFlatKeyDataScript>();
        if (!key->Parse(reader)) {
            return false;
        }
        // Stored only once its tags have been read in full, so a broken key never gets into the
        // map.
        scriptKeys.emplace(frame, std::move(key));
    }
    return true;
}

int32_t CFlatLayerData::FindLabel(const std::string& label) const
{
    if (layerType != kFlatLayerScript) {
        return -1;
    }
    // The earliest frame wins when a label is repeated, whatever the map's order.
    int32_t found = -1;
    for (const auto& [frame, key] : scriptKeys) {
        // Keys without a label hold an empty one, so a search for the empty string finds nothing
        // instead of the first unlabelled key.
        if (!key->label.empty() && key->label == label && (found == -1 || frame < found)) {
            found = frame;
        }
    }
    return found;
}

std::shared_ptr<CFlatKeyDataSound> CFlatLayerData::GetSoundKey(int32_t frame) const
{
    if (layerType != kFlatLayerSound) {
        return nullptr;
    }
    // Only the exact frame matches: a key on frame 10 is not found from frame 11.
    auto it = soundKeys.find(frame);
    return it != soundKeys.end() ? it->second : nullptr;
}

std::shared_ptr<CFlatKeyDataScript> CFlatLayerData::GetScriptKey(int32_t frame) const
{
    if (layerType != kFlatLayerScript) {
        return nullptr;
    }
    auto it = scriptKeys.find(frame);
    return it != scriptKeys.end() ? it->second : nullptr;
}

bool CFlatTimeLineData::Parse(fileimage::CFileImageAnalyser& reader, int32_t version)
{
    layers.clear();
    // -1 means that there is no frame at all, and the first layer that has frames raises it.
    endFrame = -1;
    int32_t count = 0;
    if (!flatread::ReadCount(reader, kMinLayerBytes, count)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        auto layer = std::make_shared<CFlatLayerData>();
        if (!layer->Parse(reader, version)) {
            return false;
        }
        // The last frame is inclusive: a layer of 5 frames from frame 10 ends at 14, and a later
        // one ending at 9 leaves the end at 14. The sum is made in 64 bits because start and count
        // can together exceed an int32; endFrame is then clamped.
        const int64_t last = static_cast<int64_t>(layer->startFrame) + layer->frameCount - 1;
        endFrame = static_cast<int32_t>(
            std::clamp<int64_t>(std::max<int64_t>(endFrame, last), INT32_MIN, INT32_MAX));
        layers.push_back(std::move(layer));
    }
    return true;
}

// Adds a sound layer of one frame with a key on frame 0. It has to come after Parse, which clears
// the layers.
void CFlatTimeLineData::AddRootSoundLayer()
{
    auto layer = std::make_shared<CFlatLayerData>();
    layer->layerType = kFlatLayerSound;
    layer->layerName = kRootSoundLayerName;
    layer->frameCount = 1;
    layer->soundKeys.emplace(0, std::make_shared<CFlatKeyDataSound>());
    layers.push_back(std::move(layer));
    // A time line that had no frames now ends at 0; a longer one keeps its end.
    endFrame = std::max(endFrame, 0);
}

}  // namespace partsengine
