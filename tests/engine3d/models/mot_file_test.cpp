/*
 * Motion files are built as bytes in memory and read back through CMotFile. They come from the
 * model writer, whole, altered or cut short, except for the forged counts, which are written field
 * by field. A good file must give back its tracks and keys with positions scaled by 0.0254. A
 * refused one must leave no tracks behind, and two tests also bound the largest allocation, so a
 * refusal has to come before any list is sized.
 */
#include "engine3d/models/mot_file.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/file_image.h"
#include "engine3d/models/largest_allocation.h"
#include "modelpack/model_writer.h"

namespace {

using lumboengine::CMotFile;
using modelpack::SMotion;
using modelpack::SMotionTrack;

// 1 MiB, far above what these small files need. Even at one byte an element, a list sized from
// 97612894 would go past it.
constexpr size_t kMotAllocationLimit = 1 << 20;

bool ReadMot(CMotFile& mot, const std::vector<uint8_t>& bytes)
{
    return mot.Read(bytes.data(), bytes.size());
}

modelpack::SMotionKey Key(float x, float y, float z, std::array<float, 4> rotation)
{
    modelpack::SMotionKey key;
    key.position = {x, y, z};
    key.rotation = rotation;
    return key;
}

// The arm's parent 1 is the root's bone id, not its index 0; -1 marks a track without a parent.
// The arm's positions differ by axis and sign, so swapped components or keys would show.
SMotion TwoTracks()
{
    SMotion motion;
    motion.tracks = {
        {"root", 1, -1, {Key(100, 0, 0, {0, 0, 0, 1}), Key(0, 200, 0, {0.6f, 0, 0, 0.8f})}},
        {"arm", 2, 1, {Key(1, 2, 3, {0, 1, 0, 0}), Key(-4, 5, -6, {0, 0, 1, 0})}},
    };
    return motion;
}

TEST(MotFile, ReadsTracksWithScaledPositions)
{
    CMotFile mot;
    ASSERT_TRUE(ReadMot(mot, modelpack::WriteMot(TwoTracks())));
    EXPECT_EQ(mot.frameCount, 2);
    ASSERT_EQ(mot.tracks.size(), 2u);
    const auto& arm = mot.tracks[1];
    EXPECT_EQ(arm.name, "arm");
    EXPECT_EQ(arm.boneId, 2);
    EXPECT_EQ(arm.parentId, 1);
    EXPECT_EQ(mot.tracks[0].parentId, -1);
    ASSERT_EQ(arm.keys.size(), 2u);
    // Positions are scaled on reading: -4 becomes -0.1016, and the root's 100 becomes 2.54.
    // Rotations are not scaled, so they are compared exactly.
    EXPECT_FLOAT_EQ(arm.keys[1].position[0], -4 * 0.0254f);
    EXPECT_FLOAT_EQ(arm.keys[1].position[2], -6 * 0.0254f);
    EXPECT_FLOAT_EQ(mot.tracks[0].keys[0].position[0], 2.54f);
    const float* rotation = mot.tracks[0].keys[1].rotation;
    EXPECT_EQ(rotation[0], 0.6f);
    EXPECT_EQ(rotation[3], 0.8f);
    EXPECT_EQ(arm.keys[1].rotation[2], 1.0f);
}

TEST(MotFile, NoTracksAndNoFrames)
{
    CMotFile mot;
    SMotion none;
    ASSERT_TRUE(ReadMot(mot, modelpack::WriteMot(none)));
    EXPECT_TRUE(mot.tracks.empty());

    SMotion noFrames;
    noFrames.tracks = {{"a", 1, -1, {}}, {"b", 2, 1, {}}};
    // Without frames the tracks are still listed, each with no keys. The reader is the one used
    // above, so a second Read on it has to work too.
    ASSERT_TRUE(ReadMot(mot, modelpack::WriteMot(noFrames)));
    EXPECT_EQ(mot.frameCount, 0);
    ASSERT_EQ(mot.tracks.size(), 2u);
    EXPECT_TRUE(mot.tracks[1].keys.empty());
}

TEST(MotFile, UnusedKeyBytesChangeNothing)
{
    SMotion motion = TwoTracks();
    CMotFile plain;
    ASSERT_TRUE(ReadMot(plain, modelpack::WriteMot(motion)));
    for (auto& track : motion.tracks) {
        for (auto& key : track.keys) {
            // A nonzero fill, so that a byte taken from here into a rotation or position would
            // change the comparison below.
            key.unused.fill(0xA5);
        }
    }
    CMotFile filled;
    ASSERT_TRUE(ReadMot(filled, modelpack::WriteMot(motion)));
    for (size_t t = 0; t < plain.tracks.size(); ++t) {
        for (size_t k = 0; k < plain.tracks[t].keys.size(); ++k) {
            const auto& a = plain.tracks[t].keys[k];
            const auto& b = filled.tracks[t].keys[k];
            EXPECT_EQ(std::vector<float>(a.rotation, a.rotation + 4),
                      std::vector<float>(b.rotation, b.rotation + 4));
            EXPECT_EQ(std::vector<float>(a.position, a.position + 3),
                      std::vector<float>(b.position, b.position + 3));
        }
    }
}

TEST(MotFile, RefusesBadFiles)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    SMotion version = TwoTracks();
    version.version = 1;
    std::vector<uint8_t> tag = modelpack::WriteMot(TwoTracks());
    tag[2] = 'X';
    // The three letters are there, but the data ends before the terminating zero.
    std::vector<uint8_t> untagged = {'M', 'O', 'T'};
    SMotion shortKeys = TwoTracks();
    // The root keeps two keys and the arm has one, though a single frame count serves the whole
    // file.
    shortKeys.tracks[1].keys.pop_back();
    std::vector<uint8_t> oneByteShort = modelpack::WriteMot(TwoTracks());
    oneByteShort.pop_back();
    const Case cases[] = {
        {"version 1", modelpack::WriteMot(version)},
        {"wrong tag", tag},
        {"tag without its zero", untagged},
        {"second track one key short", modelpack::WriteMot(shortKeys)},
        {"second track one byte short", oneByteShort},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        CMotFile mot;
        EXPECT_FALSE(ReadMot(mot, c.bytes)) << c.what;
        // The short files fail in the second track, so this also checks that a first track already
        // read is not kept.
        EXPECT_TRUE(mot.tracks.empty()) << c.what;
    }
}

