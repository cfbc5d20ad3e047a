// Text parts: tokens and tags, the runs they lay out, where lines and runs are
// placed, the surface area and the anchor, and the saved, dumped and
// definition forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "data/ex_reader_factory.h"
#include "parts/core/gui_model.h"
#include "parts/sprites/text_tags.h"
#include "sprite_records.h"
#include "text_fixture.h"

namespace spritetest {
namespace {

using namespace partsengine;
using Tokens = std::vector<std::string>;
using TextHolder = common::CInterfacePtr<CTextSprite>;

// Runs text parts through splitting, layout, placing and storing, mostly by making a part from a
// tagged string and looking at the runs it produced. MakeText lays the text out; Place then gives
// the glyphs their screen corners, so positions can be read only after it. PlaceOf takes kPartX
// and kPartY off those corners, which lets the tests state places relative to the part's top-left
// corner. Expected numbers follow from the pack's glyph sizes: at size 16 "A" is 8 wide, "B" 4 and
// a full-width character 16. The last tests write a part out and read it back.
constexpr float kPartX = 10;
constexpr float kPartY = 20;

// Where a drawing surface's top-left corner landed, from the part's position.
common::CPoint PlaceOf(const CSpriteSurface& surface)
{
    const auto& sprite = surface.GetEngineSprite();
    if (!sprite) {
        ADD_FAILURE() << "no engine sprite";
        return {};
    }
    // The projection leaves a few ulps on the corners.
    return common::CPoint(static_cast<int32_t>(std::lround(sprite->screenCorners[0].x - kPartX)),
                          static_cast<int32_t>(std::lround(sprite->screenCorners[0].y - kPartY)));
}

int32_t ShownHeight(const CSpriteSurface& surface)
{
    const auto& sprite = surface.GetEngineSprite();
    // Corner 2 lies below corner 0, so this is the height on the screen after clipping, not that
    // of the glyph.
    return static_cast<int32_t>(std::lround(sprite->screenCorners[2].y - sprite->screenCorners[0].y));
}

TEST_F(CTextPartsTest, TokensCutAtLineFeedsAndTags)
{
    struct SCase {
        const char* name;
        std::string text;
        bool tags;
        bool breaks;
        Tokens tokens;
    };
    const std::string kFont = "${font size=40}";
    // A closing brace counts only outside quotes that were opened inside the tag. In the case with
    // two openers the quoted brace is passed over, so the tag runs on to the brace after b and
    // swallows the second opener. Shown line feeds put a space before each line feed token, which
    // gives an otherwise empty line something to draw. A lead byte takes the next byte with it,
    // and at the end of the text it stands alone.
    const std::vector<SCase> cases = {
        {"tags off keep a tag as text", "a" + kFont + "b", false, false, {"a" + kFont + "b"}},
        {"a tag stands alone", "a" + kFont + "b", true, false, {"a", kFont, "b"}},
        {"line feeds", "ab\n\nc", true, false, {"ab", "\n", "\n", "c"}},
        {"line feeds shown", "a\n\nb", true, true, {"a", " ", "\n", " ", "\n", "b"}},
        {"a brace inside quotes", "${ruby text=\"x}y\"}z", true, false, {"${ruby text=\"x}y\"}", "z"}},
        {"a quote before the tag", "\"${a}b", true, false, {"\"", "${a}", "b"}},
        {"a tag reaching over quoted braces", "${a \"}\"${b}c", true, false, {"${a \"}\"${b}", "c"}},
        {"unterminated tag is text", "a${font x\nb", true, false, {"a", "${font x", "\n", "b"}},
        {"a lead byte covers its trail", std::string(kA) + "\n", true, false, {kA, "\n"}},
        {"a trailing lead byte stands alone", "ab\x82", true, false, {"ab\x82"}},
        {"only a lead byte", "\x82", true, false, {"\x82"}},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(SplitTextTokens(c.text, c.tags, c.breaks), c.tokens) << c.name;
    }
    const auto& log = LogTexts();
    // Only one case has an opener without its brace, and it must be reported once, not once for
    // each character passed over.
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("${ に対応する } がありません\n"_sj)), 1);
}

