/*
 * Checks the definition model from the bottom up: masking, path splitting, single values, tables
 * with key columns, trees, and the factory that holds named definitions. Each test builds its
 * objects in memory and shares nothing with the others. Many cases pass a default that differs
 * from the stored value, so a fallback can be told from a real read. The log texts are compared
 * whole, which also fixes the number and order of messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "data/ex_define_factory.h"
#include "data/ex_define_table.h"
#include "data/ex_mask.h"
#include "data/ex_path.h"

namespace exfile {
namespace {

// Five bytes make one whole group of four, which is masked, and one left over, which stays as it
// is. Applying the mask twice gives the input back.
TEST(EXMask, StringMasksWholeGroupsOfFourAndIsItsOwnInverse)
{
    const std::string text = "abcde";
    const std::string masked = MaskString(text);
    ASSERT_EQ(masked.size(), 5u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(masked[i], text[i]) << i;
    }
    EXPECT_EQ(masked[4], 'e');
    EXPECT_EQ(MaskString(masked), text);
    EXPECT_EQ(MaskString(""), "");
    // The inputs differ only in their eighth byte, so the second group must affect the result too.
    EXPECT_NE(MaskString("abcdefgh"), MaskString("abcdefgi"));
    EXPECT_EQ(MaskValue(MaskValue(0x12345678u)), 0x12345678u);
    EXPECT_EQ(UnmaskFloat(MaskFloat(-2.5f)), -2.5f);
}

TEST(EXMask, ScrambleIsUndoneByteForByte)
{
    // Holds each byte value once, so the round trip covers all 256.
    std::vector<std::uint8_t> all(256);
    for (int i = 0; i < 256; ++i) {
        all[i] = static_cast<std::uint8_t>(i);
    }
    std::vector<std::uint8_t> scrambled = all;
    ScrambleData(scrambled.data(), scrambled.size());
    EXPECT_NE(scrambled, all);
    UnscrambleData(scrambled.data(), scrambled.size());
    EXPECT_EQ(scrambled, all);
}

TEST(EXPath, SplitsAtFullStopsOutsideQuotes)
{
    struct Case {
        std::string path;
        std::vector<std::string> parts;
    };
    // An unclosed quote runs to the end of the path, and an empty path still yields one empty
    // part. A backslash keeps the following quote from closing the section, and both characters
    // stay in the part.
    const std::vector<Case> cases = {
        {"a", {"a"}},
        {"a.b.c", {"a", "b", "c"}},
        {"x.\"y.z\".w", {"x", "y.z", "w"}},
        {"x.\"y.z", {"x", "y.z"}},
        {"x.\"a\\\"b\"", {"x", "a\\\"b"}},
        // A trail byte 0x5C is no escape and a lead byte at the end stands alone.
        {"\"\x95\x5C.\"", {"\x95\x5C."}},
        {"a.\x82", {"a", "\x82"}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitPath(c.path), c.parts) << c.path;
    }
    // Plain quotes are dropped wherever they stand, while an escaped one is kept along with its
    // backslash.
    EXPECT_EQ(RemoveQuotes("\"a\"b\\\"c"), "ab\\\"c");
}

// A type that does not convert answers with the caller's default: a number read as text gives
// "dflt", and text read as an integer gives -5.
TEST(EXDefineData, ValuesConvertOnlyBetweenNumbers)
{
    CDefineData d("value", 1);
    d.SetFloat(2.9f);
    EXPECT_EQ(d.GetInt(-5), 2);
    // Together with 2.9 giving 2, this shows truncation toward zero; rounding down would give -3.
    d.SetFloat(-2.9f);
    EXPECT_EQ(d.GetInt(-5), -2);
    EXPECT_EQ(d.GetString("dflt"), "dflt");
    // Too large for 32 bits, so the read must clamp to the maximum. A bare cast would be undefined
    // here.
    d.SetFloat(1e20f);
    EXPECT_EQ(d.GetInt(0), INT32_MAX);
    d.SetInt(7);
    EXPECT_EQ(d.GetFloat(0.5f), 7.0f);
    EXPECT_EQ(d.GetString("dflt"), "dflt");
    d.SetString("text");
    EXPECT_EQ(d.GetInt(-5), -5);
    EXPECT_EQ(d.GetFloat(0.5f), 0.5f);
    EXPECT_EQ(d.GetString(""), "text");
    EXPECT_EQ(d.GetName(), "value");
    EXPECT_NE(d.GetMaskedName(), "value");
}

// Type, value, array and attribute change sides, while the name and the line stay with their
// object.
TEST(EXDefineData, SwapExchangesValuesButKeepsNames)
{
    CDefineData a("a", 1);
    CDefineData b("b", 2);
    a.SetInt(1);
    a.SetAttribute(true);
    b.SetString("s");
    // The array is created beside the string, and b keeps the string type, so the swap has to
    // carry both.
    b.ArrayOnDemand()->AddElement(-1)->SetInt(9);
    ASSERT_TRUE(a.Swap(&b));
    EXPECT_EQ(a.GetName(), "a");
    EXPECT_EQ(a.GetType(), kTypeString);
    EXPECT_EQ(a.GetArray()->GetInt(0, 0), 9);
    EXPECT_FALSE(a.HasAttribute());
    EXPECT_TRUE(b.HasAttribute());
    EXPECT_EQ(b.GetInt(0), 1);
    EXPECT_EQ(b.GetLine(), 2);
    EXPECT_FALSE(a.Swap(nullptr));
    // Swapping with itself counts as success, unlike swapping with null.
    EXPECT_TRUE(a.Swap(&a));
}

// Adds a row with a single integer cell. The line given here is the one that duplicate messages
// quote.
void AddIntRow(CDefineDataTable& table, int key, int line)
{
    CDefineData* cell = table.AddRow()->AddElement(line);
    cell->SetInt(key);
}

TEST(EXTable, IntegerKeysIndexTheFirstRowAndReportEveryDuplicate)
{
    CDefineDataTable table;
    CFormatData* format = table.GetFormats().GetOrAdd("id");
    format->SetType(kTypeInt);
    format->SetKey(true);
    AddIntRow(table, 5, 10);
    AddIntRow(table, 6, 11);
    AddIntRow(table, 5, 12);
    AddIntRow(table, 5, 13);
    std::string log;
    EXPECT_FALSE(table.BuildKeyIndex(log));
    EXPECT_EQ(log,
              "　  10行目: テーブルのキー値が重複しています【値：5】\n"_sj
              "　  12行目: テーブルのキー値が重複しています【値：5】\n"_sj
              "　  13行目: テーブルのキー値が重複しています【値：5】\n"_sj);
    EXPECT_EQ(table.FindRowByInt(5), 0);
    EXPECT_EQ(table.FindRowByInt(6), 1);
    EXPECT_EQ(table.FindRowByInt(7), -1);
}

TEST(EXTable, KeyBuildFailuresWithoutMessages)
{
    // A float key column cannot be indexed.
    CDefineDataTable floatKey;
    CFormatData* format = floatKey.GetFormats().GetOrAdd("f");
    format->SetType(kTypeFloat);
    format->SetKey(true);
    std::string log;
    EXPECT_FALSE(floatKey.BuildKeyIndex(log));
    // A row without its key cell makes the counts differ.
    CDefineDataTable missing;
    format = missing.GetFormats().GetOrAdd("k");
    format->SetType(kTypeString);
    format->SetKey(true);
    missing.AddRow()->AddElement(1)->SetString("x");
    // This row has no cells, so there are two rows but one key. The build fails without a message,
    // and "x" can still be found.
    missing.AddRow();
    EXPECT_FALSE(missing.BuildKeyIndex(log));
    EXPECT_EQ(missing.FindRowByString("x"), 0);
    // No key column: the build succeeds and nothing is found.
    CDefineDataTable plain;
    plain.GetFormats().GetOrAdd("a")->SetType(kTypeInt);
    AddIntRow(plain, 1, 1);
    // With no key column there is nothing to index, which counts as success, but a lookup misses
    // even though a cell holds 1.
    EXPECT_TRUE(plain.BuildKeyIndex(log));
    EXPECT_EQ(plain.FindRowByInt(1), -1);
    EXPECT_EQ(log, "");
}

TEST(EXTable, DuplicateStringKeyNamesItsConstant)
{
    CDefineDataTable table;
    CFormatData* format = table.GetFormats().GetOrAdd("k");
    format->SetType(kTypeString);
    format->SetKey(true);
    table.AddRow()->AddElement(3)->SetString("a");
    CDefineData* second = table.AddRow()->AddElement(4);
    second->SetString("a");
    second->SetConstantName("NAME");
    std::string log;
    EXPECT_FALSE(table.BuildKeyIndex(log));
    // The line number is padded to four characters. Only the second cell has a constant name, so
    // only its message ends with one.
    EXPECT_EQ(log,
              "　   3行目: テーブルのキー値が重複しています【値：a】\n"_sj
              "　   4行目: テーブルのキー値が重複しています【値：a】【Ketri変数名：NAME】\n"_sj);
}

// A row or column out of range gives the default, and so does reading the integer cell as text.
TEST(EXTable, ReaderAnswersDefaultsOutsideItsCells)
{
    CDefineDataTable table;
    table.GetFormats().GetOrAdd("a")->SetType(kTypeInt);
    table.GetFormats().GetOrAdd("b")->SetType(kTypeString);
    CDefineDataArray* row = table.AddRow();
    row->AddElement(1)->SetInt(4);
    row->AddElement(1)->SetString("x");
    common::CStringWrapper text;
    table.GetString(&text, 0, 1, "d");
    EXPECT_EQ(text.GetString(), "x");
    table.GetString(&text, 1, 1, "d");
    EXPECT_EQ(text.GetString(), "d");
    table.GetString(&text, 0, 0, "d");
    EXPECT_EQ(text.GetString(), "d");
    EXPECT_EQ(table.GetInt(0, 0, -1), 4);
    EXPECT_EQ(table.GetInt(0, 2, -1), -1);
    EXPECT_EQ(table.GetInt(-1, 0, -1), -1);
    EXPECT_EQ(table.GetType(0, 1), kTypeString);
    EXPECT_FALSE(table.Exists(0, 2));
    EXPECT_EQ(table.GetColumnIndex("b"), 1);
    EXPECT_EQ(table.GetColumnIndex("c"), -1);
    EXPECT_EQ(table.GetColumnCount(), 2);
}

TEST(EXTree, TypesPathsAndDirectEntries)
{
    CDefineDataTree root("t", nullptr);
    root.AddChild("c1")->ValueOnDemand(1)->SetInt(3);
    CDefineDataTree* c2 = root.AddChild("c2");
    c2->AddChild("leaf")->ValueOnDemand(2)->SetString("s");
    // The dot is part of this child's name. The quoted path reaches it, whereas the bare path
    // looks for "b" under "a" and misses. FindEntry takes the name as it stands and looks at
    // direct children only.
    root.AddChild("a.b")->ValueOnDemand(3)->SetInt(11);
    EXPECT_EQ(root.GetType("c1"), kTypeInt);
    EXPECT_EQ(root.GetType("c2"), kTypeNode);
    EXPECT_EQ(root.GetType("missing"), kTypeNone);
    EXPECT_EQ(root.GetType("c2.leaf"), kTypeString);
    EXPECT_EQ(root.GetInt("\"a.b\"", 0), 11);
    EXPECT_EQ(root.GetInt("a.b", -1), -1);
    EXPECT_NE(root.FindEntry("a.b"), nullptr);
    EXPECT_EQ(root.FindEntry("c2.leaf"), nullptr);
    // Only c2 counts as empty, since it has children but no value. Its leaf is not a direct child
    // of the root, so two value entries remain.
    EXPECT_EQ(root.GetEmptyEntryCount(), 1);
    EXPECT_EQ(root.GetValueEntryCount(), 2);
    common::CStringWrapper name;
    // The index runs over value entries alone: c2 is passed over, and "a.b" is number 1.
    EXPECT_TRUE(root.GetValueEntryName(&name, 1));
    EXPECT_EQ(name.GetString(), "a.b");
    EXPECT_FALSE(root.GetEmptyEntryName(&name, 1));
    // Entry 0 exists, so it is the null target that makes this fail.
    EXPECT_FALSE(root.GetEmptyEntryName(nullptr, 0));
}

TEST(EXTree, SecondChildOfANameIsListedButNotFound)
{
    CDefineDataTree root("t", nullptr);
    root.AddChild("x")->ValueOnDemand(1)->SetInt(1);
    root.AddChild("x")->ValueOnDemand(2)->SetInt(2);
    EXPECT_EQ(root.GetInt("x", 0), 1);
    EXPECT_EQ(root.GetValueEntryCount(), 2);
    EXPECT_EQ(root.GetValueEntryNames(), (std::vector<std::string>{"x", "x"}));
    EXPECT_TRUE(root.RemoveChild("x"));
    // One "x" is still listed, but the second child cannot be reached by name, so it cannot be
    // removed by name either.
    EXPECT_FALSE(root.RemoveChild("x"));
    EXPECT_EQ(root.GetValueEntryCount(), 1);
}

// Both trees have "menu", so its children are joined under the target's node, while "top" moves
// over whole. The source is left without value entries.
TEST(EXTree, MergeMovesValuesAndReportsConflicts)
{
    CDefineDataTree target("n", nullptr);
    target.AddChild("menu")->AddChild("a")->ValueOnDemand(1)->SetInt(1);
    CDefineDataTree source("n", nullptr);
    source.AddChild("menu")->AddChild("b")->ValueOnDemand(2)->SetInt(2);
    source.AddChild("top")->ValueOnDemand(3)->SetInt(3);
    std::string log;
    ASSERT_TRUE(target.Merge(&source, log));
    EXPECT_EQ(target.GetInt("menu.a", 0), 1);
    EXPECT_EQ(target.GetInt("menu.b", 0), 2);
    EXPECT_EQ(target.GetInt("top", 0), 3);
    EXPECT_EQ(source.GetValueEntryCount(), 0);
    EXPECT_EQ(target.FindChild("menu")->GetParent(), &target);

    // "top" already holds a value in the target, so the merge fails and names it. The exact
    // comparison also shows that the successful merge logged nothing.
    CDefineDataTree again("n", nullptr);
    again.AddChild("top")->ValueOnDemand(4)->SetInt(4);
    EXPECT_FALSE(target.Merge(&again, log));
    EXPECT_EQ(log, "ツリー内に同名の定義名【top】が存在します\n"_sj);

    // The root names must match, even when the other tree is empty.
    CDefineDataTree other("m", nullptr);
    log.clear();
    EXPECT_FALSE(target.Merge(&other, log));
    EXPECT_EQ(log, "ノード名が一致していません\n"_sj);
}

TEST(EXFactory, PathsReachTreeNodesAndNamesEnumerate)
{
    CDefineDataFactory set;
    set.GetOrCreate("v", 1)->SetInt(1);
    CDefineData* tree = set.GetOrCreate("t", 2);
    tree->SetType(kTypeTree);
    tree->TreeOnDemand()->AddChild("x")->ValueOnDemand(3)->SetFloat(1.5f);
    EXPECT_EQ(set.GetOrCreate("v", 9)->GetLine(), 1);
    EXPECT_EQ(set.FindDefinition("t.x")->GetFloat(0.0f), 1.5f);
    EXPECT_EQ(set.FindDefinition("\"v\"")->GetInt(0), 1);
    EXPECT_EQ(set.FindTreeNode("t"), tree->GetTree());
    // "v" holds an integer, so there is no tree to descend into.
    EXPECT_EQ(set.FindTreeNode("v.x"), nullptr);
    EXPECT_TRUE(set.Exists("t.x"));
    EXPECT_FALSE(set.Exists("t.y"));
    std::string name;
    // Trees and plain values are numbered apart, so "t" and "v" are both at index 0 of their own
    // kind.
    EXPECT_TRUE(set.GetTreeName(0, name));
    EXPECT_EQ(name, "t");
    EXPECT_FALSE(set.GetTreeName(1, name));
    EXPECT_TRUE(set.GetValueName(0, name));
    EXPECT_EQ(name, "v");
    EXPECT_TRUE(set.Remove("v"));
    EXPECT_FALSE(set.Remove("v"));
    // Only "t" is left; "x" lives inside its tree and is not counted as a definition.
    EXPECT_EQ(set.GetCount(), 1);
}

}  // namespace
}  // namespace exfile
