/*
 * Checks the defaults, the binary block form and the file loading of CLightParamList. BlockOf
 * turns a list into bytes through CFileImageMaker, and Changed gives a list that differs from the
 * defaults, so that a read that stores nothing can be told from one that works. Damaged copies of
 * such a block go back through CFileImageAnalyser. Each test builds its own lists, so no state
 * passes between them.
 */
#include "engine3d/core/light_param_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/file_image.h"

namespace lumboengine {
namespace {

std::vector<uint8_t> BlockOf(const CLightParamList& list)
{
    fileimage::CFileImageMaker maker;
    list.Write(maker);
    return maker.bytes;
}

CLightParamList Changed()
{
    CLightParamList list;
    for (std::size_t i = 0; i < CLightParamList::kCount; ++i) {
        // Index 0 gives -3.0, index 6 gives 0.0 and index 8 gives 1.0. Steps of one half are exact
        // in a float, so lists compare without a tolerance.
        list.Set(i, static_cast<float>(i) * 0.5f - 3.0f);
    }
    return list;
}

TEST(LightParamList, DefaultsAreTheNearestFloatsOfTheTable)
{
    const CLightParamList list;
    const std::pair<std::size_t, float> expected[] = {
        {0, 1.0f},   {2, 0.22f}, {6, 0.01f},  {8, -1.0f},  {10, 1.0f},  {13, 1.2f},
        {16, 0.5f},  {19, 0.3f}, {20, 0.25f}, {21, 1.25f}, {22, 0.05f}, {23, 140.0f},
        {25, -1.0f}, {29, 1.0f}, {32, 0.5f},  {33, 0.0f},  {40, 0.0f}};
    for (const auto& [index, value] : expected) {
        EXPECT_EQ(list.Get(index), value) << "value " << index;
    }
    CLightParamList changed = Changed();
    changed.SetDefaults();
    EXPECT_EQ(changed, list);
    EXPECT_FALSE(changed.Set(CLightParamList::kCount, 1.0f));
}

TEST(LightParamList, FreshListWritesTagVersionAndValuesInOrder)
{
    const std::vector<uint8_t> block = BlockOf(CLightParamList());
    ASSERT_EQ(block.size(), CLightParamList::kBlockSize);
    // Four tag bytes, a zero version word, then values 0 and 1: 1.0f is 0x3F800000, stored low
    // byte first.
    const std::vector<uint8_t> head = {'L',  'I',  'T',  'P',  0,    0,    0,    0,
                                       0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 16), head);
    float last = -1.0f;
    std::memcpy(&last, &block[block.size() - 4], 4);
    EXPECT_EQ(last, 0.0f);
}

TEST(LightParamList, WrittenBlockReadsBackEqualAndLeavesTheCursorAfterIt)
{
    std::vector<uint8_t> block = BlockOf(Changed());
    block.push_back(0xAB);
    fileimage::CFileImageAnalyser analyser(block);
    CLightParamList read;
    ASSERT_TRUE(read.Read(analyser));
    EXPECT_EQ(read, Changed());
    EXPECT_EQ(analyser.GetRemaining(), 1u);
}

TEST(LightParamList, BadBlocksReadFalseAndLeaveTheDefaults)
{
    const std::vector<uint8_t> good = BlockOf(Changed());
    struct SCase {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<SCase> cases;
    for (std::size_t i = 0; i < 4; ++i) {
        std::vector<uint8_t> bytes = good;
        // Flipping bit 0x20 changes a letter's case, 'L' to 'l', so the tag must match by case
        // too.
        bytes[i] ^= 0x20;
        cases.push_back({"tag", bytes});
    }
    std::vector<uint8_t> version = good;
    version[4] = 1;
    cases.push_back({"version 1", version});
    version = good;
    // Byte 7 is the top byte of the version word, so a check of the low byte alone would miss it.
    version[7] = 0x80;
    cases.push_back({"version high bit", version});
    // The header plus 25 whole floats: the length is a multiple of four and still too short.
    cases.push_back({"100 value bytes", std::vector<uint8_t>(good.begin(), good.begin() + 8 + 100)});
    cases.push_back({"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1)});
    cases.push_back({"tag only", std::vector<uint8_t>(good.begin(), good.begin() + 4)});
    cases.push_back({"three bytes", std::vector<uint8_t>(good.begin(), good.begin() + 3)});
    cases.push_back({"empty", {}});
    for (const SCase& c : cases) {
        // Starting from changed values proves that a failed Read puts the defaults back, rather
        // than leaving the list as it was.
        CLightParamList list = Changed();
        fileimage::CFileImageAnalyser analyser(c.bytes);
        EXPECT_FALSE(list.Read(analyser)) << c.what;
        EXPECT_EQ(list, CLightParamList()) << c.what;
    }
}

TEST(LightParamList, FileBytesGiveAListOnlyWhenTheBlockReads)
{
    const std::vector<uint8_t> block = BlockOf(Changed());
    const auto list = ReadLightParamFile(block.data(), block.size());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(*list, Changed());
    EXPECT_EQ(ReadLightParamFile(block.data(), block.size() - 1), nullptr);
    EXPECT_EQ(ReadLightParamFile(block.data(), 0), nullptr);
    EXPECT_EQ(ReadLightParamFile(nullptr, 0), nullptr);
}

}  // namespace
}  // namespace lumboengine