TEST_F(CTextPartsTest, ATextOfUnclosedTagsIsCutInOnePass)
{
    std::string text;
    for (int i = 0; i < 40000; ++i) {
        // Each opener also opens a quote and none is ever closed. Searching to the end of the
        // 120000 bytes again for every opener would take some 2.4 billion steps, so the splitter
        // has to remember that nothing closes.
        text += "${\"";
    }
    const Tokens tokens = SplitTextTokens(text, true, false);
    // Every unclosed opener still starts a token of its own, three bytes long.
    ASSERT_EQ(tokens.size(), 40000u);
    EXPECT_EQ(tokens.front(), "${\"");
}

TEST_F(CTextPartsTest, TagNamesAndValues)
{
    EXPECT_EQ(TagNameOf("${font size=3}", true), "font");
    EXPECT_EQ(TagNameOf("${/font}", true), "/font");
    // With tags off even a well-formed tag has no name, so it is handled as plain text.
    EXPECT_EQ(TagNameOf("${font size=3}", false), "");
    EXPECT_EQ(TagNameOf("${}", true), "");
    EXPECT_EQ(ReadPosTag("${pos 右上}"_sj), 3);
    EXPECT_EQ(ReadPosTag("${pos 中中}"_sj), 5);
    // A lone vertical word is no full position and gives 7, as do two positions in one tag.
    EXPECT_EQ(ReadPosTag("${pos 上}"_sj), 7);
    EXPECT_EQ(ReadPosTag("${pos 右上 左下}"_sj), 7);
    EXPECT_EQ(ReadTimeTag("${time 50}"), 50);
    // The @ separates name and value just as a space does.
    EXPECT_EQ(ReadTimeTag("${time@75}"), 75);
    // A word and a pair of numbers both give 0 rather than a part of what was written.
    EXPECT_EQ(ReadTimeTag("${time fast}"), 0);
    EXPECT_EQ(ReadTimeTag("${time 1 2}"), 0);

    CTextDecoration decoration;
    // Each attribute is taken by itself: one that is unknown, has no value or has no number is
    // passed over, and those after it still apply. That is how er=9 gets through behind leading=x.
    ApplyFontTag("${font size=40 r=300 g=-5 bold=1.5 tracking=3 leading=x er=9 nonsense=1 plain}",
                 decoration);
    EXPECT_EQ(decoration.property.GetSize(), 40);
    EXPECT_EQ(decoration.property.GetColour(0), 255) << "clamped";
    EXPECT_EQ(decoration.property.GetColour(1), 0) << "clamped";
    // Blue is not in the tag and keeps the value it had before.
    EXPECT_EQ(decoration.property.GetColour(2), 255);
    EXPECT_FLOAT_EQ(decoration.property.GetWeight(), 1.5f);
    EXPECT_EQ(decoration.characterSpacing, 3);
    EXPECT_EQ(decoration.lineSpacing, 0) << "a value that is no number is skipped";
    EXPECT_EQ(decoration.property.GetEdgeColour(0), 9);

    CTextDecoration ruby;
    // The quotes keep the space inside the ruby text, and the size goes into the decoration handed
    // in.
    EXPECT_EQ(ReadRubyTag("${ruby text=\"a b\" size=12}", ruby), "a b");
    EXPECT_EQ(ruby.property.GetSize(), 12) << "a ruby tag takes font attributes";
}

TEST_F(CTextPartsTest, CharactersOfATrailingLeadByteAndLineFeeds)
{
    // The line feed between the characters is dropped, so indices into this list count visible
    // characters only.
    const std::vector<std::string> expected = {"A", kA, "B"};
    EXPECT_EQ(SplitTextCharacters(std::string("A") + kA + "\nB"), expected);
    const std::vector<std::string> trailing = {"A", "\x82"};
    EXPECT_EQ(SplitTextCharacters("A\x82"), trailing);

    TextHolder text = MakeText("A\x82");
    ASSERT_EQ(text->Runs().size(), 1u);
    EXPECT_EQ(text->Runs()[0]->CharacterCount(), 2);
    // A lone lead byte still gets a glyph, which keeps the glyph count equal to the character
    // count.
    EXPECT_EQ(text->Runs()[0]->Glyphs().size(), 2u);
    int32_t width = 0, height = 0;
    text->MeasureContent(width, height);
    // Only the 8 of "A" is certain; how wide the lone byte is drawn is left open.
    EXPECT_GE(width, 8);
}

