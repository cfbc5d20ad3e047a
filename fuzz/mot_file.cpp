// The ".mot" motion reader over arbitrary files; a motion that reads holds one
// key per frame in every track.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine3d/models/mot_file.h"
#include "modelpack/model_writer.h"
#include "seed_writer.h"

extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    modelpack::SMotion motion;
    for (int32_t t = 0; t < 3; ++t) {
        modelpack::SMotionTrack track;
        track.name = "bone" + std::to_string(t);
        track.boneId = t;
        track.parentId = t - 1;
        for (int32_t frame = 0; frame < 4; ++frame) {
            modelpack::SMotionKey key;
            key.position = {static_cast<float>(frame), static_cast<float>(t), 0.0f};
            key.rotation = {0.0f, 0.6f * static_cast<float>(frame % 2), 0.0f, frame % 2 ? 0.8f : 1.0f};
            track.keys.push_back(key);
        }
        motion.tracks.push_back(track);
    }
    modelpack::SMotion noFrames;
    noFrames.tracks = {{"root", 0, -1, {}}};
    const std::pair<const char*, modelpack::SMotion> seeds[] = {
        {"three_tracks.mot", motion}, {"no_frames.mot", noFrames}, {"no_tracks.mot", modelpack::SMotion{}}};
    for (const auto& [name, seed] : seeds) {
        const std::vector<uint8_t> bytes = modelpack::WriteMot(seed);
        lumboengine::CMotFile check;
        if (!check.Read(bytes.data(), bytes.size()) || !fuzzharness::WriteSeed(folder, name, bytes)) {
            return false;
        }
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    lumboengine::CMotFile mot;
    if (mot.Read(data, size)) {
        for (const lumboengine::SMotionTrack& track : mot.tracks) {
            if (track.keys.size() != static_cast<size_t>(mot.frameCount)) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
