// A skinned model's frame through the engine's motion data against a plain
// loop of the same formulas over flat arrays: 100 instances of a 120-bone
// model, each frame the pose of its first motion, the blend of two motions into
// bone matrices (parents first) and the palette, inverse bind matrix times bone
// matrix. bench/skinned_motion/run builds and runs it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "../figure.h"
#include "../timing.h"
#include "base/math3d.h"
#include "engine3d/models/motion_data.h"
#include "modelpack/model_writer.h"

namespace {

using lumboengine::CMotionData;
using math3d::SMatrix44;

constexpr int kBones = 120;
constexpr int kFrames = 60;
constexpr int kInstances = 100;
constexpr int kFramesPerRun = 30;
constexpr int kRuns = 7;

// A bone tree (bone i hangs under bone (i - 1) / 2) whose keys turn a little
// from frame to frame, some fast enough to take the spherical blend.
modelpack::SMotion MakeMotion(uint32_t seed)
{
    // The seed fixes the whole sequence, and the draws come in a fixed order: three for a bone's
    // axis, then four a key. Adding a draw changes all that follow.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    modelpack::SMotion motion;
    for (int b = 0; b < kBones; ++b) {
        modelpack::SMotionTrack track;
        track.name = "bone" + std::to_string(b);
        track.boneId = b;
        track.parentId = b == 0 ? -1 : (b - 1) / 2;
        const float axis[3] = {unit(random), unit(random), unit(random)};
        const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]) + 1e-3f;
        // The half angle a bone turns by in a frame. cos(0.6) is about 0.83, below the 0.95 at
        // which Sample changes method, so every third bone takes the spherical branch between
        // neighbouring keys; cos(0.05) is about 0.999 and stays linear.
        const float speed = b % 3 == 0 ? 0.6f : 0.05f;
        for (int f = 0; f < kFrames; ++f) {
            modelpack::SMotionKey key;
            const float half = speed * static_cast<float>(f) + unit(random) * 0.01f;
            const float s = std::sin(half) / length;
            key.rotation = {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(half)};
            key.position = {unit(random) * 10, 10 + unit(random), unit(random) * 10};
            track.keys.push_back(key);
        }
        motion.tracks.push_back(track);
    }
    return motion;
}

common::CInterfacePtr<CMotionData> Load(const modelpack::SMotion& motion)
{
    // The motion passes through the file format and the engine's own loader. A failed load returns
    // an empty pointer, which main tests before use.
    const std::vector<uint8_t> bytes = modelpack::WriteMot(motion);
    common::CInterfacePtr<CMotionData> data(new CMotionData("bench/motion", nullptr));
    if (!data->Load(bytes.data(), bytes.size(), nullptr)) {
        return {};
    }
    return data;
}

struct SInstanceFrame {
    float fa;
    float fb;
    float weight;
};

// Both sides take their frames from here, so they do the same work. Frame 7 of instance 13 gives
// 3.5 + 4.81 = 8.31, 5.25 + 7.93 = 13.18 and weight 0.3. The remainder can pass the last key, 59:
// instance 97 at frame 0 has fb = 59.17.
SInstanceFrame FrameOf(int frame, int instance)
{
    const auto f = static_cast<float>(frame);
    const auto k = static_cast<float>(instance);
    return {std::fmod(f * 0.5f + k * 0.37f, static_cast<float>(kFrames)),
            std::fmod(f * 0.75f + k * 0.61f, static_cast<float>(kFrames)),
            static_cast<float>(instance % 10) / 10.0f};
}

// The engine's side: the motion data's pose and blend, then the palette.
struct SOurs {
    // References only: the motions and the inverse bind matrices belong to main and must outlive
    // this object. main initialises these three by position, so their order matters.
    const CMotionData& a;
    const CMotionData& b;
    const std::vector<SMatrix44>& inverseBind;
    std::vector<std::vector<SMatrix44>> matrices = std::vector<std::vector<SMatrix44>>(kInstances);
    std::vector<std::vector<SMatrix44>> palettes =
        std::vector<std::vector<SMatrix44>>(kInstances, std::vector<SMatrix44>(kBones));
    float poseSum = 0.0f;

    void Frame(int frame)
    {
        for (int k = 0; k < kInstances; ++k) {
            const SInstanceFrame at = FrameOf(frame, k);
            const lumboengine::SMotionPose pose = a.GetPose(at.fa);
            poseSum += pose[kBones - 1].position[0];
            // Frame at.fb belongs to b, although it comes before b in the arguments.
            CMotionData::ComputeBlendedBoneMatrices(a, at.fa, at.fb, b, at.weight, matrices[k]);
            for (int i = 0; i < kBones; ++i) {
                palettes[k][i] = SMatrix44::Multiply(inverseBind[i], matrices[k][i]);
            }
        }
    }
};