TEST_F(CTextPartsTest, APositionInAnotherColumnStartsALine)
{
    // Three characters of 16 make the 48 that both cases measure against.
    const std::string before = std::string(kA) + kI + kA;
    struct SCase {
        const char* position;
        size_t runs;
    };
    // Untagged text stands in the left column. A tag for the right column forces a line break run
    // between the two; one for another row of the left column does not.
    for (const SCase& c : {SCase{"右上"_sj, 3}, SCase{"左中"_sj, 2}}) {
        SCOPED_TRACE(c.position);
        TextHolder text = MakeText(before + "${pos " + c.position + "}" + kI);
        ASSERT_EQ(text->Runs().size(), c.runs);
        EXPECT_EQ(text->Runs()[1]->IsLineBreak(), c.runs == 3);
        text->Place(StateAt(kPartX, kPartY));
        const CSpriteSurface& last = *text->Runs().back()->Glyphs()[0];
        if (c.runs == 3) {
            // The second line is one character, held on the right of the 48 wide text.
            EXPECT_EQ(PlaceOf(last), common::CPoint(32, 16));
        } else {
            // Without a break the character simply follows the 48 wide text on the same line.
            EXPECT_EQ(PlaceOf(last), common::CPoint(48, 0));
        }
    }
}

TEST_F(CTextPartsTest, APositionTagAtTheStartBreaksNoLine)
{
    TextHolder text = MakeText(std::string("${pos 右上}"_sj) + kA);
    ASSERT_EQ(text->Runs().size(), 1u);
    EXPECT_FALSE(text->Runs()[0]->IsLineBreak());
    // The tag still takes effect on the run; it is only the break that needs text before it.
    EXPECT_EQ(text->Runs()[0]->GetPosition(), 3);
}

TEST_F(CTextPartsTest, AFontTagChangesSizeUntilItsEndAndRunsStandOnTheLinesBottom)
{
    // Font tags nest: the first end goes back to the part's own size 16, and the second finds
    // nothing open.
    TextHolder text = MakeText("${font size=40}A${/font}A${/font}A");
    ASSERT_EQ(text->Runs().size(), 3u);
    EXPECT_EQ(text->Runs()[0]->Decoration().property.GetSize(), 40);
    EXPECT_EQ(text->Runs()[1]->Decoration().property.GetSize(), 16);
    EXPECT_EQ(text->Runs()[2]->Decoration().property.GetSize(), 16) << "an unmatched end changes nothing";
    text->Place(StateAt(kPartX, kPartY));
    EXPECT_EQ(PlaceOf(*text->Runs()[0]->Glyphs()[0]), common::CPoint(0, 0));
    // Bottoms are aligned, so the 16 high run sits 40 - 16 = 24 down in the 40 high line.
    EXPECT_EQ(PlaceOf(*text->Runs()[1]->Glyphs()[0]), common::CPoint(20, 24));
    // 20 for the large "A" and 8 for each small one.
    EXPECT_EQ(text->Width(), 36);
    EXPECT_EQ(text->Height(), 40);
}

TEST_F(CTextPartsTest, QuotedRubyStandsCentredAboveItsRun)
{
    TextHolder text = MakeText(std::string("B${ruby text=\"") + kI + kI + "\"}" + kA + "A${/ruby}");
    ASSERT_EQ(text->Runs().size(), 2u);
    const CTextLineSprite& run = *text->Runs()[1];
    EXPECT_EQ(run.Text(), std::string(kA) + "A");
    EXPECT_EQ(run.Ruby(), std::string(kI) + kI);
    ASSERT_EQ(run.RubyGlyphs().size(), 2u);
    // Drawn 40 lower than PlaceOf assumes, so that every y below includes 40 and the ruby above
    // the line stays positive.
    text->Place(StateAt(kPartX, kPartY + 40));
    // The base is 24 wide from x 4; the 32 wide ruby starts 4 further left, 16 above.
    EXPECT_EQ(PlaceOf(*run.Glyphs()[0]), common::CPoint(4, 40));
    EXPECT_EQ(PlaceOf(*run.RubyGlyphs()[0]), common::CPoint(0, 24));
    EXPECT_EQ(PlaceOf(*run.RubyGlyphs()[1]), common::CPoint(16, 24));
    EXPECT_EQ(text->Height(), 16) << "ruby is no part of the height";
}

