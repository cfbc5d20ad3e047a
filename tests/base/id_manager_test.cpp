/*
 * Exercises an ID allocator over a range given as first ID and count, from plain allocation to
 * saving and loading. Allocate hands out the lowest free ID or -1, and Use and Free change the
 * list that GetUsedIds reports in ascending order. The load tests feed it byte images built by
 * SavedLists, whole, cut short or holding bad IDs, and look at both the result and the list left
 * behind.
 */
#include "base/id_manager.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "base/file_image.h"

namespace {

using Ids = std::vector<int32_t>;

// Builds the image that Load expects: for each list a 4-byte count, then its IDs at 4 bytes each.
// {1, 2} and {7} give 4 + 8 + 4 + 4 = 20 bytes.
std::vector<uint8_t> SavedLists(const Ids& used, const Ids& second)
{
    fileimage::CFileImageMaker maker;
    for (const Ids* list : {&used, &second}) {
        maker.WriteInt(static_cast<int32_t>(list->size()));
        for (int32_t id : *list) {
            maker.WriteInt(id);
        }
    }
    return maker.bytes;
}

TEST(IDManager, AllocatesTheWholeRangeAndReusesFreedIds)
{
    common::CIDManager ids(1, 3);
    EXPECT_EQ(ids.Allocate(), 1);
    EXPECT_EQ(ids.Allocate(), 2);
    EXPECT_EQ(ids.Allocate(), 3);
    EXPECT_EQ(ids.Allocate(), -1);
    ids.Free(2);
    EXPECT_EQ(ids.Allocate(), 2);
    EXPECT_EQ(ids.Allocate(), -1);
    ids.Free(1);
    ids.Free(3);
    EXPECT_EQ(ids.GetUsedIds(), (Ids{2}));
    EXPECT_EQ(ids.Allocate(), 1);
    EXPECT_EQ(ids.Allocate(), 3);

    common::CIDManager none(5, 0);
    EXPECT_EQ(none.Allocate(), -1);
    common::CIDManager negative(5, -3);
    EXPECT_EQ(negative.Allocate(), -1);
    // First plus count would overflow here. INT_MAX is the exclusive end, so INT_MAX - 1 is the
    // one ID available.
    common::CIDManager top(INT_MAX - 1, 10);  // the range stops at the largest ID
    EXPECT_EQ(top.Allocate(), INT_MAX - 1);
    EXPECT_EQ(top.Allocate(), -1);
}

// Every pattern of holes in a small range: each allocation takes the lowest
// free ID, wherever the holes sit, and the full range refuses.
TEST(IDManager, AllocationTakesTheLowestFreeIdAroundAnyHoles)
{
    constexpr int32_t kFirst = 20;
    constexpr int32_t kCount = 7;
    // Bit i of holes frees kFirst + i, so holes = 5 frees 20 and 22. The 128 patterns run from no
    // hole to an empty manager.
    for (unsigned holes = 0; holes < (1u << kCount); ++holes) {
        common::CIDManager ids(kFirst, kCount);
        for (int32_t i = 0; i < kCount; ++i) {
            ASSERT_EQ(ids.Allocate(), kFirst + i);
        }
        Ids expected;
        // Going upwards leaves expected in ascending order, which is also the order in which the
        // IDs must come back.
        for (int32_t i = 0; i < kCount; ++i) {
            if ((holes >> i) & 1u) {
                ids.Free(kFirst + i);
                expected.push_back(kFirst + i);
            }
        }
        for (const int32_t id : expected) {
            EXPECT_EQ(ids.Allocate(), id) << "holes " << holes;
        }
        EXPECT_EQ(ids.Allocate(), -1) << "holes " << holes;
    }
}

TEST(IDManager, UseAndFreeIgnoreIdsOutsideTheRangeOrState)
{
    struct Case {
        const char* name;
        bool use;
        int32_t id;
    };
    // The range is 10 to 12, so 13 is the first ID past its end. With 11 already in use, a case
    // that has any effect changes the list.
    const Case cases[] = {
        {"use below first", true, 9},   {"use at end", true, 13},       {"use above end", true, 100},
        {"use again", true, 11},        {"free below first", false, 9}, {"free at end", false, 13},
        {"free not in use", false, 12},
    };
    for (const Case& c : cases) {
        common::CIDManager ids(10, 3);
        ids.Use(11);
        if (c.use) {
            ids.Use(c.id);
        } else {
            ids.Free(c.id);
        }
        EXPECT_EQ(ids.GetUsedIds(), (Ids{11})) << c.name;
    }

    common::CIDManager ids(10, 3);
    ids.Use(12);
    ids.Use(10);
    EXPECT_EQ(ids.GetUsedIds(), (Ids{10, 12}));
    EXPECT_EQ(ids.Allocate(), 11);
    EXPECT_TRUE(ids.IsUsed(11));
}

TEST(IDManager, SaveAndLoadRoundTripBothLists)
{
    // The second list is not checked against the range: -4 lies outside 0 to 9 and still has to
    // come back unchanged from Save.
    const std::vector<uint8_t> saved = SavedLists({2, 5}, {9, -4});
    fileimage::CFileImageAnalyser analyser(saved);
    common::CIDManager ids(0, 10);
    ASSERT_TRUE(ids.Load(40, analyser));
    EXPECT_EQ(analyser.GetRemaining(), 0u);
    EXPECT_EQ(ids.GetUsedIds(), (Ids{2, 5}));
    EXPECT_EQ(ids.Allocate(), 0);

    fileimage::CFileImageMaker maker;
    ASSERT_TRUE(ids.Save(maker));
    EXPECT_EQ(maker.bytes, SavedLists({0, 2, 5}, {9, -4}));
}

TEST(IDManager, OldSaveVersionReadsNothing)
{
    const std::vector<uint8_t> saved = SavedLists({1}, {});
    fileimage::CFileImageAnalyser analyser(saved);
    common::CIDManager ids(0, 10);
    ids.Use(3);
    // Version 39 counts as success without touching the manager or the reader, so the caller's
    // next read starts at the same byte. Version 40 is the first here that reads the lists.
    ASSERT_TRUE(ids.Load(39, analyser));
    EXPECT_EQ(ids.GetUsedIds(), (Ids{3}));
    EXPECT_EQ(analyser.GetRemaining(), saved.size());
}

TEST(IDManager, LoadFailsWhenTheDataEndsEarly)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        Ids usedAfter;
    };
    // Offsets in full: the count ends at byte 4, ID 1 at 8, ID 2 at 12, and the second count at
    // 16.
    const std::vector<uint8_t> full = SavedLists({1, 2}, {7});
    const Case cases[] = {
        {"no count", {}, {}},
        {"short count", {1, 0}, {}},
        {"one of two IDs", std::vector<uint8_t>(full.begin(), full.begin() + 8), {1}},
        {"no second count", std::vector<uint8_t>(full.begin(), full.begin() + 12), {1, 2}},
        {"second list cut", std::vector<uint8_t>(full.begin(), full.end() - 1), {1, 2}},
        {"huge count", {0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0}, {1}},
    };
    for (const Case& c : cases) {
        fileimage::CFileImageAnalyser analyser(c.bytes);
        common::CIDManager ids(0, 10);
        // This ID is missing from every expected list: a failed Load has already dropped the old
        // IDs and keeps those read before the data ran out. Callers must not expect the former
        // state back.
        ids.Use(5);
        EXPECT_FALSE(ids.Load(40, analyser)) << c.name;
        EXPECT_EQ(ids.GetUsedIds(), c.usedAfter) << c.name;
    }
}

// A damaged save must not make Allocate hand out an ID that is still in use.
TEST(IDManager, LoadedListIsKeptAscendingAndInRange)
{
    // With the range 1 to 4, 50 and -2 are dropped and the repeated 3 is kept once, which leaves 1
    // and 3. Bad entries do not make Load fail.
    const std::vector<uint8_t> saved = SavedLists({3, 1, 3, 50, -2}, {});
    fileimage::CFileImageAnalyser analyser(saved);
    common::CIDManager ids(1, 4);
    ASSERT_TRUE(ids.Load(41, analyser));
    EXPECT_EQ(ids.GetUsedIds(), (Ids{1, 3}));
    EXPECT_EQ(ids.Allocate(), 2);
    EXPECT_EQ(ids.Allocate(), 4);
    EXPECT_EQ(ids.Allocate(), -1);
}

}  // namespace