// The reference: the same formulas written out over flat arrays of seven
// floats a key (rotation x, y, z, w, position x, y, z).
struct SReference {
    // Key f of bone i starts at (i * kFrames + f) * 7: bone 2, frame 5 is at 125 * 7 = 875.
    std::vector<float> keysA;
    std::vector<float> keysB;
    std::vector<int> parents;
    std::vector<float> inverseBind;
    std::vector<float> pose = std::vector<float>(kBones * 7);
    std::vector<float> world = std::vector<float>(kBones * 16);
    std::vector<float> palettes = std::vector<float>(kInstances * kBones * 16);
    float poseSum = 0.0f;

    static void Sample(const float* k0, const float* k1, float t, float* out)
    {
        // A copy, because the sign may be turned. q and -q are the same rotation, and a negative
        // dot product means the other sign is nearer, so the blend takes the shorter way round.
        float q1[4] = {k1[0], k1[1], k1[2], k1[3]};
        float d = k0[0] * q1[0] + k0[1] * q1[1] + k0[2] * q1[2] + k0[3] * q1[3];
        if (d < 0.0f) {
            for (float& c : q1) {
                c = -c;
            }
            d = -d;
        }
        // Near keys are mixed linearly and not brought back to unit length. Sending them here also
        // keeps acos within its range and sin(theta) well above 0 in the other branch, where theta
        // is more than 0.31.
        if (d >= 0.95f) {
            for (int c = 0; c < 4; ++c) {
                out[c] = k0[c] + t * (q1[c] - k0[c]);
            }
        } else {
            const float theta = std::acos(d);
            const float wa = std::sin((1.0f - t) * theta);
            const float wb = std::sin(t * theta);
            const float inverse = 1.0f / std::sin(theta);
            for (int c = 0; c < 4; ++c) {
                out[c] = (k0[c] * wa + q1[c] * wb) * inverse;
            }
        }
        for (int c = 4; c < 7; ++c) {
            out[c] = k0[c] + (k1[c] - k0[c]) * t;
        }
    }

    // Finds the two keys around a frame: 8.31 gives 8, 9 and 0.31. From the last key on both are
    // 59 and t is 0, so 59.17 holds the final key instead of reading past the track.
    static void Span(float frame, int& first, int& second, float& t)
    {
        const float last = static_cast<float>(kFrames - 1);
        first = static_cast<int>(std::clamp(frame, 0.0f, last));
        second = std::min(first + 1, kFrames - 1);
        t = first == second ? 0.0f : frame - static_cast<float>(first);
    }

    // Row by column on row-major matrices. out must not overlap a or b, since it is written while
    // they are still read.
    static void Multiply(const float* a, const float* b, float* out)
    {
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                out[4 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] +
                                 a[4 * i + 3] * b[12 + j];
            }
        }
    }

    void Frame(int frame)
    {
        for (int k = 0; k < kInstances; ++k) {
            const SInstanceFrame at = FrameOf(frame, k);
            int a0, a1, b0, b1;
            float ta, tb;
            Span(at.fa, a0, a1, ta);
            Span(at.fb, b0, b1, tb);
            // This pass stands against GetPose and feeds only poseSum; the loop after it samples
            // motion A again into pa.
            for (int i = 0; i < kBones; ++i) {
                const float* track = &keysA[static_cast<size_t>(i) * kFrames * 7];
                Sample(track + a0 * 7, track + a1 * 7, ta, &pose[static_cast<size_t>(i) * 7]);
            }
            poseSum += pose[(kBones - 1) * 7 + 4];
            for (int i = 0; i < kBones; ++i) {
                const float* trackA = &keysA[static_cast<size_t>(i) * kFrames * 7];
                const float* trackB = &keysB[static_cast<size_t>(i) * kFrames * 7];
                float pa[7], pb[7], p[7];
                Sample(trackA + a0 * 7, trackA + a1 * 7, ta, pa);
                Sample(trackB + b0 * 7, trackB + b1 * 7, tb, pb);
                // Sample serves for the blend too, with the weight as t: 0 leaves motion A, 0.3
                // goes three tenths of the way to B.
                Sample(pa, pb, at.weight, p);
                // The translation goes in the last row, so points are row vectors and the local
                // matrix stands left of the parent's in the product below.
                const float x = p[0], y = p[1], z = p[2], w = p[3];
                const float local[16] = {1.0f - 2.0f * (y * y + z * z),
                                         2.0f * (x * y + w * z),
                                         2.0f * (x * z - w * y),
                                         0.0f,
                                         2.0f * (x * y - w * z),
                                         1.0f - 2.0f * (x * x + z * z),
                                         2.0f * (y * z + w * x),
                                         0.0f,
                                         2.0f * (x * z + w * y),
                                         2.0f * (y * z - w * x),
                                         1.0f - 2.0f * (x * x + y * y),
                                         0.0f,
                                         p[4],
                                         p[5],
                                         p[6],
                                         1.0f};
                float* out = &world[static_cast<size_t>(i) * 16];
                // The parent's world matrix must already be from this instance, so parents have to
                // come before children; (i - 1) / 2 is below i for each bone after the root.
                if (parents[static_cast<size_t>(i)] < 0) {
                    std::copy(local, local + 16, out);
                } else {
                    Multiply(local, &world[static_cast<size_t>(parents[static_cast<size_t>(i)]) * 16], out);
                }
                Multiply(&inverseBind[static_cast<size_t>(i) * 16], out,
                         &palettes[(static_cast<size_t>(k) * kBones + static_cast<size_t>(i)) * 16]);
            }
        }
    }
};

