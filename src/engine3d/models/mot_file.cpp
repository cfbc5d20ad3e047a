#include "engine3d/models/mot_file.h"

#include <climits>
#include <utility>

#include "base/file_image.h"

namespace lumboengine {

namespace {

// The smallest track: an empty name, bone ID and parent ID.
constexpr uint64_t kMinTrackSize = 1 + 4 + 4;
constexpr int32_t kKeyUnusedBytes = 16;

}  // namespace

bool CMotFile::Read(const uint8_t* data, size_t size)
{
    frameCount = 0;
    tracks.clear();
    fileimage::CFileImageAnalyser in(data, data == nullptr ? 0 : size);
    std::string tag;
    uint32_t version = 0;
    uint32_t frames = 0;
    uint32_t trackCount = 0;
    if (!in.ReadString(tag) || tag != "MOT" || !in.ReadUInt(version) || version != 0 ||
        !in.ReadUInt(frames) || !in.ReadUInt(trackCount)) {
        return false;
    }
    // Both counts are checked in 64 bits against the bytes left before any list
    // is sized: every track needs its fixed fields and all of its keys.
    const uint64_t trackSize = kMinTrackSize + uint64_t{frames} * kMotFileKeySize;
    if (frames > INT32_MAX || uint64_t{trackCount} > in.GetRemaining() / trackSize) {
        return false;
    }
    std::vector<SMotionTrack> read(trackCount);
    for (SMotionTrack& track : read) {
        if (!in.ReadString(track.name) || !in.ReadInt(track.boneId) || !in.ReadInt(track.parentId) ||
            uint64_t{frames} * kMotFileKeySize > in.GetRemaining()) {
            return false;
        }
        track.keys.resize(frames);
        for (SMotionKey& key : track.keys) {
            float values[7];
            for (float& value : values) {
                in.ReadFloat(value);
            }
            in.Skip(kKeyUnusedBytes);
            for (int32_t i = 0; i < 3; ++i) {
                key.position[i] = values[i] * track.scale;
            }
            key.rotation[3] = values[3];
            key.rotation[0] = values[4];
            key.rotation[1] = values[5];
            key.rotation[2] = values[6];
        }
    }
    frameCount = static_cast<int32_t>(frames);
    tracks = std::move(read);
    return true;
}

}  // namespace lumboengine
