/*
 * Checks reading and writing of bone settings files by building them in memory with modelpack and
 * handing the bytes to ReadBoneFile. ThreeBones supplies the usual input, and the damage tests
 * overwrite single 32-bit words with PutInt before reading. Their offsets follow the layout: a
 * 12-byte header, 40 bytes per bone, a link count, then links of varying length. ReadBones also
 * passes the model's bone count, which the count in the file has to match.
 */
#include "engine3d/models/bone_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine3d/models/largest_allocation.h"
#include "modelpack/model_writer.h"

namespace {

using lumboengine::ReadBoneFile;
using lumboengine::SBoneFileData;

// Bone 0 keeps the writer's defaults, bone 1 sets every field and bone 2 has a swing word other
// than 0 or 1. The first link lists two bones and takes 36 + 4 + 8 = 48 bytes, the second lists
// none and takes 40, so the file is 12 + 120 + 4 + 48 + 40 = 224 bytes.
modelpack::SBoneFile ThreeBones()
{
    modelpack::SBoneFile file;
    file.settings.resize(3);
    file.settings[1] = {1, {-10, -20, -30}, {10, 20, 30}, 0.25f, 2.0f, 0.75f};
    file.settings[2].swing = 7;
    modelpack::SBoneLink head;
    head.type = 0;
    head.offset = {1, 2, 3};
    head.extra = {4, 5, 6};
    head.radius = 0.5f;
    head.bone = 2;
    head.bones = {0, 2};
    modelpack::SBoneLink other = head;
    other.type = 1;
    other.bone = 9;
    other.bones = {};
    file.links = {head, other};
    return file;
}

bool ReadBones(const std::vector<uint8_t>& bytes, size_t boneCount, SBoneFileData& data)
{
    return ReadBoneFile(bytes.data(), bytes.size(), boneCount, data);
}

// The four bytes from at must lie inside the buffer; they need no alignment.
void PutInt(std::vector<uint8_t>& bytes, size_t at, int32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

TEST(BoneFileTest, ReadsWhatTheWriterWroteAndWritesTheSameBytes)
{
    const std::vector<uint8_t> bytes = modelpack::WriteBone(ThreeBones());
    SBoneFileData data;
    ASSERT_TRUE(ReadBones(bytes, 3, data));
    ASSERT_EQ(data.settings.size(), 3u);
    EXPECT_EQ(data.settings[0], lumboengine::SBoneSettings{});
    const lumboengine::SBoneSettings& second = data.settings[1];
    EXPECT_TRUE(second.swing);
    EXPECT_EQ(second.minAngles, (math3d::SVector3{-10, -20, -30}));
    EXPECT_EQ(second.maxAngles, (math3d::SVector3{10, 20, 30}));
    EXPECT_EQ(second.drag, 0.25f);
    EXPECT_EQ(second.mass, 2.0f);
    EXPECT_EQ(second.damping, 0.75f);
    // Any non-zero swing word is on, and is written back as 1.
    EXPECT_TRUE(data.settings[2].swing);
    ASSERT_EQ(data.links.size(), 2u);
    EXPECT_EQ(data.links[0].offset, (math3d::SVector3{1, 2, 3}));
    EXPECT_EQ(data.links[0].extra[2], 6.0f);
    EXPECT_EQ(data.links[0].bones, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(data.links[1].type, 1);
    EXPECT_EQ(data.links[1].bone, 9);

    modelpack::SBoneFile normalised = ThreeBones();
    normalised.settings[2].swing = 1;
    EXPECT_EQ(lumboengine::WriteBoneFile(data), modelpack::WriteBone(normalised));
    // The tag keeps its terminating zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 4), std::string("BON\0", 4));
}

TEST(BoneFileTest, LinkBoneListsAreAscendingWithoutRepeats)
{
    modelpack::SBoneFile file;
    file.settings.resize(4);
    modelpack::SBoneLink link;
    link.bones = {3, 3, 1};
    file.links = {link};
    SBoneFileData data;
    ASSERT_TRUE(ReadBones(modelpack::WriteBone(file), 4, data));
    ASSERT_EQ(data.links.size(), 1u);
    EXPECT_EQ(data.links[0].bones, (std::vector<int32_t>{1, 3}));
}

TEST(BoneFileTest, LinkCountWithTheTopBitSetReadsNoLinks)
{
    modelpack::SBoneFile file;
    file.settings.resize(1);
    std::vector<uint8_t> bytes = modelpack::WriteBone(file);
    // With one bone the link count is at offset 52. As a signed number 0x80000001 is -2147483647,
    // and a negative link count means no links, while a negative bone count is refused.
    PutInt(bytes, 12 + 40, static_cast<int32_t>(0x80000001u));
    SBoneFileData data;
    EXPECT_TRUE(ReadBones(bytes, 1, data));
    EXPECT_TRUE(data.links.empty());
}

struct SDamage {
    const char* name;
    size_t at;
    int32_t value;
};

TEST(BoneFileTest, RefusesDamagedFiles)
{
    const std::vector<uint8_t> good = modelpack::WriteBone(ThreeBones());
    // For three bones the link count is at 132. The first link's list count follows that word and
    // the link's 36 fixed bytes, at 172.
    const size_t linkCount = 12 + 3 * 40;
    const size_t firstListCount = linkCount + 4 + 36;
    const SDamage damages[] = {
        {"tag", 0, 0x004E4F43},  // "CON"
        {"version", 4, 1},
        {"more bones than the model", 8, 4},
        {"fewer bones than the model", 8, 2},
        {"negative bone count", 8, -3},
        {"link count past the bytes", linkCount, 0x7FFFFFFF},
        {"bone list past the bytes", firstListCount, 0x7FFFFFFF},
    };
    for (const SDamage& damage : damages) {
        SCOPED_TRACE(damage.name);
        std::vector<uint8_t> bytes = good;
        PutInt(bytes, damage.at, damage.value);
        SBoneFileData data;
        if (testsupport::CLargestAllocation::Available()) {
            testsupport::CLargestAllocation largest;
            EXPECT_FALSE(ReadBones(bytes, 3, data));
            // A count of 0x7FFFFFFF has to be held against the remaining bytes before memory is
            // reserved for it; a reader that allocates first exceeds this limit.
            EXPECT_LT(largest.Get(), size_t{1} << 16);
        } else {
            EXPECT_FALSE(ReadBones(bytes, 3, data));
        }
    }
}

TEST(BoneFileTest, EveryTruncationFailsAndKeepsWhatWasRead)
{
    const std::vector<uint8_t> good = modelpack::WriteBone(ThreeBones());
    for (size_t size = 0; size < good.size(); ++size) {
        SCOPED_TRACE(size);
        SBoneFileData data;
        EXPECT_FALSE(ReadBoneFile(good.data(), size, 3, data));
        // Only whole bones and whole links are kept.
        EXPECT_EQ(data.settings.size(), size < 12 ? 0 : std::min<size_t>(3, (size - 12) / 40));
        // The first link ends at byte 184. From there up to 223 bytes the second link is cut
        // short, so the read fails but one link stays.
        if (size < 12 + 120 + 4 + 48) {
            EXPECT_TRUE(data.links.empty());
        } else {
            EXPECT_EQ(data.links.size(), 1u);
        }
    }
}

}  // namespace
