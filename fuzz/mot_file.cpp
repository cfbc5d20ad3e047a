// The ".mot" motion reader over arbitrary files; a motion that reads holds one
// key per frame in every track. It is then loaded as motion data, sampled
// before, at, between and far past its keys and at NaN, and blended with itself.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/interface_ptr.h"
#include "engine3d/models/mot_file.h"
#include "engine3d/models/motion_data.h"
#include "modelpack/model_writer.h"
#include "seed_writer.h"

// Whatever CMotFile accepts must also load as CMotionData: the target hands the same raw bytes to
// both, and Sample then checks poses and blended matrices against the track count. Broken
// expectations go through Check, which stops the process, while a file the reader refuses just
// ends the run. Each seed is read back before it is written, so the odd ones are accepted by the
// reader too.
extern "C" bool VeyraFuzzWriteSeeds(const char* folder)
{
    modelpack::SMotion motion;
    for (int32_t t = 0; t < 3; ++t) {
        modelpack::SMotionTrack track;
        track.name = "bone" + std::to_string(t);
        track.boneId = t;
        // Makes a chain: track 0 gets -1, no parent, and each later track hangs from the one
        // before.
        track.parentId = t - 1;
        for (int32_t frame = 0; frame < 4; ++frame) {
            modelpack::SMotionKey key;
            key.position = {static_cast<float>(frame), static_cast<float>(t), 0.0f};
            // Both rotations have length 1: odd frames use 0.6 and 0.8, whose squares add up to
            // 0.36 + 0.64.
            key.rotation = {0.0f, 0.6f * static_cast<float>(frame % 2), 0.0f, frame % 2 ? 0.8f : 1.0f};
            track.keys.push_back(key);
        }
        motion.tracks.push_back(track);
    }
    // A parent cycle and a track that is its own parent.
    modelpack::SMotion cycle = motion;
    cycle.tracks[0].parentId = 2;
    cycle.tracks[1].parentId = 1;
    modelpack::SMotion noFrames;
    noFrames.tracks = {{"root", 0, -1, {}}};
    const std::pair<const char*, modelpack::SMotion> seeds[] = {{"three_tracks.mot", motion},
                                                                {"cycle.mot", cycle},
                                                                {"no_frames.mot", noFrames},
                                                                {"no_tracks.mot", modelpack::SMotion{}}};
    for (const auto& [name, seed] : seeds) {
        const std::vector<uint8_t> bytes = modelpack::WriteMot(seed);
        lumboengine::CMotFile check;
        if (!check.Read(bytes.data(), bytes.size()) || !fuzzharness::WriteSeed(folder, name, bytes)) {
            return false;
        }
    }
    return true;
}

namespace {

void Check(bool condition)
{
    if (!condition) {
        // Unlike assert, this still stops the process in a build with NDEBUG.
        __builtin_trap();
    }
}

void Sample(const std::uint8_t* data, std::size_t size)
{
    common::CInterfacePtr<lumboengine::CMotionData> motion(
        new lumboengine::CMotionData("fuzz/motion", nullptr));
    Check(motion->Load(data, size, nullptr));
    const auto tracks = motion->tracks.size();
    Check(motion->order.size() == tracks);
    for (const lumboengine::SMotionDataTrack& track : motion->tracks) {
        Check(track.parent >= -1 && track.parent < static_cast<int32_t>(tracks));
    }
    // With 4 frames this is 7.0, past the last key.
    const float last = static_cast<float>(motion->frameCount) + 3.0f;
    for (float frame : {-1.0f, 0.0f, 2.5f, last, 1e30f, std::nanf("")}) {
        Check(motion->GetPose(frame).size() == tracks);
        std::vector<math3d::SMatrix44> matrices;
        // The second time runs the other way: with last at 7.0, frame -1 is blended with 8 and 2.5
        // with 4.5, while NaN gives NaN on both sides.
        lumboengine::CMotionData::ComputeBlendedBoneMatrices(*motion.Get(), frame, last - frame,
                                                             *motion.Get(), 0.5f, matrices);
        Check(matrices.size() == tracks);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    lumboengine::CMotFile mot;
    if (mot.Read(data, size)) {
        for (const lumboengine::SMotionTrack& track : mot.tracks) {
            Check(track.keys.size() == static_cast<size_t>(mot.frameCount));
        }
        Sample(data, size);
    }
    return 0;
}
