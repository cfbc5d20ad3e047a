/*
 * Checks how a byte stream is packed into an array of 32-bit integers and taken back, how the
 * version number in front of parts data is screened, and how alpha clipper counts are written and
 * read. The packed array leads with a size element: 0 for bytes stored as they are, the unpacked
 * length for a compressed stream. Much of the work is on damaged or cut input, which has to be
 * refused.
 */
#include "parts/core/parts_save_data.h"
#include "base/sjis_literal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_image.h"
#include "parts/core/alpha_clipper_manager.h"
#include "parts/core/parts_services.h"

namespace partsengine {
namespace {

class CSaveDataServices : public CPartsServices {
public:
    void ShowProgramError(const std::string& text) override { programErrors.push_back(text); }
    std::vector<std::string> programErrors;
};

std::vector<uint8_t> Bytes(size_t n, uint8_t seed = 1)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        // The multiplication binds before the remainder, so with seed 1 the bytes repeat as 1, 3,
        // 5, 2, 4.
        bytes[i] = static_cast<uint8_t>(seed + i * 7 % 5);
    }
    return bytes;
}

TEST(PartsSaveDataTest, SevenBytesStoredAsTheyAreTakeThreeElements)
{
    const std::vector<uint8_t> stream = {1, 2, 3, 4, 5, 6, 7};
    std::vector<int32_t> array;
    ASSERT_TRUE(StorePartsStream(stream, false, array));
    ASSERT_EQ(array.size(), 3u);
    // Zero marks a stream stored as it is. The bytes follow four to an element with the lowest
    // first, and the unused top byte of the last element is zero.
    EXPECT_EQ(array[0], 0);
    EXPECT_EQ(array[1], 0x04030201);
    EXPECT_EQ(array[2], 0x00070605);
    std::vector<uint8_t> back;
    ASSERT_TRUE(TakePartsStream(array, back));
    // The raw form does not record the byte count, so the result may carry padding; only the first
    // seven bytes are compared.
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + 7), stream);
}

TEST(PartsSaveDataTest, CompressedStreamsComeBackExactly)
{
    for (size_t n : {size_t{1}, size_t{100}, size_t{70000}}) {
        SCOPED_TRACE(n);
        const std::vector<uint8_t> stream = Bytes(n);
        std::vector<int32_t> array;
        ASSERT_TRUE(StorePartsStream(stream, true, array));
        // The exact length is recorded here, so the bytes come back with no padding and can be
        // compared whole.
        EXPECT_EQ(array[0], static_cast<int32_t>(n));
        std::vector<uint8_t> back;
        ASSERT_TRUE(TakePartsStream(array, back));
        EXPECT_EQ(back, stream);
    }
}

TEST(PartsSaveDataTest, DamagedArraysAreRefusedBeforeAnythingIsAllocated)
{
    std::vector<int32_t> good;
    ASSERT_TRUE(StorePartsStream(Bytes(5000), true, good));
    struct Case {
        const char* name;
        std::vector<int32_t> array;
    };
    std::vector<int32_t> wrongSize = good;
    wrongSize[0] += 1;
    std::vector<int32_t> shortSize = good;
    shortSize[0] -= 1;
    std::vector<int32_t> negative = good;
    negative[0] = -8;
    std::vector<int32_t> huge = good;
    huge[0] = INT32_MAX;
    // One element of payload is four bytes. Deflate expands by at most about 1032 to 1, so four
    // bytes can give no more than 4128, and the claimed 4129 is impossible.
    std::vector<int32_t> beyondRatio = {1032 * 4 + 1, 0x12345678};
    std::vector<int32_t> truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    std::vector<int32_t> flipped = good;
    // The size element stays right, so the damage can only be noticed in the compressed data.
    flipped[3] ^= 0x00100000;
    for (const Case& c : {Case{"empty", {}}, Case{"one element", {0}}, Case{"size too large", wrongSize},
                          Case{"size too small", shortSize}, Case{"negative", negative}, Case{"huge", huge},
                          Case{"beyond zlib's ratio", beyondRatio}, Case{"truncated", truncated},
                          Case{"bit flip", flipped}}) {
        SCOPED_TRACE(c.name);
        // Marker bytes: a refused array must leave the caller's stream as it was.
        std::vector<uint8_t> stream = {9, 9};
        EXPECT_FALSE(TakePartsStream(c.array, stream));
        EXPECT_EQ(stream, (std::vector<uint8_t>{9, 9}));
    }
}