TEST_F(CTextPartsTest, TextAfterAnUnclosedRubyIsNotShown)
{
    TextHolder text = MakeText(std::string(kA) + "${ruby text=x}AB");
    ASSERT_EQ(text->Runs().size(), 1u);
    // The ruby text and the characters after it only become a run at the closing tag, so without
    // one both are lost.
    EXPECT_EQ(text->Runs()[0]->Text(), kA);
}

TEST_F(CTextPartsTest, TheSurfaceAreaScrollsAndClipsTheText)
{
    // 15 characters of 20 x 40, two lines 20 apart: 300 x 100.
    const std::string line(15, 'A');
    TextHolder text = MakeText(line + "\n" + line);
    textsurface::CTextSurfaceProperty big = Font(40);
    text->SetTextProperty(big);
    text->SetLineSpacing(20);
    int32_t width = 0, height = 0;
    text->MeasureContent(width, height);
    ASSERT_EQ(width, 300);
    ASSERT_EQ(height, 100);
    // The arguments are x, y, width and height: a window on rows 10 to 29 of the text, 100 wide.
    ASSERT_TRUE(text->SetSurfaceArea(0, 10, 100, 20));
    // A negative corner is refused and the window set before stays in force, as the sizes below
    // show.
    EXPECT_FALSE(text->SetSurfaceArea(0, -1, 100, 20));
    EXPECT_EQ(text->Width(), 100);
    EXPECT_EQ(text->Height(), 20);
    text->Place(StateAt(kPartX, kPartY));
    EXPECT_EQ(text->GetShownWidth(), 100);
    EXPECT_EQ(text->GetShownHeight(), 20);
    const GlyphSurfaces& first = text->Runs()[0]->Glyphs();
    for (size_t i = 0; i < first.size(); ++i) {
        // 100 / 20 = 5 glyphs fit, and the sixth starts exactly on the excluded right edge.
        EXPECT_EQ(first[i]->IsShown(), i < 5) << i;
    }
    // The window's top row is the text's row 10: each glyph shows 20 of its 40 rows.
    EXPECT_EQ(PlaceOf(*first[0]), common::CPoint(0, 0));
    EXPECT_EQ(PlaceOf(*first[4]), common::CPoint(80, 0));
    EXPECT_EQ(ShownHeight(*first[0]), 20);
    // The second line starts at row 40 + 20 = 60, far below the window.
    for (const auto& glyph : text->Runs()[2]->Glyphs()) {
        EXPECT_FALSE(glyph->IsShown());
    }
}

TEST_F(CTextPartsTest, TheAnchorMovesTheWholeBlock)
{
    TextHolder text = MakeText(std::string(10, 'A') + "\n" + std::string(5, 'A'));
    text->SetTextProperty(Font(40));
    text->SetLineSpacing(10);
    int32_t width = 0, height = 0;
    text->MeasureContent(width, height);
    ASSERT_EQ(width, 200);
    // Two lines of 40 and the spacing of 10 between them.
    ASSERT_EQ(height, 90);
    SPartsDrawState centred = StateAt(kPartX + 100, kPartY + 45);
    // Origin mode 5 is the centre. The 200 x 90 block is placed at an offset of (100, 45), half
    // its size, which brings its corner back to the part's position.
    centred.originMode = 5;
    text->Place(centred);
    EXPECT_EQ(PlaceOf(*text->Runs()[0]->Glyphs()[0]), common::CPoint(0, 0));
    // The shorter second line still starts at x 0: the anchor moves the block as one and does not
    // centre its lines.
    EXPECT_EQ(PlaceOf(*text->Runs()[2]->Glyphs()[0]), common::CPoint(0, 50));
}

TEST_F(CTextPartsTest, MeasuringLinesAndBreaks)
{
    struct SCase {
        const char* name;
        std::string text;
        int32_t width, height;
    };
    const std::vector<SCase> cases = {
        {"empty", "", 0, 0},
        {"one line", "AB", 12, 16},
        {"two lines", "AB\nA", 12, 32},
        {"a trailing line feed adds a line", "A\n", 8, 32},
        {"an empty line", "A\n\nA", 8, 48},
    };
    for (const SCase& c : cases) {
        TextHolder text = MakeText(c.text);
        // Starts from -1 so that the zeros expected for the empty text must really be written.
        int32_t width = -1, height = -1;
        text->MeasureContent(width, height);
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
    }
}

