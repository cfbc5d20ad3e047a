/*
 * Builds sets of definitions in memory, turns them into text and checks the exact bytes, and
 * parses the text again to see that nothing was lost. A central helper does the check, the write,
 * the parse and the comparison in that order. It is fed by random sets from a seeded generator and
 * by hand-made sets that each aim at one rule. Sets that the text cannot hold must be turned down
 * by the check made before writing. The last group of tests leaves the text mostly aside and pins
 * how definitions are created, moved and removed by dotted paths, including what a refused call
 * leaves behind.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "data/ex_define_table.h"
#include "data/ex_text_analyser.h"
#include "data/ex_text_writer.h"
#include "ex_model_compare.h"
#include "ex_text_parse.h"

namespace exfile {
namespace {

// Writes, reads back, compares, and writes again: the promise of the writer.
void ExpectRoundTrip(const CDefineDataFactory& set)
{
    // The check comes first because the writer also returns text for a set that the check refuses,
    // as the test of deep trees shows. A failed ASSERT leaves only this helper, so a caller's loop
    // goes on with its next case.
    std::string problem;
    ASSERT_TRUE(CanWriteAsText(set, problem)) << problem;
    const std::string text = WriteDefinitionsAsText(set);
    CDefineDataFactory back;
    std::string log;
    ASSERT_TRUE(ParseText(text, back, log)) << log << "\n" << text;
    // The comparison returns an empty string for equal sets and otherwise a text that the failure
    // prints.
    EXPECT_EQ(testing::CModelCompare().Sets(set, back), "") << text;
    // Equal bytes catch what a value comparison can miss: 0.0 equals -0.0 as a number, but a lost
    // sign would turn -0.000000 into 0.000000 here.
    EXPECT_EQ(WriteDefinitionsAsText(back), text);
}

// Type words, digits first, spaces, the full-width space, quotes, backslashes,
// Japanese only, half-width katakana, a line feed, the empty name.
const std::vector<std::string> kHardNames = {
    "const",     "int",           "string",  "float",       "key",       "true",    "false",   "9lives",
    "two words", "全角　空白"_sj, "q\"uote", "back\\slash", "日本語"_sj, "ｶﾀｶﾅ"_sj, "ソ表"_sj, "line\nfeed",
    "",          "#define",       "db",      "plain_Name1",
};

// Values that six decimals or a careless parser would spoil. 1e-7f would become 0.000000 with six
// decimals, and 16777217 has no float of its own, so the literal is already 16777216.
const std::vector<float> kFloats = {
    1e-7f, 0.1f, 16777217.0f, -0.0f, 0.5f, -123.456f, 3.4e38f, 1e-30f, 0.0f, 7.0f,
};

// In Shift-JIS the second byte of ソ, 表 and 示's neighbour can matter: ソ and 表 both end in 0x5C, the
// code of the backslash, so escaping byte by byte would damage them.
const std::vector<std::string> kStrings = {
    "", "plain", "line\nfeed", "quote\"", "back\\slash\\", "ソ表示"_sj, "全角　空白"_sj, "tab\there", "ｶﾅ"_sj,
};

// Makes a random set that must be writable, so its choices stay inside the limits that the refusal
// test lists: no empty arrays, no tables without columns, no short rows, no repeated keys. The
// same seed repeats the same set with one standard library; another library may spread the numbers
// differently.
class CGenerator {
public:
    explicit CGenerator(unsigned seed) : random_(seed) {}

    void Fill(CDefineDataFactory& set)
    {
        const int count = Below(12) + 1;
        for (int i = 0; i < count; ++i) {
            // The number keeps names apart but also disarms them: int becomes int4, which is no
            // longer a type word. The empty name becomes a name of digits only.
            std::string name =
                kHardNames[static_cast<std::size_t>(Below(static_cast<int>(kHardNames.size())))] +
                std::to_string(i);
            if (i % 3 == 0) {
                // Every third definition takes a hard name without a number, so the reserved words
                // are met as they are. With at most 12 definitions these are the entries 0, 3, 6
                // and 9.
                name = kHardNames[static_cast<std::size_t>(i) % kHardNames.size()];
            }
            // A name already in the set is skipped, so no definition is filled twice with
            // different types.
            if (set.Find(name) != nullptr) {
                continue;
            }
            CDefineData& definition = *set.GetOrCreate(name, -1);
            // Of six equal outcomes, two give a scalar, one an array, one a table and two a tree.
            switch (Below(6)) {
                case 0:
                case 1:
                    Scalar(definition);
                    break;
                case 2:
                    Array(definition);
                    break;
                case 3:
                    Table(definition);
                    // The attribute is tossed for tables and trees only; scalars and arrays are
                    // left without a call to set it.
                    definition.SetAttribute(Below(2) == 0);
                    break;
                default:
                    definition.SetType(kTypeTree);
                    definition.SetAttribute(Below(2) == 0);
                    Nodes(*definition.TreeOnDemand(), 1);
                    break;
            }
        }
    }

private:
    // Gives 0 to n - 1. The distribution needs n to be at least 1.
    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    // Names a column or a tree node. The full stop is allowed here because the name is handed over
    // whole and not as a path; a top-level name with one is refused. The index keeps siblings
    // apart, as in int.0 and int.1.
    std::string Name(int index)
    {
        return kHardNames[static_cast<std::size_t>(Below(static_cast<int>(kHardNames.size())))] + "." +
               std::to_string(index);
    }

    // Type 0 means any of the three kinds. A type that is neither int nor float ends in the
    // default branch and gets a string.
    void Scalar(CDefineData& value, int type = 0)
    {
        switch (type != 0 ? type : Below(3) + 1) {
            case kTypeInt: {
                // INT_MIN is the hard one: its digits without the sign, 2147483648, do not fit
                // into an int.
                const std::int32_t ints[] = {0, -1, 42, INT_MIN, INT_MAX, -100000};
                // The generator yields 32 random bits, so the cast covers the whole range of int,
                // negative values included.
                value.SetInt(Below(2) == 0 ? ints[Below(6)] : static_cast<std::int32_t>(random_()));
                break;
            }
            case kTypeFloat:
                value.SetFloat(kFloats[static_cast<std::size_t>(Below(static_cast<int>(kFloats.size())))]);
                break;
            default:
                value.SetString(kStrings[static_cast<std::size_t>(Below(static_cast<int>(kStrings.size())))]);
                break;
        }
    }

    // Makes one to four elements. Each picks its own kind, so one array can mix ints, floats and
    // strings.
    void Array(CDefineData& definition)
    {
        definition.SetType(kTypeArray);
        const int count = Below(4) + 1;
        for (int i = 0; i < count; ++i) {
            Scalar(*definition.ArrayOnDemand()->AddElement(-1));
        }
    }

    void Table(CDefineData& definition)
    {
        definition.SetType(kTypeTable);
        CDefineDataTable& table = *definition.TableOnDemand();
        // At least one column, since a table without columns cannot be written. Only the first may
        // be the key, and a key is an int or a string, never a float.
        const int columns = Below(3) + 1;
        const bool keyed = Below(2) == 0;
        for (int c = 0; c < columns; ++c) {
            CFormatData& format = *table.GetFormats().GetOrAdd(Name(c));
            format.SetType(c == 0 && keyed ? (Below(2) == 0 ? kTypeInt : kTypeString) : Below(3) + 1);
            format.SetKey(c == 0 && keyed);
        }
        // Zero rows are wanted too: such a table is written as a bare column declaration.
        const int rows = Below(4);
        for (int r = 0; r < rows; ++r) {
            CDefineDataArray& row = *table.AddRow();
            // Every row gets a cell for each column, because a short row is refused.
            for (int c = 0; c < columns; ++c) {
                CDefineData& cell = *row.AddElement(-1);
                const std::int32_t type = table.GetFormats().GetFormat(c)->GetType();
                if (c == 0 && keyed) {
                    // Keys stay distinct: the reader refuses repeated ones.
                    if (type == kTypeInt) {
                        // Rows 0, 1 and 2 get the keys -3, 4 and 11, so a negative key is covered
                        // as well.
                        cell.SetInt(r * 7 - 3);
                    } else {
                        cell.SetString("key" + std::to_string(r));
                    }
                } else {
                    // Text columns hold numbers of either kind as well.
                    Scalar(cell, type == kTypeString ? 0 : type);
                }
            }
        }
    }

    // Gives the node one to three children, because a tree without nodes is refused. A child
    // either holds a value or has children of its own, never both.
    void Nodes(CDefineDataTree& node, int depth)
    {
        const int count = Below(3) + 1;
        for (int i = 0; i < count; ++i) {
            CDefineDataTree& child = *node.AddChild(Name(i));
            // Above level 6, kinds 3 and 4 go deeper, so two children in five recurse. At level 6
            // only the three kinds with a value remain, which bounds the depth.
            const int kind = depth >= 6 ? Below(3) : Below(5);
            if (kind == 0) {
                Scalar(*child.ValueOnDemand(-1));
            } else if (kind == 1) {
                Array(*child.ValueOnDemand(-1));
            } else if (kind == 2) {
                Table(*child.ValueOnDemand(-1));
            } else {
                Nodes(child, depth + 1);
            }
        }
    }

    std::mt19937 random_;
};

TEST(EXTextWriter, GeneratedSetsReadBackToTheSameModelAndTheSameBytes)
{
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(seed);
        CDefineDataFactory set;
        // A new generator for each seed lets a failing seed be run alone and still give the same
        // set.
        CGenerator(seed).Fill(set);
        ExpectRoundTrip(set);
    }
}

TEST(EXTextWriter, NamesAreQuotedWhenBareTheyWouldReadOtherwise)
{
    struct Case {
        std::string name;
        // The name as it must stand in the text, quotes and escapes included.
        std::string written;
    };
    // A name stays bare if it reads back as a name. A real backslash forces quotes and is doubled,
    // while ソ表, whose characters end in the same byte, stays bare: the bytes must be taken in
    // pairs.
    const std::vector<Case> cases = {
        {"plain_Name1", "plain_Name1"},
        {"日本語"_sj, "日本語"_sj},
        {"ｶﾀｶﾅ"_sj, "ｶﾀｶﾅ"_sj},
        {"int", "\"int\""},
        {"true", "\"true\""},
        {"9lives", "\"9lives\""},
        {"two words", "\"two words\""},
        {"全角　空白"_sj, "\"全角　空白\""_sj},
        {"q\"uote", "\"q\\\"uote\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"", "\"\""},
        {"ソ表"_sj, "ソ表"_sj},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDefineDataFactory set;
        set.GetOrCreate(c.name, -1)->SetInt(1);
        // Lines end in a carriage return and a line feed, and a blank line follows the definition.
        EXPECT_EQ(WriteDefinitionsAsText(set), c.written + " = 1\r\n\r\n");
        ExpectRoundTrip(set);
    }
}

TEST(EXTextWriter, FloatsReadBackExactly)
{
    struct Case {
        float value;
        // Empty where the exact digits are not pinned and only the round trip counts.
        std::string written;
    };
    // Six decimals are the usual form, and more appear when six would not read back to the same
    // float: 1e-7f gets a seventh. The nearest float to -123.456 shows as -123.456001. The
    // smallest denormals need far more digits, so they test the reader as much as the writer.
    const std::vector<Case> cases = {
        {0.5f, "0.500000"},
        {1e-7f, "0.0000001"},
        {0.1f, "0.100000"},
        {16777217.0f, "16777216.000000"},
        {-0.0f, "-0.000000"},
        {1e-30f, ""},
        {-123.456f, "-123.456001"},
        {std::numeric_limits<float>::max(), ""},
        {std::numeric_limits<float>::min(), ""},
        {std::numeric_limits<float>::denorm_min(), ""},
        {-std::numeric_limits<float>::denorm_min(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        CDefineDataFactory set;
        set.GetOrCreate("f", -1)->SetFloat(c.value);
        if (!c.written.empty()) {
            EXPECT_EQ(WriteDefinitionsAsText(set), "f = " + c.written + "\r\n\r\n");
        }
        ExpectRoundTrip(set);
    }
}

// The definitions are created as t, b, tree, a and must come out as scalar, array, table, tree.
// These names would also fit alphabetical order; the names z, t, n in the next test rule that out.
TEST(EXTextWriter, LayoutAndGroupOrder)
{
    CDefineDataFactory set;
    CDefineData& table = *set.GetOrCreate("t", -1);
    table.SetType(kTypeTable);
    CFormatData& id = *table.TableOnDemand()->GetFormats().GetOrAdd("id");
    id.SetType(kTypeInt);
    id.SetKey(true);
    table.TableOnDemand()->GetFormats().GetOrAdd("v")->SetType(kTypeFloat);
    CDefineDataArray& row = *table.TableOnDemand()->AddRow();
    // Cells are added in the order of the columns: id first, then v.
    row.AddElement(-1)->SetInt(1);
    row.AddElement(-1)->SetFloat(0.5f);
    CDefineData& array = *set.GetOrCreate("b", -1);
    array.SetType(kTypeArray);
    array.ArrayOnDemand()->AddElement(-1)->SetInt(1);
    array.ArrayOnDemand()->AddElement(-1)->SetInt(2);
    // The path creates the node x on the way to y. In the text a node has one star and tab per
    // level, so y stands behind two.
    set.GetOrCreateByPath("tree.x.y")->SetString("s");
    set.GetOrCreate("a", -1)->SetInt(1);
    // A definition without a value leaves no line in the text, and the comparison after reading
    // back must accept its absence.
    set.GetOrCreate("nothing", -1);
    EXPECT_EQ(WriteDefinitionsAsText(set),
              "a = 1\r\n\r\n"
              "b = [1, 2]\r\n\r\n"
              "t(key int id, float v)\r\n{\r\n\t1, 0.500000;\r\n}\r\n\r\n"
              "tree\r\n*\tx\r\n*\t*\ty = \"s\"\r\n\r\n");
    ExpectRoundTrip(set);
}

TEST(EXTextWriter, TableWithoutRowsIsAColumnDeclaration)
{
    CDefineDataFactory set;
    ASSERT_TRUE(set.AddIntColumn("t", "a", true));
    // The dotted path puts the table at the node t of a tree n, apart from the top-level table t.
    ASSERT_TRUE(set.AddStringColumn("n.t", "s", false));
    set.GetOrCreate("z", -1)->SetInt(3);
    // Without rows a semicolon takes the place of the braces, both at the top level and at a node.
    EXPECT_EQ(WriteDefinitionsAsText(set), "z = 3\r\n\r\nt(key int a);\r\n\r\nn\r\n*\tt(string s);\r\n\r\n");
    ExpectRoundTrip(set);
}

TEST(EXTextWriter, RefusesWhatTheTextCannotHold)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*make)(CDefineDataFactory&);
    };
    // The editing calls let these states arise, so the check before writing has to find them. In
    // Shift-JIS 0x82 and 0x91 open a two-byte character: before a quote or at the end of a string,
    // such a byte would claim the closing quote as its second half.
    const std::vector<Case> cases = {
        {"carriage return", [](CDefineDataFactory& s) { s.GetOrCreate("a", -1)->SetString("x\ry"); }},
        {"carriage return in a node name",
         [](CDefineDataFactory& s) {
             s.GetOrCreate("a", -1)->SetType(kTypeTree);
             s.Find("a")->TreeOnDemand()->AddChild("x\r")->ValueOnDemand(-1)->SetInt(1);
         }},
        {"cut double-byte character",
         [](CDefineDataFactory& s) { s.GetOrCreate("a", -1)->SetString("x\x82"); }},
        {"lead byte before a quote",
         [](CDefineDataFactory& s) { s.GetOrCreate("a", -1)->SetString("x\x82\"y"); }},
        {"lead byte before a full stop in a node name",
         [](CDefineDataFactory& s) {
             s.GetOrCreate("a", -1)->SetType(kTypeTree);
             // The name goes straight to AddChild, since a path uses the full stop as its
             // separator.
             s.Find("a")->TreeOnDemand()->AddChild("x\x91.b")->ValueOnDemand(-1)->SetInt(1);
         }},
        {"full stop", [](CDefineDataFactory& s) { s.GetOrCreate("a.b", -1)->SetInt(1); }},
        {"NaN", [](CDefineDataFactory& s) { s.GetOrCreate("a", -1)->SetFloat(std::nanf("")); }},
        {"infinity",
         [](CDefineDataFactory& s) { s.AppendArrayFloat("a", -std::numeric_limits<float>::infinity()); }},
        {"empty array", [](CDefineDataFactory& s) { s.GetOrCreate("a", -1)->SetType(kTypeArray); }},
        {"table without columns", [](CDefineDataFactory& s) { s.GetOrCreate("a", -1)->SetType(kTypeTable); }},
        {"short row",
         [](CDefineDataFactory& s) {
             // Two columns but one cell, so the only row stays short.
             s.AddIntColumn("a", "x", false);
             s.AddIntColumn("a", "y", false);
             s.AppendTableInt("a", 1);
         }},
        {"float in an int column",
         [](CDefineDataFactory& s) {
             s.AddIntColumn("a", "x", false);
             // The cell stays in the table although its column is of another type. Only text
             // columns may hold numbers of another kind.
             s.AppendTableFloat("a", 1.5f);
         }},
        {"repeated key",
         [](CDefineDataFactory& s) {
             s.AddStringColumn("a", "k", true);
             s.AppendTableString("a", "same");
             s.AppendTableString("a", "same");
         }},
        {"tree without nodes", [](CDefineDataFactory& s) { s.CreateTreePath("a"); }},
        {"table in an array",
         [](CDefineDataFactory& s) {
             s.AppendArrayInt("a", 1);
             // Array elements may be scalars only; the int before it shows that one bad element is
             // enough.
             s.Find("a")->ArrayOnDemand()->AddElement(-1)->SetType(kTypeTable);
         }},
        {"twin sibling nodes",
         [](CDefineDataFactory& s) {
             s.GetOrCreateByPath("a.x")->SetInt(1);
             // AddChild puts a second x beside the first, where the path call would have found the
             // existing one.
             s.Find("a")->TreeOnDemand()->AddChild("x")->ValueOnDemand(-1)->SetInt(2);
         }},
        {"tree as a node's value",
         [](CDefineDataFactory& s) { s.GetOrCreateByPath("a.x")->SetType(kTypeTree); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDefineDataFactory set;
        // A writable definition goes in as well, so one bad definition must be enough to refuse
        // the whole set.
        set.GetOrCreate("fine", -1)->SetInt(1);
        c.make(set);
        std::string problem;
        EXPECT_FALSE(CanWriteAsText(set, problem));
        EXPECT_NE(problem.find("a"), std::string::npos) << problem;
    }
}

TEST(EXTextWriter, TreesAsDeepAsTheReaderFollows)
{
    for (const int depth : {1, 2, 100, 256, 257}) {
        SCOPED_TRACE(depth);
        CDefineDataFactory set;
        std::string path = "deep";
        for (int i = 0; i < depth; ++i) {
            // Depth 1 gives deep.n0, so the number counts the nodes below the definition and not
            // the definition itself.
            path += ".n" + std::to_string(i);
        }
        set.GetOrCreateByPath(path)->SetFloat(0.25f);
        std::string problem;
        // 256 levels are the last that pass. At 257 the check must refuse, and parsing the text
        // written anyway must fail too, which shows that the check and the reader share one limit.
        if (depth <= 256) {
            ExpectRoundTrip(set);
        } else {
            EXPECT_FALSE(CanWriteAsText(set, problem));
            CDefineDataFactory back;
            std::string log;
            EXPECT_FALSE(ParseText(WriteDefinitionsAsText(set), back, log));
        }
    }
}

TEST(EXTextWriter, LineFeedsAndNumbersInTextColumnsReadBack)
{
    CDefineDataFactory set;
    set.GetOrCreate("s", -1)->SetString("one\ntwo");
    ASSERT_TRUE(set.AddStringColumn("t", "s", false));
    EXPECT_TRUE(set.AppendTableString("t", "x"));
    // The cell is kept though its column is of another type, and the text holds it.
    EXPECT_FALSE(set.AppendTableInt("t", 5));
    // The line feed is written as an escape, so the definition stays on one line. The 5 has no
    // quotes, which lets it come back as an int and not as the string 5.
    EXPECT_EQ(WriteDefinitionsAsText(set),
              "s = \"one\\ntwo\"\r\n\r\nt(string s)\r\n{\r\n\t\"x\";\r\n\t5;\r\n}\r\n\r\n");
    ExpectRoundTrip(set);
}

TEST(EXDefinitionEditing, SettingAtANodePathRetypesIntoATree)
{
    CDefineDataFactory set;
    set.GetOrCreate("a", -1)->SetInt(7);
    // The path needs a to be a tree, so its old value 7 is dropped and a becomes one.
    ASSERT_TRUE(CDefineDataFactory::SetIntValue(set.GetOrCreateByPath("a.b"), 5));
    EXPECT_EQ(set.Find("a")->GetType(), kTypeTree);
    EXPECT_EQ(set.FindDefinition("a.b")->GetInt(0), 5);
    // A value at a node that had children replaces them.
    set.GetOrCreateByPath("a.b.c")->SetInt(1);
    // Now b is a node with the child c. Giving b a value removes c, since a node has either a
    // value or children.
    set.GetOrCreateByPath("a.b")->SetInt(2);
    EXPECT_EQ(set.FindTreeNode("a.b.c"), nullptr);
    EXPECT_EQ(set.FindDefinition("a.b")->GetInt(0), 2);
}

TEST(EXDefinitionEditing, RemovingTheLastLeafPrunesTheTree)
{
    CDefineDataFactory set;
    set.GetOrCreateByPath("a.b.c")->SetInt(1);
    // Removing c leaves b empty, and then a, so both go too; a tree without nodes could not be
    // written.
    EXPECT_TRUE(set.RemoveByPath("a.b.c"));
    EXPECT_EQ(set.Find("a"), nullptr);

    set.GetOrCreateByPath("a.b.c")->SetInt(1);
    set.GetOrCreateByPath("a.x")->SetInt(2);
    EXPECT_TRUE(set.RemoveByPath("a.b.c"));
    // The pruning stops at a, because x still hangs there. b is gone already, so removing it below
    // reports false.
    EXPECT_EQ(set.FindTreeNode("a.b"), nullptr);
    EXPECT_EQ(set.FindDefinition("a.x")->GetInt(0), 2);
    EXPECT_FALSE(set.RemoveByPath("a.b"));
    EXPECT_TRUE(set.RemoveByPath("a"));
    EXPECT_TRUE(set.IsEmpty());
}

TEST(EXDefinitionEditing, Moves)
{
    CDefineDataFactory set;
    set.GetOrCreate("a", -1)->SetInt(1);
    set.GetOrCreateByPath("c.d")->SetInt(2);
    // The target is taken, so the move is refused and both values stay as they were.
    EXPECT_FALSE(set.MoveDefinition("a", "c.d"));
    EXPECT_EQ(set.Find("a")->GetInt(0), 1);
    EXPECT_EQ(set.FindDefinition("c.d")->GetInt(0), 2);

    EXPECT_TRUE(set.MoveDefinition("a", "c.e"));
    EXPECT_EQ(set.Find("a"), nullptr);
    EXPECT_EQ(set.FindDefinition("c.e")->GetInt(0), 1);

    EXPECT_TRUE(set.MoveDefinition("c.d", "top"));
    EXPECT_EQ(set.Find("top")->GetInt(0), 2);

    // A whole tree, then a subtree; never into itself.
    EXPECT_FALSE(set.MoveDefinition("c", "c.inner"));
    // The tree c becomes the node u of a new tree t, so c.e is now found at t.u.e.
    EXPECT_TRUE(set.MoveDefinition("c", "t.u"));
    EXPECT_EQ(set.Find("c"), nullptr);
    EXPECT_EQ(set.FindDefinition("t.u.e")->GetInt(0), 1);
    // Moving the only node out of t empties it, so the source side is pruned as after a removal.
    EXPECT_TRUE(set.MoveDefinition("t.u", "w"));
    EXPECT_EQ(set.Find("t"), nullptr);
    EXPECT_EQ(set.FindDefinition("w.e")->GetInt(0), 1);
    // Only e was left in w, since d moved out to top before, so w goes with it.
    EXPECT_TRUE(set.RemoveByPath("w.e"));
    EXPECT_EQ(set.Find("w"), nullptr);
    EXPECT_FALSE(set.MoveDefinition("missing", "x"));
}

TEST(EXDefinitionEditing, EmptyPathsAndEmptyPartsMakeNothing)
{
    CDefineDataFactory set;
    set.GetOrCreate("a", -1)->SetInt(9);
    // The empty part stands alone, in the middle, at the end, at the start and deeper down. An
    // empty name is allowed when given directly, but not as a part of a path.
    for (const std::string path : {"", "a..b", "a.", ".a", "a.b..c"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(set.GetOrCreateByPath(path), nullptr);
        EXPECT_EQ(set.CreateTreePath(path), nullptr);
        EXPECT_FALSE(set.RemoveByPath(path));
        EXPECT_FALSE(set.MoveDefinition(path, "z"));
        // Here the source is good and only the target is bad, so a must stay where it is.
        EXPECT_FALSE(set.MoveDefinition("a", path));
        EXPECT_FALSE(set.AppendArrayInt(path, 1));
        EXPECT_FALSE(set.AddIntColumn(path, "c", false));
        EXPECT_FALSE(set.AppendTableInt(path, 1));
    }
    // A path such as a..b starts with an existing int. The whole path must be checked before a is
    // turned into a tree, or a refused call would destroy the 9.
    EXPECT_EQ(set.GetCount(), 1);
    EXPECT_EQ(set.Find("a")->GetType(), kTypeInt);
    EXPECT_EQ(set.Find("a")->GetInt(0), 9);
    // A null definition, which a refused path yields, gives false, so the two calls can be nested.
    EXPECT_FALSE(CDefineDataFactory::SetIntValue(nullptr, 1));
}

TEST(EXDefinitionEditing, ColumnsAndCells)
{
    CDefineDataFactory set;
    // There are no columns yet, so there is nowhere to put the cell.
    EXPECT_FALSE(set.AppendTableInt("t", 1));
    EXPECT_TRUE(set.AddIntColumn("t", "id", true));
    // A second key column is refused and not added, so f becomes column 1 and the count stays 2.
    EXPECT_FALSE(set.AddStringColumn("t", "name", true));
    EXPECT_TRUE(set.AddFloatColumn("t", "f"));
    EXPECT_FALSE(set.Find("t")->GetTable()->GetFormats().GetFormat(1)->IsKey());
    EXPECT_EQ(set.Find("t")->GetTable()->GetFormats().GetCount(), 2);
    // Cells fill the last row from left to right and a full row opens the next: six cells in two
    // columns give three rows. The int must come first, as id is column 0.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(set.AppendTableInt("t", i));
        EXPECT_TRUE(set.AppendTableFloat("t", 0.25f));
    }
    const CDefineDataTable& table = *set.Find("t")->GetTable();
    EXPECT_EQ(table.CountRows(), 3);
    EXPECT_EQ(table.GetRow(2)->GetCount(), 2);
    ExpectRoundTrip(set);
}

TEST(EXDefinitionEditing, OneIntColumnGivesOneRowPerCell)
{
    CDefineDataFactory set;
    ASSERT_TRUE(set.AddIntColumn("t", "n", false));
    EXPECT_TRUE(set.AppendTableInt("t", 1));
    EXPECT_TRUE(set.AppendTableInt("t", 2));
    EXPECT_TRUE(set.AppendTableInt("t", 3));
    // False reports the wrong kind, yet the float is kept and opens a fourth row. Such a table
    // cannot be written, so no round trip follows.
    EXPECT_FALSE(set.AppendTableFloat("t", 4.0f));
    const CDefineDataTable& table = *set.Find("t")->GetTable();
    ASSERT_EQ(table.CountRows(), 4);
    EXPECT_EQ(table.GetRow(3)->GetElement(0)->GetType(), kTypeFloat);
}

}  // namespace
}  // namespace exfile