TEST(PartsSaveDataTest, VersionsBelow34AreRefusedWithTheMessage)
{
    struct Case {
        int32_t version;
        bool accepted;
    };
    // 33 and 34 sit on either side of the limit, and -1 shows that a negative version counts as
    // too old.
    for (const Case& c : {Case{33, false}, Case{-1, false}, Case{34, true}, Case{45, true}}) {
        CSaveDataServices services;
        fileimage::CFileImageMaker maker;
        maker.WriteInt(c.version);
        fileimage::CFileImageAnalyser in(maker.bytes);
        int32_t version = 0;
        EXPECT_EQ(ReadPartsVersion(in, version, services), c.accepted) << c.version;
        EXPECT_EQ(services.programErrors.empty(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(services.programErrors[0],
                      "バージョン３４未満のパーツデータはロードすることが出来ません"_sj);
        }
    }
    CSaveDataServices services;
    // With no bytes there is no version to judge, so the read fails without the message about old
    // data.
    fileimage::CFileImageAnalyser empty(nullptr, 0);
    int32_t version = 0;
    EXPECT_FALSE(ReadPartsVersion(empty, version, services));
    EXPECT_TRUE(services.programErrors.empty());
}

TEST(PartsSaveDataTest, AlphaClipperBlockRoundTripsAndStopsAtItsEnd)
{
    CAlphaClipperManager clippers;
    clippers.AddUser(3);
    clippers.AddUser(3);
    clippers.AddUser(12);
    // Clipper 12 is left registered with no users, and must still be saved as an entry.
    clippers.RemoveUser(12);
    clippers.AddUser(40);
    fileimage::CFileImageMaker maker;
    ASSERT_TRUE(clippers.Save(maker));
    // A four-byte count and three entries of eight bytes each make 28.
    EXPECT_EQ(maker.bytes.size(), 4u + 3 * 8);

    CAlphaClipperManager loaded;
    // Loading replaces the contents, so this entry must be gone afterwards.
    loaded.AddUser(99);
    fileimage::CFileImageAnalyser in(maker.bytes);
    ASSERT_TRUE(loaded.Load(in));
    EXPECT_EQ(loaded.GetUserCount(3), 2);
    EXPECT_TRUE(loaded.IsRegistered(12));
    EXPECT_EQ(loaded.GetUserCount(12), 0);
    EXPECT_EQ(loaded.GetUserCount(40), 1);
    EXPECT_FALSE(loaded.IsRegistered(99));

    // A count of zero or less is a valid empty block: loading succeeds and clears what was there.
    for (int32_t count : {0, -4}) {
        fileimage::CFileImageMaker none;
        none.WriteInt(count);
        fileimage::CFileImageAnalyser noneIn(none.bytes);
        ASSERT_TRUE(loaded.Load(noneIn));
        EXPECT_FALSE(loaded.IsRegistered(3));
    }
    // 26 of the 28 bytes remain, so the last entry is incomplete and the load must fail.
    fileimage::CFileImageAnalyser cut(maker.bytes.data(), maker.bytes.size() - 2);
    EXPECT_FALSE(loaded.Load(cut));
    fileimage::CFileImageMaker lying;
    // Claims INT32_MAX entries with none following; the load must fail on the missing data.
    lying.WriteInt(INT32_MAX);
    fileimage::CFileImageAnalyser lyingIn(lying.bytes);
    EXPECT_FALSE(loaded.Load(lyingIn));
}

}  // namespace
}  // namespace partsengine