TEST_F(CTextPartsTest, HighlightsAreCutIntoTheRunsCharacters)
{
    TextHolder text = MakeText("AB\nAB${font size=20}AB");
    // Start 1 and count 3 mean characters 1 to 3 of the whole text, with the line feed not
    // counted: the first "B" and then "AB" of the second line.
    text->AddHighlight(1, 3, 255, 0, 0);
    text->Place(StateAt(kPartX, kPartY));
    const auto& runs = text->Runs();
    ASSERT_EQ(runs.size(), 4u);
    ASSERT_EQ(runs[0]->HighlightRanges().size(), 1u);
    // Within a run the range is counted from the run's own first character, with the end included.
    EXPECT_EQ(runs[0]->HighlightRanges()[0].start, 1);
    EXPECT_EQ(runs[0]->HighlightRanges()[0].end, 1);
    EXPECT_TRUE(runs[1]->HighlightRanges().empty()) << "line breaks take no range";
    ASSERT_EQ(runs[2]->HighlightRanges().size(), 1u);
    EXPECT_EQ(runs[2]->HighlightRanges()[0].start, 0);
    EXPECT_EQ(runs[2]->HighlightRanges()[0].count, 2);
    // One band in the first run and two in the third: characters outside the range get none.
    EXPECT_EQ(runs[0]->HighlightRects().size() + runs[2]->HighlightRects().size(), 3u);
    // The last run starts at character 4, one past the end of the highlight.
    EXPECT_TRUE(runs[3]->HighlightRects().empty());
}

TEST_F(CTextPartsTest, FinishingAndTimeTagsOfTheRuns)
{
    TextHolder text = MakeText("AB${time 30}AB${/time}A");
    text->SetTimePerCharacter(10);
    // The setter leaves the runs alone, so Relayout has to be called before the new time shows.
    EXPECT_EQ(text->Runs()[0]->GetTimePerCharacter(), 0) << "a new time waits for the next layout";
    text->Relayout();
    ASSERT_EQ(text->Runs().size(), 3u);
    EXPECT_EQ(text->Runs()[0]->GetEndTime(), 20);
    EXPECT_EQ(text->Runs()[1]->GetStartTime(), 20);
    // The tag's 30 replaces the part's 10 for two characters: 20 + 2 * 30 = 80. The end tag brings
    // back 10 for the last run.
    EXPECT_EQ(text->Runs()[1]->GetEndTime(), 80);
    EXPECT_EQ(text->Runs()[2]->GetTimePerCharacter(), 10);
    EXPECT_FALSE(text->IsTextComplete());
    text->FinishText();
    EXPECT_TRUE(text->IsTextComplete());
}

TEST_F(CTextPartsTest, HitTestsByTheShownBoxOrByInk)
{
    // "C" is a checkerboard of 2 x 2 squares with ink at its top-left.
    TextHolder text = MakeText("CA");
    const SPartsDrawState state = StateAt(kPartX, kPartY);
    struct SCase {
        int32_t x, y;
        bool pixelTest;
        bool hit;
    };
    // The box covers x 10 to 33 and y 20 to 35, so (33, 35) is its last pixel and x 34 is outside.
    // By ink, (13, 21) is pixel (3, 1) of "C", in an empty square, while (30, 30) falls on the
    // solid "A".
    for (const SCase& c : {SCase{11, 21, false, true}, SCase{33, 35, false, true},
                           SCase{34, 21, false, false}, SCase{11, 21, true, true}, SCase{13, 21, true, false},
                           SCase{30, 30, true, true}, SCase{11, 37, true, false}}) {
        EXPECT_EQ(text->HitTest(c.x, c.y, state, c.pixelTest), c.hit)
            << c.x << ", " << c.y << " " << c.pixelTest;
    }
    // Nothing here calls Place: hit testing itself has to put the glyphs at the state it is given.
    EXPECT_EQ(text->GetShownWidth(), 24);
    float corners[8];
    ASSERT_TRUE(text->GetDrawnCorners(corners));
    EXPECT_NEAR(corners[0], kPartX, 0.01);
    EXPECT_NEAR(corners[1], kPartY, 0.01);
    // The fourth pair is the corner opposite the first: 16 + 8 = 24 to the right and 16 down.
    EXPECT_NEAR(corners[6], kPartX + 24, 0.01);
    EXPECT_NEAR(corners[7], kPartY + 16, 0.01);
}

