// Descriptor texts and variable lists: views of what a loaded image keeps, or copies
// of their own when made by hand.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/sjis_literal.h"
#include "vm/program_image.h"
#include "vm/variable.h"

namespace {

using ryn3vm::CVariableStore;
using ryn3vm::DescText;
using ryn3vm::VariableDesc;
using ryn3vm::VariableList;

TEST(DescText, OwnedTextsAreCopiesAndViewsShareTheirText)
{
    std::string source = "scene::Step";
    DescText owned(source);
    // Changing the source after the construction shows that the text took a copy of the
    // characters.
    source[0] = 'X';
    EXPECT_EQ(owned, "scene::Step");
    EXPECT_EQ(owned.c_str()[owned.size()], '\0');

    DescText copy = owned;
    // Copying an owned text gives the copy a buffer of its own, so the assignment to the first one
    // below cannot reach it.
    EXPECT_NE(copy.data(), owned.data());
    owned = "other";
    EXPECT_EQ(copy, "scene::Step");

    const char buffer[] = "main\0rest";
    // The view stops at index 4, where the buffer has a NUL. That lets c_str() end after "main"
    // although the view and its copy share the buffer and add nothing to it.
    const DescText view = DescText::View(buffer, 4);
    const DescText viewCopy = view;
    EXPECT_EQ(viewCopy.data(), buffer);
    EXPECT_STREQ(viewCopy.c_str(), "main");

    // A moved-from text is empty and still ends in its NUL.
    DescText moved = std::move(copy);
    EXPECT_EQ(moved, "scene::Step");
    EXPECT_TRUE(copy.empty());
    EXPECT_STREQ(copy.c_str(), "");
    // Assigning an owned text over a view frees nothing it does not own.
    DescText target = view;
    // The target was a view and now gets its own copy of the text; the data of the two must
    // differ.
    target = moved;
    EXPECT_EQ(target, "scene::Step");
    EXPECT_NE(target.data(), moved.data());
    // The other way round, assigning a view makes the target point at the buffer again instead of
    // copying from it.
    target = view;
    EXPECT_EQ(target.data(), buffer);
}

TEST(DescText, AssigningAPieceOfItselfKeepsTheText)
{
    DescText text("Draw(int, float)");
    // The right side points into the text's own buffer, so the four characters must be copied
    // before that buffer is overwritten or freed.
    text = text.view().substr(0, 4);
    EXPECT_EQ(text, "Draw");
    const DescText& same = text;
    // Through the reference this is a plain self-assignment, which must leave the text as it was.
    text = same;
    EXPECT_EQ(text, "Draw");
    text = std::string(text) + "()";
    EXPECT_EQ(text, "Draw()");
}

TEST(DescText, ReadsAsTheStringsItReplaces)
{
    const char buffer[] = "Colour\0";
    const DescText name = DescText::View(buffer, 6);
    const std::string prefix = "関数名 = "_sj;
    EXPECT_EQ("関数名 = "_sj + name, prefix + "Colour");
    EXPECT_EQ(prefix + name, prefix + "Colour");
    EXPECT_EQ(name + "(int)", "Colour(int)");
    EXPECT_EQ(name + std::string("@x"), "Colour@x");
    EXPECT_EQ(name + '!', "Colour!");
    const std::string copied = name;
    EXPECT_EQ(copied, "Colour");
    const std::string_view viewed = name;
    // Turning a text into a string_view copies nothing, so the pointer is still the buffer's.
    EXPECT_EQ(viewed.data(), buffer);
    EXPECT_EQ(name, std::string("Colour"));
    EXPECT_EQ(name, DescText("Colour"));
    // Order goes by characters: "Colour" comes before "Draw" as C < D, and after "Cat" as o > a.
    EXPECT_LT(name, "Draw");
    EXPECT_GT(name, std::string("Cat"));
    EXPECT_EQ(name.compare(0, 3, "Col"), 0);
    // The search starts at index 2, past the first o at index 1, and finds the one at 3.
    EXPECT_EQ(name.find('o', 2), 3u);
    EXPECT_EQ(name.substr(3), "our");
    // The ternary of a text and a string is a string, as the callers write it.
    const bool missing = false;
    const std::string chosen = missing ? std::string("none") : name;
    EXPECT_EQ(chosen, "Colour");
}

// Sets only the name and leaves the other fields at their defaults, so the lists compared below
// differ by their names alone.
VariableDesc Named(const char* name)
{
    VariableDesc variable;
    variable.name = name;
    return variable;
}

TEST(VariableList, ChangingAViewCopiesItAndLeavesTheStoreAlone)
{
    CVariableStore store;
    VariableDesc* first = store.Add(2);
    first[0].name = "a";
    first[1].name = "b";
    const VariableList view = VariableList::View(first, 2);

    VariableList changed = view;
    // Copying a view still shares the store's elements; no copy has been made yet.
    EXPECT_EQ(changed.data(), first);
    // Access for writing makes the list take its own copy first, so "c" goes into that copy and
    // the store keeps "b".
    changed[1].name = "c";
    changed.push_back(Named("d"));
    EXPECT_EQ(first[1].name, "b");
    EXPECT_EQ(view[1].name, "b");
    ASSERT_EQ(changed.size(), 3u);
    EXPECT_EQ(changed[0].name, "a");
    EXPECT_EQ(changed[1].name, "c");
    EXPECT_EQ(changed.back().name, "d");

    // An owned list copies deeply; a moved-from list is empty.
    VariableList copy = changed;
    copy[0].name = "z";
    EXPECT_EQ(changed[0].name, "a");
    VariableList moved = std::move(copy);
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(copy.begin(), copy.end());
    EXPECT_EQ(moved[0].name, "z");

    // Lists are compared by content, not by where they are kept: an owned a, b equals the view of
    // a, b in the store.
    EXPECT_EQ(VariableList({Named("a"), Named("b")}), view);
    EXPECT_NE(changed, view);
}

TEST(VariableList, DeclarationsOfAnEmptyListAreAttached)
{
    const VariableList empty{};
    const ryn3vm::CDeclarations declarations(&empty);
    // Being attached depends on whether a list was given, not on its length: an empty list counts
    // as attached, and declarations made without one do not.
    EXPECT_TRUE(declarations.IsAttached());
    EXPECT_EQ(declarations.GetCount(), 0);
    EXPECT_EQ(declarations.GetType(0), nullptr);
    EXPECT_FALSE(ryn3vm::CDeclarations().IsAttached());

    const VariableList two({Named("x"), Named("y")});
    const ryn3vm::CDeclarations row(&two);
    EXPECT_EQ(row.GetCount(), 2);
    EXPECT_STREQ(row.GetName(1), "y");
    // Index 2 is one past the last of two variables and gives null, as index 0 does for the empty
    // list.
    EXPECT_EQ(row.GetName(2), nullptr);
}

// Lists are runs inside blocks that never move, whatever size each list asks for.
TEST(VariableStore, ListsNeverMoveAndEachIsOneRun)
{
    CVariableStore store;
    std::vector<std::pair<VariableDesc*, std::size_t>> lists;
    for (std::size_t count : {1u, 3u, 2047u, 5000u, 0u, 2u, 4096u, 7u}) {
        VariableDesc* first = store.Add(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Each value tells its list and index: element 4999 of list 3 holds 34999. The longest
            // list has 5000 elements, below the step of 10000, so no two lists share a value.
            first[i].defaultInt = static_cast<std::int32_t>(lists.size() * 10000 + i);
        }
        lists.emplace_back(first, count);
    }
    // The check waits until every list has been added, so a later Add that moved or overwrote an
    // earlier run shows up here.
    for (std::size_t list = 0; list < lists.size(); ++list) {
        const auto [first, count] = lists[list];
        for (std::size_t i = 0; i < count; ++i) {
            ASSERT_EQ(first[i].defaultInt, static_cast<std::int32_t>(list * 10000 + i)) << list << " " << i;
        }
    }
    // The pointers kept in the lists are not used after this; the cleared store must still hand
    // out new runs.
    store.Clear();
    EXPECT_NE(store.Add(1), nullptr);
}

}  // namespace