// Reads the loaded motion, not the generated one, so both sides start from the same stored values.
// SReference::Frame steps by kFrames keys a track, so each track must hold exactly that many.
std::vector<float> FlatKeys(const CMotionData& motion)
{
    std::vector<float> keys;
    for (const auto& track : motion.tracks) {
        for (const auto& key : track.keys) {
            keys.insert(keys.end(), key.rotation, key.rotation + 4);
            keys.insert(keys.end(), key.position, key.position + 3);
        }
    }
    return keys;
}

}  // namespace

int main()
{
    const auto a = Load(MakeMotion(1));
    const auto b = Load(MakeMotion(2));
    if (!a || !b) {
        std::fprintf(stderr, "the motions did not load\n");
        return 1;
    }
    // The bind pose: motion A at frame 0.
    std::vector<SMatrix44> bind;
    // Weight 0, with the same motion and frame given twice, leaves frame 0 of A unblended.
    CMotionData::ComputeBlendedBoneMatrices(*a.Get(), 0.0f, 0.0f, *a.Get(), 0.0f, bind);
    std::vector<SMatrix44> inverseBind;
    for (const SMatrix44& m : bind) {
        inverseBind.push_back(m.Inverse());
    }

    SOurs ours{*a.Get(), *b.Get(), inverseBind};
    SReference reference;
    reference.keysA = FlatKeys(*a.Get());
    reference.keysB = FlatKeys(*b.Get());
    for (const auto& track : a->tracks) {
        reference.parents.push_back(track.parent);
    }
    for (const SMatrix44& m : inverseBind) {
        reference.inverseBind.insert(reference.inverseBind.end(), m.m, m.m + 16);
    }

    // Both sides must make the same palettes.
    ours.Frame(7);
    reference.Frame(7);
    double worst = 0.0;
    for (int k = 0; k < kInstances; ++k) {
        for (int i = 0; i < kBones; ++i) {
            for (int e = 0; e < 16; ++e) {
                const double d =
                    std::fabs(ours.palettes[k][i].m[e] -
                              reference.palettes[(static_cast<size_t>(k) * kBones + i) * 16 + e]);
                worst = std::max(worst, d);
            }
        }
    }
    // The limit is on the largest absolute difference of a single element. Past it the timings
    // would compare different results, so the program stops before measuring.
    if (!(worst <= 1e-4)) {
        std::fprintf(stderr, "the palettes differ by %g\n", worst);
        return 1;
    }

    // One run is 30 frames of 100 instances, 360000 bone palettes, and the reference gets the same
    // frames and run count.
    const double oursMs = bench::BestOf(kRuns, [&] {
        for (int f = 0; f < kFramesPerRun; ++f) {
            ours.Frame(f);
        }
    });
    const double referenceMs = bench::BestOf(kRuns, [&] {
        for (int f = 0; f < kFramesPerRun; ++f) {
            reference.Frame(f);
        }
    });
    // The sums cover the same poses on both sides, the compared frame included, so they should
    // nearly agree.
    std::printf("%d instances x %d bones, %d frames: ours %.3f ms, reference %.3f ms (pose sums %g, %g)\n",
                kInstances, kBones, kFramesPerRun, oursMs, referenceMs, static_cast<double>(ours.poseSum),
                static_cast<double>(reference.poseSum));
    // The times do not affect the exit code; a failed load or differing palettes return 1 earlier.
    bench::PrintTimeFigure("skinned_motion.frame_vs_reference", oursMs, referenceMs, "<=1.5");
    return 0;
}
