// The multi-line text box's model: the names derived from its CG name, its
// save form with the scroll bar fields, loads that keep an overlong text, the
// dump and the definition keys with the inner margins in their order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "data/ex_reader_factory.h"
#include "parts/controls/dump_text.h"
#include "parts/controls/multi_text_box_model.h"
#include "support/ex_tree_text.h"

namespace {

using namespace partsengine;

using testsupport::CEXTree;

// A model whose fields mostly differ from each other, so swapped fields show up in a comparison.
// The colours 999 and -1 lie outside the usual range and must come back unlimited, and the two bar
// flags are opposites so that exchanging them is noticed.
CGUIMultiTextBoxModel Sample()
{
    CGUIMultiTextBoxModel model;
    model.width = 300;
    model.height = 120;
    model.SetTextProperty(textsurface::CTextSurfaceProperty(256, 20, 1, 2, 3, 0.5f, 1.0f, 4, 5, 6));
    model.readOnly = true;
    model.text = "line1\nline2 \"q\"";
    model.maxCharacters = 500;
    model.backgroundColour[1] = 999;
    model.frameColour[0] = -1;
    model.verticalScrollPos = 30;
    model.horizontalScrollPos = 7;
    model.verticalBarShown = false;
    model.horizontalBarShown = true;
    // The setter also derives the bar and background names, which are compared too. Assigning
    // cgName alone would leave them without their derived values.
    model.SetCGName("メモ"_sj);
    model.characterSpacing = 2;
    model.lineSpacing = 4;
    model.padding[0] = 5;
    model.padding[1] = 6;
    model.padding[2] = 7;
    model.padding[3] = 8;
    return model;
}

// Compares field by field with EXPECT, so one run reports all differences. The changed flag is
// left out because loading raises it on purpose, and the tests check it separately.
void ExpectSame(const CGUIMultiTextBoxModel& a, const CGUIMultiTextBoxModel& b)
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
    EXPECT_EQ(a.verticalScrollPos, b.verticalScrollPos);
    EXPECT_EQ(a.horizontalScrollPos, b.horizontalScrollPos);
    EXPECT_EQ(a.verticalBarShown, b.verticalBarShown);
    EXPECT_EQ(a.horizontalBarShown, b.horizontalBarShown);
    EXPECT_EQ(a.cgName, b.cgName);
    EXPECT_EQ(a.verticalBarCGName, b.verticalBarCGName);
    EXPECT_EQ(a.horizontalBarCGName, b.horizontalBarCGName);
    EXPECT_EQ(a.backgroundCGName, b.backgroundCGName);
    EXPECT_EQ(a.characterSpacing, b.characterSpacing);
    EXPECT_EQ(a.lineSpacing, b.lineSpacing);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a.padding[i], b.padding[i]);
    }
}

TEST(MultiTextBox, CGNameNamesTheBarsAndTheBackground)
{
    CGUIMultiTextBoxModel model;
    model.changed = false;
    model.SetCGName("N");
    EXPECT_EQ(model.horizontalBarCGName, "N／横スクロール"_sj);
    EXPECT_EQ(model.verticalBarCGName, "N／縦スクロール"_sj);
    EXPECT_EQ(model.backgroundCGName, "N／背景"_sj);
    EXPECT_TRUE(model.changed);
    // An empty name clears the derived names completely and does not leave the bare suffixes
    // behind.
    model.SetCGName("");
    EXPECT_EQ(model.horizontalBarCGName, "");
    EXPECT_EQ(model.verticalBarCGName, "");
    EXPECT_EQ(model.backgroundCGName, "");
    EXPECT_EQ(CGUIMultiTextBoxModel().font.GetSize(), 16);
}

TEST(MultiTextBox, SaveOrderAndRoundTrip)
{
    const CGUIMultiTextBoxModel model = Sample();
    fileimage::CFileImageMaker maker;
    model.Save(maker);
    // After the colours: the two positions, then vertical shown 0, horizontal 1.
    const size_t text = 4 * 12 + 1;
    // The 49 bytes before the text are twelve four-byte values and the read-only flag. After the
    // text and its terminator come the character limit (4), four colours of three values (48) and
    // two positions (8). With 15 bytes of text the flags start at 49 + 15 + 1 + 4 + 48 + 8 = 125.
    const size_t flags = text + model.text.size() + 1 + 4 + 4 * 12 + 8;
    ASSERT_GT(maker.bytes.size(), flags + 1);
    EXPECT_EQ(maker.bytes[flags], 0);
    EXPECT_EQ(maker.bytes[flags + 1], 1);

    CGUIMultiTextBoxModel loaded;
    // Lowered first, so the check after the comparison proves that reading raised it.
    loaded.changed = false;
    fileimage::CFileImageAnalyser in(maker.bytes.data(), maker.bytes.size());
    ASSERT_TRUE(loaded.ReadFields(in));
    ExpectSame(model, loaded);
    EXPECT_TRUE(loaded.changed);

    // Tries each shorter length from 0 up to one byte less than the whole. All must fail, so no
    // trailing field is optional.
    for (size_t size = 0; size < maker.bytes.size(); ++size) {
        CGUIMultiTextBoxModel cut;
        fileimage::CFileImageAnalyser part(maker.bytes.data(), size);
        EXPECT_FALSE(cut.ReadFields(part)) << size;
    }
}