TEST(MotFile, EveryTruncatedPrefixFailsWithoutLargeAllocation)
{
    const std::vector<uint8_t> bytes = modelpack::WriteMot(TwoTracks());
    testsupport::CLargestAllocation largest;
    for (size_t size = 0; size < bytes.size(); ++size) {
        CMotFile mot;
        EXPECT_FALSE(mot.Read(bytes.data(), size)) << size;
    }
    EXPECT_LT(largest.Get(), kMotAllocationLimit);
}

// Counts that the bytes left cannot hold are refused before any list is sized,
// with F x 44 worked out in 64 bits: 97612894 x 44 wraps to 40 in 32 bits.
TEST(MotFile, ForgedCountsAreRefusedBeforeSizing)
{
    struct Case {
        const char* what;
        uint32_t frames;
        uint32_t tracks;
    };
    // With 0 frames a track has no key bytes, so the track count must be checked against the names
    // and ids alone.
    const Case cases[] = {
        {"frame count wrapping to 40 bytes", 97612894u, 1},
        {"frame count at the top", 0xFFFFFFFFu, 1},
        {"track count", 0, 0x7FFFFFFFu},
        {"track count at the top", 1, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        fileimage::CFileImageMaker out;
        out.WriteString("MOT");
        out.WriteInt(0);
        out.WriteInt(static_cast<int32_t>(c.frames));
        out.WriteInt(static_cast<int32_t>(c.tracks));
        out.WriteString("t");
        out.WriteInt(0);
        out.WriteInt(-1);
        // As many bytes as the wrapped product asks for, so a 32-bit check would let the first
        // case through.
        out.bytes.resize(out.bytes.size() + 40);
        testsupport::CLargestAllocation largest;
        CMotFile mot;
        EXPECT_FALSE(ReadMot(mot, out.bytes)) << c.what;
        EXPECT_LT(largest.Get(), kMotAllocationLimit) << c.what;
    }
}

}  // namespace