TEST_F(CTextPartsTest, SuspendedTexturesStaySuspendedAcrossLayouts)
{
    TextHolder text = MakeText("AB");
    text->SuspendTexture();
    // New text makes new glyph surfaces, and the highlight adds bands. Both come after the
    // suspension and must take it over from the part.
    text->SetText("ABA");
    text->AddHighlight(0, 1, 1, 2, 3);
    text->Place(StateAt(kPartX, kPartY));
    const CTextLineSprite& run = *text->Runs()[0];
    ASSERT_EQ(run.Glyphs().size(), 3u);
    for (const GlyphSurfaces* list : {&run.Glyphs(), &run.HighlightRects()}) {
        for (const auto& surface : *list) {
            EXPECT_TRUE(surface->IsTextureSuspended());
            // The engine sprite carries a flag of its own, which has to agree with that of the
            // surface.
            EXPECT_EQ(surface->GetEngineSprite()->textureSuspended, 1);
        }
    }
    text->ResumeTexture();
    for (const auto& glyph : run.Glyphs()) {
        EXPECT_EQ(glyph->GetEngineSprite()->textureSuspended, 0);
    }
}

TEST_F(CTextPartsTest, RemoveFirstLine)
{
    TextHolder text = MakeText("AB\nA\nB");
    text->RemoveFirstLine();
    EXPECT_EQ(text->GetText(), "A\nB");
    text->SetText("AB");
    text->RemoveFirstLine();
    // Without a line feed there is no first line to cut off, and the text stays whole.
    EXPECT_EQ(text->GetText(), "AB");
}

TEST_F(CTextPartsTest, TheTextPositionIsAWordBeforeVersion39AndAByteFrom)
{
    TextHolder text = MakeText("AB");
    text->SetTextPosition(3);
    const std::vector<uint8_t> bytes = SaveOf(*text.Get());
    // Two decorations, the line break flag and two times lead to the position.
    const size_t at = 48 + 48 + 1 + 4 + 4;
    ASSERT_EQ(bytes[at], 3);
    std::vector<uint8_t> old = bytes;
    old[at] = 3;
    // Three bytes behind the 3 widen it to a four byte word, low byte first. The 1 makes the whole
    // word 259, so reading back 3 shows that only the low byte is kept.
    old.insert(old.begin() + static_cast<std::ptrdiff_t>(at) + 1, {1, 0, 0});
    struct SCase {
        int32_t version;
        const std::vector<uint8_t>* bytes;
    };
    for (const SCase& c : {SCase{38, &old}, SCase{39, &bytes}, SCase{kPartsSaveVersion, &bytes}}) {
        TextHolder back(new CTextSprite);
        fileimage::CFileImageAnalyser in(*c.bytes);
        ASSERT_TRUE(back->Load(c.version, in, false)) << c.version;
        EXPECT_EQ(back->GetTextPosition(), 3) << c.version;
        EXPECT_EQ(back->GetText(), "AB") << c.version;
        // Nothing may be left over: a position read at the wrong width would shift all that
        // follows it.
        EXPECT_EQ(in.GetRemaining(), 0u) << c.version;
    }
}

