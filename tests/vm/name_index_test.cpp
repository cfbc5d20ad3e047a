/*
 * Checks the map from names to numbers: inserting, finding and erasing, over thousands of entries
 * and on an empty index, where -1 stands for a name that is not there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vm/name_index.h"

namespace {

TEST(NameIndex, InsertFindEraseAcrossGrowth)
{
    std::vector<std::string> names;
    // Enough names to make the index grow repeatedly while earlier entries must stay findable.
    for (int i = 0; i < 5000; ++i) {
        names.push_back("scene::Function" + std::to_string(i));
    }
    ryn3vm::CNameIndex index;
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        ASSERT_TRUE(index.Insert(names[i], i));
    }
    EXPECT_FALSE(index.Insert(names[7], 99)) << "a present name keeps its entry";
    EXPECT_EQ(index.Find(names[7]), 7);
    EXPECT_EQ(index.GetSize(), names.size());

    // Erases the even numbers, so 2500 of the 5000 names remain, and each odd one must still be
    // found past the gaps.
    for (int i = 0; i < static_cast<int>(names.size()); i += 2) {
        index.Erase(names[i]);
    }
    index.Erase("never inserted");
    EXPECT_EQ(index.GetSize(), names.size() / 2);
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        EXPECT_EQ(index.Find(names[i]), i % 2 == 0 ? -1 : i) << names[i];
    }
    // Erased names come back as new entries, and the probes past their old slots still work.
    EXPECT_TRUE(index.Insert(names[0], 1000));
    EXPECT_EQ(index.Find(names[0]), 1000);
    EXPECT_EQ(index.Find(names[4999]), 4999);
    EXPECT_EQ(index.Find(""), -1);
}

TEST(NameIndex, EmptyIndexFindsNothing)
{
    ryn3vm::CNameIndex index;
    EXPECT_EQ(index.Find("main"), -1);
    index.Erase("main");
    index.Reserve(3);
    EXPECT_EQ(index.Find("main"), -1);
    // The empty string is an ordinary name: absent until inserted, then found like the rest.
    EXPECT_TRUE(index.Insert("", 0));
    EXPECT_EQ(index.Find(""), 0);
}

}  // namespace
