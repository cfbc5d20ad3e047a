// The one-line text box's model: its setters' changed flag, its save form with
// the font colours blue first, the load's failure at any cut, the dump and
// the definition keys, which read a dump back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "data/ex_reader_factory.h"
#include "parts/controls/dump_text.h"
#include "parts/controls/text_box_model.h"
#include "support/ex_tree_text.h"

namespace {

using namespace partsengine;

using testsupport::CEXTree;

// Copying with memcpy works at an offset that is not aligned for an int. Nothing is checked
// against the size, so offset + 4 must lie within the vector.
int32_t IntAt(const std::vector<uint8_t>& bytes, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// Gives each field it sets a value other than its default, so a field that a save, load or dump
// drops shows up in ExpectSameTextBox. Of each box colour just one part differs.
CGUITextBoxModel SampleTextBox()
{
    CGUITextBoxModel model;
    model.width = 321;
    model.height = 44;
    model.SetTextProperty(textsurface::CTextSurfaceProperty(1, 18, 10, 20, 30, 1.5f, 2.0f, 40, 50, 60));
    model.readOnly = true;
    model.maxCharacters = 40;
    // The quote and the backslash make the dump escape its text, and the two-byte characters test
    // the encoding. Seven characters stay well under the maximum of 40 set on the line before, so
    // SetText keeps them whole.
    model.SetText(std::string("a\"b\\c") + "日本"_sj);
    // 300 and -5 lie outside 0 to 255 on purpose: the round trips expect these box colours back
    // unclamped, unlike the font colours in DefinitionDefaults.
    model.backgroundColour[0] = 300;
    model.readOnlyBackgroundColour[1] = -5;
    model.frameColour[2] = 7;
    model.selectionColour[0] = 8;
    model.SetCGName("枠"_sj);
    model.characterSpacing = -2;
    model.inputState = false;
    return model;
}

// Leaves out the changed flag, which loading sets by itself. The checks are EXPECTs, so one run
// reports each differing field.
void ExpectSameTextBox(const CGUITextBoxModel& a, const CGUITextBoxModel& b)
{
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_TRUE(a.font == b.font);
    EXPECT_EQ(a.readOnly, b.readOnly);
    EXPECT_EQ(a.text, b.text);
    EXPECT_EQ(a.maxCharacters, b.maxCharacters);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(a.backgroundColour[i], b.backgroundColour[i]);
        EXPECT_EQ(a.readOnlyBackgroundColour[i], b.readOnlyBackgroundColour[i]);
        EXPECT_EQ(a.frameColour[i], b.frameColour[i]);
        EXPECT_EQ(a.selectionColour[i], b.selectionColour[i]);
    }
    EXPECT_EQ(a.cgName, b.cgName);
    EXPECT_EQ(a.characterSpacing, b.characterSpacing);
    EXPECT_EQ(a.inputState, b.inputState);
}

TEST(TextBox, SettersMarkChangedOnlyOnADifference)
{
    CGUITextBoxModel model;
    model.changed = false;
    // Hands the model the values it already holds; the empty strings below equal the defaults too,
    // so none of the three calls may raise the flag.
    model.SetTextProperty(model.font);
    model.SetCGName("");
    model.SetText("");
    EXPECT_FALSE(model.changed);
    model.SetCGName("x");
    EXPECT_TRUE(model.changed);

    // The maximum counts characters, not bytes: one letter and three two-byte characters make 4,
    // and the cut to 3 leaves 5 bytes.
    model.maxCharacters = 3;
    model.SetText("a" + std::string("日本語"_sj));
    EXPECT_EQ(model.text, "a" + std::string("日本"_sj));
    // Zero is a real limit that lets no text in, not a sign for unlimited.
    model.maxCharacters = 0;
    model.SetText("abc");
    EXPECT_EQ(model.text, "");

    CGUITextBoxModel defaults;
    EXPECT_EQ(defaults.font.GetSize(), 24);
    EXPECT_EQ(defaults.font.GetColour(0), 0);
    EXPECT_EQ(defaults.font.GetColour(3), 255);
}

TEST(TextBox, SaveWritesFontColoursBlueFirstAndLoadRestoresThem)
{
    const CGUITextBoxModel model = SampleTextBox();
    fileimage::CFileImageMaker maker;
    model.Save(maker);
    // Width, height, type, size, then the font colour blue, green, red.
    EXPECT_EQ(IntAt(maker.bytes, 16), 30);
    // Four 32-bit values fill bytes 0 to 15, so blue 30 stands at 16, green 20 here and red 10 at
    // 24.
    EXPECT_EQ(IntAt(maker.bytes, 20), 20);
    EXPECT_EQ(IntAt(maker.bytes, 24), 10);

    CGUITextBoxModel loaded;
    // Cleared first, so that the check below shows ReadFields raising it.
    loaded.changed = false;
    fileimage::CFileImageAnalyser in(maker.bytes.data(), static_cast<int32_t>(maker.bytes.size()));
    ASSERT_TRUE(loaded.ReadFields(in));
    ExpectSameTextBox(model, loaded);
    EXPECT_TRUE(loaded.changed);
    EXPECT_EQ(loaded.font.GetColour(3), 255);
}

TEST(TextBox, LoadFailsAtEveryCutOfTheData)
{
    fileimage::CFileImageMaker maker;
    SampleTextBox().Save(maker);
    // Tries each prefix from no bytes up to one byte short of the whole, so cuts inside numbers
    // and inside strings are both met. A fresh model keeps one failed read from touching the next.
    for (size_t size = 0; size < maker.bytes.size(); ++size) {
        CGUITextBoxModel model;
        fileimage::CFileImageAnalyser in(maker.bytes.data(), static_cast<int32_t>(size));
        EXPECT_FALSE(model.ReadFields(in)) << size;
    }
}

TEST(TextBox, LoadCutsTheTextToTheMaximum)
{
    CGUITextBoxModel model;
    // Written straight into the field, because SetText would apply the maximum. The save thus
    // carries six characters beside a limit of 4, and the load has to cut them.
    model.text = "abcdef";
    model.maxCharacters = 4;
    fileimage::CFileImageMaker maker;
    model.Save(maker);
    CGUITextBoxModel loaded;
    fileimage::CFileImageAnalyser in(maker.bytes.data(), static_cast<int32_t>(maker.bytes.size()));
    ASSERT_TRUE(loaded.ReadFields(in));
    EXPECT_EQ(loaded.text, "abcd");
}

TEST(TextBox, DumpLinesInOrder)
{
    CGUITextBoxModel model;
    model.text = "q\"";
    std::string out;
    CDumpText dump("", out);
    EXPECT_TRUE(model.Dump(dump));
    // Comparing the whole output as one string pins the order of the lines, the CRLF endings, the
    // six decimals, the flags as 0 or 1 and the escaped quote.
    const std::string expected =
        std::string("サイズ = [200, 30]\r\n"_sj) + "フォントタイプ = 0\r\n"_sj +
        "フォントサイズ = 24\r\n"_sj + "フォント色 = [0, 0, 0]\r\n"_sj + "フォント太さ = 0.000000\r\n"_sj +
        "フォント縁取り = 0.000000\r\n"_sj + "フォント縁取り色 = [0, 0, 0]\r\n"_sj +
        "読み取り専用 = 0\r\n"_sj + "テキスト = \"q\\\"\"\r\n"_sj + "最大文字数 = 2000\r\n"_sj +
        "背景色 = [255, 255, 255]\r\n"_sj + "読み取り専用背景色 = [150, 150, 150]\r\n"_sj +
        "枠色 = [100, 100, 100]\r\n"_sj + "選択色 = [200, 200, 200]\r\n"_sj + "ＣＧ名 = \"\"\r\n"_sj +
        "文字間隔 = 0\r\n"_sj + "入力状態 = 1\r\n"_sj;
    EXPECT_EQ(out, expected);
}

TEST(TextBox, DefinitionDataReadsTheDumpBack)
{
    const CGUITextBoxModel model = SampleTextBox();
    std::string out;
    // The prefix goes before each dumped line, which gives the entries the form CEXTree parses.
    // The sample's font size 18 must win over the size that LoadEX would derive from the height of
    // 44.
    CDumpText dump("*\t", out);
    model.Dump(dump);
    CEXTree tree(out);
    CGUITextBoxModel loaded;
    EXPECT_TRUE(loaded.LoadEX(tree.Tree()));
    ExpectSameTextBox(model, loaded);
}

TEST(TextBox, DefinitionDefaults)
{
    // Holds one key the text box does not use, so each of its own keys is missing. The width and
    // input state changed below must return to their defaults instead of keeping their old values.
    CEXTree empty("*\tx = 1\r\n");
    CGUITextBoxModel model;
    model.width = 5;
    model.inputState = false;
    model.changed = false;
    EXPECT_TRUE(model.LoadEX(empty.Tree()));
    ExpectSameTextBox(CGUITextBoxModel(), model);
    EXPECT_TRUE(model.changed);

    // The font size follows the height just read; the colours are clamped.
    CEXTree sized(std::string("*\tサイズ = [100, 40]\r\n"_sj) + "*\tフォント色 = [300, -4, 9]\r\n"_sj +
                  "*\t入力状態 = 2\r\n"_sj + "*\t最大文字数 = 2\r\n"_sj + "*\tテキスト = \"abc\"\r\n"_sj);
    EXPECT_TRUE(model.LoadEX(sized.Tree()));
    // Height 40 gives 34, the same 6 less as in the defaults, where height 30 goes with size 24.
    EXPECT_EQ(model.font.GetSize(), 34);
    EXPECT_EQ(model.font.GetColour(0), 255);
    EXPECT_EQ(model.font.GetColour(1), 0);
    EXPECT_EQ(model.font.GetColour(2), 9);
    // An input state of 2 reads as off, so a nonzero value is not enough to turn it on.
    EXPECT_FALSE(model.inputState);
    EXPECT_EQ(model.text, "ab");
}

}  // namespace