TEST_F(CTextPartsTest, SavedDumpedAndDefinitionFormsReadBack)
{
    // Sets values away from the plain ones, so that a field left out of a form shows up as a
    // difference.
    TextHolder text = MakeText("A${font size=40}B");
    text->SetSurfaceArea(1, 2, 30, 40);
    text->SetShowLineBreaks(true);
    text->SetTimePerCharacter(25);
    text->SetTextPosition(9);
    text->SetJoinDashes(false);
    text->AddHighlight(1, 2, 10, 20, 30);
    text->AddHighlight(0, 1, 40, 50, 60);
    text->SetFontColor(10, 20, 30);
    text->SetCharacterSpacing(3);
    text->Tick(70);
    const std::vector<uint8_t> bytes = SaveOf(*text.Get());

    TextHolder loaded(new CTextSprite);
    fileimage::CFileImageAnalyser in(bytes);
    ASSERT_TRUE(loaded->Load(kPartsSaveVersion, in, false));
    // The loaded part is compared by saving it again, which covers every stored field at once.
    EXPECT_EQ(SaveOf(*loaded.Get()), bytes);
    EXPECT_EQ(DumpOf(*loaded.Get()), DumpOf(*text.Get()));
    EXPECT_EQ(loaded->Runs().size(), text->Runs().size());
    // Steps of 9 also stop inside values of four bytes, not only between them.
    for (size_t cut = 0; cut < bytes.size(); cut += 9) {
        TextHolder partial(new CTextSprite);
        fileimage::CFileImageAnalyser shortened(bytes.data(), cut);
        EXPECT_FALSE(partial->Load(kPartsSaveVersion, shortened, false)) << "cut at " << cut;
    }

    // The tab prefix puts the dump one level down, as the entries of a definition tree.
    const CEXTree tree(DumpOf(*text.Get(), "*\t"));
    TextHolder fromEX(new CTextSprite);
    ASSERT_TRUE(fromEX->LoadEX(0, tree.Tree(), false));
    EXPECT_EQ(DumpOf(*fromEX.Get()), DumpOf(*text.Get()));
    ASSERT_EQ(fromEX->GetHighlights().size(), 2u);
    // The highlights keep the order in which they were added, not that of their starts. The second
    // has start 0 and count 1, so its end is 0 + 1 - 1 = 0.
    EXPECT_EQ(fromEX->GetHighlights()[1].end, 0);

    // The lines are matched as text because the round trips above would also pass if writer and
    // reader shared a wrong key.
    const std::string dump = DumpOf(*text.Get());
    for (const char* line :
         {"改行を表示する = 1\r\n"_sj, "テキスト位置 = 9\r\n"_sj,
          "サーフェイスエリア = [1, 2, 30, 40]\r\n"_sj, "*\t要素1\r\n"_sj, "*\t*\t色 = [40, 50, 60]\r\n"_sj,
          "*\tフォント色 = [10, 20, 30]\r\n"_sj, "ダッシュ結合有効 = 0\r\n"_sj}) {
        EXPECT_NE(dump.find(line), std::string::npos) << line;
    }
}

// Each highlight entry is read by its own name: as a path, a"b would be ab.
TEST_F(CTextPartsTest, HighlightEntriesAreReadByTheirOwnNames)
{
    const CEXTree tree(
        "*\tテキスト = \"ABCDEFG\"\r\n*\tハイライト\r\n*\t*\t\"a\\\"b\"\r\n*\t*\t*\t開始位置 = 1\r\n"_sj
        "*\t*\t*\t文字数 = 2\r\n*\t*\tab\r\n*\t*\t*\t開始位置 = 5\r\n*\t*\t*\t文字数 = 1\r\n"_sj);
    TextHolder text(new CTextSprite);
    ASSERT_TRUE(text->LoadEX(0, tree.Tree(), false));
    ASSERT_EQ(text->GetHighlights().size(), 2u);
    // The two entries hold different numbers, so a mix-up would show here as start 5 and count 1.
    EXPECT_EQ(text->GetHighlights()[0].start, 1);
    EXPECT_EQ(text->GetHighlights()[0].count, 2);
    EXPECT_EQ(text->GetHighlights()[1].start, 5);
}

TEST_F(CTextPartsTest, DefinitionDataWithoutKeysTurnsDashJoiningOff)
{
    const CEXTree tree("*\tテキスト = \"AB\"\r\n"_sj);
    TextHolder text(new CTextSprite);
    ASSERT_TRUE(text->LoadEX(0, tree.Tree(), false));
    // A key that is absent reads as 0 and replaces the part's own setting, the font size included.
    // Definition data therefore has to state what it wants to keep.
    EXPECT_FALSE(text->GetJoinDashes());
    EXPECT_EQ(text->GetDecoration().property.GetSize(), 0);
    EXPECT_EQ(text->GetText(), "AB");
}

}  // namespace
}  // namespace spritetest