TEST(MultiTextBox, LoadsKeepAnOverlongTextUntilItChanges)
{
    CGUIMultiTextBoxModel model;
    model.text = "abcdef";
    model.maxCharacters = 3;
    fileimage::CFileImageMaker maker;
    model.Save(maker);
    CGUIMultiTextBoxModel loaded;
    fileimage::CFileImageAnalyser in(maker.bytes.data(), maker.bytes.size());
    ASSERT_TRUE(loaded.ReadFields(in));
    EXPECT_EQ(loaded.text, "abcdef");
    // Setting an equal text is no change, so the limit of 3 is not applied and the six characters
    // stay.
    loaded.SetText("abcdef");
    EXPECT_EQ(loaded.text, "abcdef");
    // A different text is cut to the limit, and the line break counts as one character: a, the
    // break and b make three.
    loaded.SetText("a\nbcdef");
    EXPECT_EQ(loaded.text, "a\nb");

    // Definition data behaves like a save: the limit of 2 stands before the text, yet the three
    // characters are kept.
    CEXTree tree("*\t最大文字数 = 2\r\n*\tテキスト = \"xyz\"\r\n"_sj);
    CGUIMultiTextBoxModel fromEX;
    fromEX.LoadEX(tree.Tree());
    EXPECT_EQ(fromEX.text, "xyz");
}

TEST(MultiTextBox, DumpReadsBackAsDefinitionData)
{
    const CGUIMultiTextBoxModel model = Sample();
    std::string out;
    CDumpText dump("*\t", out);
    EXPECT_TRUE(model.Dump(dump));
    EXPECT_NE(out.find("スクロール位置 = [30, 7]\r\n"_sj), std::string::npos);
    EXPECT_NE(out.find("スクロールバー表示 = [0, 1]\r\n"_sj), std::string::npos);
    // In Shift JIS the five-character key takes 10 bytes, the equals sign with its spaces 3, the
    // bracketed list 12 and the line end 2. That makes 27, so the comparison also proves that the
    // padding is the last line.
    EXPECT_EQ(out.substr(out.size() - 27), "パディング = [5, 6, 7, 8]\r\n"_sj);
    EXPECT_LT(out.find("選択色"_sj), out.find("スクロール位置"_sj));
    EXPECT_LT(out.find("ＣＧ名"_sj), out.find("行間隔"_sj));
    CEXTree tree(out);
    CGUIMultiTextBoxModel loaded;
    EXPECT_TRUE(loaded.LoadEX(tree.Tree()));
    ExpectSame(model, loaded);
}

TEST(MultiTextBox, DefinitionDefaultsAndPaddingOrder)
{
    // The tree parses but holds no key the model knows, so each field has to fall back to its
    // default.
    CEXTree empty("*\tx = 1\r\n");
    CGUIMultiTextBoxModel model;
    // These two are moved off their defaults beforehand, to show that loading resets fields whose
    // keys are absent.
    model.padding[2] = 0;
    model.verticalBarShown = false;
    EXPECT_TRUE(model.LoadEX(empty.Tree()));
    ExpectSame(CGUIMultiTextBoxModel(), model);

    // A bar flag of 2 reads as hidden and 1 as shown, so other nonzero numbers cannot be assumed
    // to mean true.
    CEXTree padded("*\tパディング = [5, 6, 7, 8]\r\n*\tスクロールバー表示 = [2, 1]\r\n"_sj);
    model.LoadEX(padded.Tree());
    EXPECT_EQ(model.padding[0], 5);
    EXPECT_EQ(model.padding[1], 6);
    EXPECT_EQ(model.padding[2], 7);
    EXPECT_EQ(model.padding[3], 8);
    EXPECT_FALSE(model.verticalBarShown);
    EXPECT_TRUE(model.horizontalBarShown);
}

}  // namespace
