// partsgen's choice of the rows that get a word form, on small lists: the
// accessors of the common model whose part is an int and whose values are
// words, the handlers the list marks fn:words, and no other row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "partsgen/partsengine_list.h"

namespace {

// A list of `count` rows read with the PartsEngine or the LumboEngine rules.
partsgen::SListProfile SmallListProfile(const char* library, int count)
{
    return {library, "small", "small_functions.tsv", count, "Parts"};
}

// The generated row of `number` in the dispatcher table.
std::string TableRow(const std::string& table, int number)
{
    const std::string start = "    {" + std::to_string(number) + ", ";
    const std::size_t at = table.find(start);
    return at == std::string::npos ? std::string() : table.substr(at, table.find('\n', at) - at);
}

TEST(PartsgenWordForms, TheModelAccessorsOfWordsAndTheMarkedHandlersGetOne)
{
    struct Case {
        const char* row;
        // The word form the row ends with; empty for none.
        const char* words;
    };
    const Case cases[] = {
        {"GetZ\tint\tint n\tcomponent\t0\tget:z", "ModelGetWordForm<&CGUIModel::z, std::int32_t, 0>()"},
        {"GetRotateZ\tfloat\tint n\tcomponent\t0.0\tat:rotation:2",
         "ModelGetAtWordForm<&CGUIModel::rotation, 2, float, 1>()"},
        {"SetShow\tvoid\tint n, bool value\tcomponent\t\tset:shown",
         "ModelSetWordForm<&CGUIModel::shown, bool>()"},
        {"SetAlpha\tvoid\tint n, int alpha\tcomponent\t\tclamp:alpha",
         "ModelSetClampedWordForm<&CGUIModel::alpha, std::int32_t>()"},
        {"SetAddColor\tvoid\tint n, int r, int g, int b\tcomponent\t\trgb:add",
         "ModelSetColorWordForm<&CGUIModel::add, std::int32_t>()"},
        {"SetAnchors\tvoid\tint n, bool a, bool b, bool c, bool d\tcomponent\t\tset4:anchor",
         "ModelSetFourWordForm<&CGUIModel::anchor, bool>()"},
        {"SetPos\tvoid\tint n, float x, float y\tcomponent\t\tfn:words",
         "&ryn3vm::plainhandler::Forms<&words::SetPos>::kNeverReachingWords"},
        // A string result, a reference, a string part, a view's part, a getter
        // of two arguments, a setter answering a value, values of two types,
        // a setter short of its values, a handler written one by one.
        {"GetLabel\tstring\tint n\tcomponent\t\tget:comment", ""},
        {"SetZByRef\tvoid\tint n, ref int z\tcomponent\t\tset:z", ""},
        {"SetZByName\tvoid\tstring n, int z\tcomponent\t\tset:z", ""},
        {"GetShownView\tbool\tint n\tview:0\tfalse\tget:shown", ""},
        {"GetZOf\tint\tint n, int m\tcomponent\t0\tget:z", ""},
        {"SetZAnswering\tint\tint n, int z\tcomponent\t0\tset:z", ""},
        {"SetMargins\tvoid\tint n, int a, bool b, int c, int d\tcomponent\t\tset4:margin", ""},
        {"SetRed\tvoid\tint n, int r\tcomponent\t\trgb:add", ""},
        {"Release\tvoid\tint n\tcomponent\t\tfn", ""},
    };
    std::string text = "# number\tname\tresult\targuments\tresolver\tdefault\tbinding\n";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        text += std::to_string(i) + "\t" + cases[i].row + "\n";
    }
    const partsgen::SListProfile profile =
        SmallListProfile("PartsEngine", static_cast<int>(std::size(cases)));
    std::vector<partsgen::SFunctionRow> rows;
    std::vector<std::string> errors;
    ASSERT_TRUE(partsgen::ReadFunctionList(text, rows, errors, profile)) << errors.front();
    const std::string table = partsgen::MakeDispatchTable(rows, profile);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string row = TableRow(table, static_cast<int>(i));
        SCOPED_TRACE(row);
        const std::string words = cases[i].words;
        if (words.empty()) {
            // Four fields: the number, the name, the declaration and the handler.
            EXPECT_EQ(row.find("WordForm"), std::string::npos);
            EXPECT_EQ(row.find("Words"), std::string::npos);
        } else {
            EXPECT_TRUE(row.ends_with(", " + words + "},"));
        }
    }
    // A marked handler is declared as any other written one by one.
    EXPECT_NE(partsgen::MakeHandlerDeclarations(rows, profile).find("ScriptValue SetPos("),
              std::string::npos);
}

// A mark the handler cannot carry is an error of the list, as is a mark in a
// list whose library has no word forms.
TEST(PartsgenWordForms, AMarkedHandlerOfOtherThanWordsIsAnError)
{
    struct Case {
        const char* library;
        const char* row;
    };
    const Case cases[] = {
        {"PartsEngine", "0\tSaveThumbnail\tbool\tstring fileName, int width\tengine\tfalse\tfn:words\n"},
        {"PartsEngine", "0\tGetClickSound\tstring\t\tengine\t\tfn:words\n"},
        {"PartsEngine", "0\tPopController\tvoid\tarray<int> numbers, int number\tengine\t\tfn:words\n"},
        {"LumboEngine", "0\tGetCount\tint\tint p\tplugin\t0\tfn:words\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        std::vector<partsgen::SFunctionRow> rows;
        std::vector<std::string> errors;
        EXPECT_FALSE(partsgen::ReadFunctionList(c.row, rows, errors, SmallListProfile(c.library, 1)));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0],
                  "line 1: a word form (fn:words) takes ints, floats and bools and answers one or nothing");
    }
}

}  // namespace
