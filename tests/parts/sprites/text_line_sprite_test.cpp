// Runs of a text part: their timing and reveal, joined dashes, highlight bands,
// the ruby's fade, cutting a piece to the surface area, and the decoration's
// saved form.
#include <gtest/gtest.h>

#include "text_fixture.h"

namespace spritetest {
namespace {

using namespace partsengine;

// Lays out single runs of text and draws them at chosen times, then reads glyph alphas, positions,
// bands and sizes. Run sets both decorations, then the text, which also moves the caller's running
// time on to the end of the run, so that the next run can start there. DrawAt draws glyphs and
// ruby for one moment, and Alphas reads the result from the engine sprites. Two tests at the end
// need no run: one cuts rectangles to a clip, the other saves and reloads a decoration.
class TextLineSprite : public CTextPartsTest {
protected:
    static CTextDecoration Look(int32_t size = 16, int32_t spacing = 0)
    {
        CTextDecoration decoration(Font(size));
        decoration.characterSpacing = spacing;
        return decoration;
    }

    // A run of the text laid out from the running time.
    static std::unique_ptr<CTextLineSprite> Run(const std::string& text, int32_t timePerCharacter,
                                                int32_t& running, const std::string& ruby = "",
                                                bool joinDashes = true)
    {
        auto run = std::make_unique<CTextLineSprite>();
        run->SetDecoration(Look());
        run->SetRubyDecoration(Look());
        // running is passed by reference: it is read as the start time and comes back as the end
        // time.
        run->SetText(text, ruby, joinDashes, timePerCharacter, running);
        return run;
    }

    static void DrawAt(CTextLineSprite& run, int32_t time)
    {
        const SPartsDrawState state = StateAt(10, 20);
        // The clip rectangle has no size, which means no clipping, so only the time decides what
        // is visible.
        run.DrawGlyphs(0, 20, run.Height(), state, 0, 0, common::CRect(), time);
        run.DrawRuby(0, 20, state, 0, 0, common::CRect(), time);
    }

    static std::vector<int32_t> Alphas(const GlyphSurfaces& surfaces)
    {
        std::vector<int32_t> alphas;
        for (const auto& surface : surfaces) {
            // -1 marks a glyph without an engine sprite, which no real alpha can equal.
            alphas.push_back(surface->GetEngineSprite() ? surface->GetEngineSprite()->alpha : -1);
        }
        return alphas;
    }
};

TEST_F(TextLineSprite, ALineBreakRunHasNoGlyphsAndTakesNoTime)
{
    int32_t running = 70;
    auto run = Run("\n", 50, running);
    EXPECT_TRUE(run->IsLineBreak());
    EXPECT_TRUE(run->Glyphs().empty());
    EXPECT_EQ(run->GetTimePerCharacter(), 0);
    EXPECT_EQ(run->GetEndTime(), 0);
    // A run of one character at 50 would have ended at 120; a line break leaves the running time
    // at 70.
    EXPECT_EQ(running, 70);
    EXPECT_EQ(run->Width(), 0);
    // With no glyph to measure, the height comes from the font size of the decoration.
    EXPECT_EQ(run->Height(), 16);
}

TEST_F(TextLineSprite, CharactersFadeInOneAfterAnother)
{
    int32_t running = 100;
    auto run = Run("ABA", 50, running);
    EXPECT_EQ(run->GetStartTime(), 100);
    EXPECT_EQ(run->GetEndTime(), 250);
    EXPECT_EQ(running, 250);
    DrawAt(*run, 200);
    // The characters start at 100, 150 and 200, and each fades in over 200. At time 200 they have
    // had 100, 50 and 0 of it: 255 * 100 / 200 = 127, 255 * 50 / 200 = 63, and 0.
    EXPECT_EQ(Alphas(run->Glyphs()), (std::vector<int32_t>{127, 63, 0}));
    EXPECT_EQ(run->GetTimePerCharacter(), 50);
    // The run's end time of 250 is the end of the last turn, not of its fade. The third character
    // starts at 200 and is whole from 400 on, so at 449 all three are.
    DrawAt(*run, 449);
    EXPECT_EQ(Alphas(run->Glyphs()), (std::vector<int32_t>{255, 255, 255}));
    // Drawing changes the run here: the time per character drops to 0, so a later draw at an
    // earlier time no longer hides anything.
    EXPECT_EQ(run->GetTimePerCharacter(), 0) << "complete once every character is whole";
    DrawAt(*run, 0);
    EXPECT_EQ(Alphas(run->Glyphs()), (std::vector<int32_t>{255, 255, 255}))
        << "shown without timing from then on";
}

TEST_F(TextLineSprite, TimesNearTheIntRangeAreHeldAtItsEnd)
{
    int32_t running = INT32_MAX - 10;
    auto run = Run("ABA", INT32_MAX, running);
    // The start is 10 below the limit and three turns of INT32_MAX follow, so the sum has to be
    // held rather than wrapped to a negative end.
    EXPECT_EQ(run->GetEndTime(), INT32_MAX);
    EXPECT_EQ(running, INT32_MAX);
    // The characters' turns lie past the int range: drawing must not wrap them.
    DrawAt(*run, INT32_MAX);
    // The second character's turn starts beyond any time that can be passed in, so the run can
    // never finish by drawing.
    EXPECT_EQ(run->GetTimePerCharacter(), INT32_MAX) << "not complete";
    CTextHighlightModel far(INT32_MAX, 5, 0, 0, 0);
    // The end is start + count - 1, here INT32_MAX + 4, and is held at the limit as well.
    EXPECT_EQ(far.end, INT32_MAX);
}

TEST_F(TextLineSprite, TheSameTextAndTimesLayNothingOutAgain)
{
    int32_t running = 0;
    auto run = Run("AB", 10, running);
    // The address of the first glyph stands for the layout: laying out again makes new glyph
    // objects.
    const CSpriteSurface* first = run->Glyphs()[0].get();
    int32_t again = 0;
    run->SetText("AB", "", true, 10, again);
    EXPECT_EQ(run->Glyphs()[0].get(), first);
    // A real layout would have moved it to 2 * 10 = 20. A caller that chains runs must not count
    // on the running time after a repeated call.
    EXPECT_EQ(again, 0) << "the running time is left as it was";
    run->SetDecoration(Look(16, 2));
    EXPECT_NE(run->Glyphs()[0].get(), first) << "a new look lays out again";
    // 8 + 2 + 4: the spacing stands between the glyphs and is not counted after the last.
    EXPECT_EQ(run->Width(), 14);
}

TEST_F(TextLineSprite, GlyphsOfOneRunShareAPage)
{
    int32_t running = 0;
    auto run = Run(std::string("ABA") + kA, 0, running);
    ASSERT_EQ(run->Glyphs().size(), 4u);
    ISurface* page = run->Glyphs()[0]->GetSurface().Get();
    for (const auto& glyph : run->Glyphs()) {
        EXPECT_EQ(glyph->GetSurface().Get(), page);
        EXPECT_TRUE(glyph->HasSurfaceArea());
    }
    // The width is that of the glyph's area on the page, not of the shared page surface.
    EXPECT_EQ(run->Glyphs()[3]->Width(), 16);
    EXPECT_EQ(run->Width(), 36);
}

TEST_F(TextLineSprite, ConsecutiveDashesJoinIntoPieces)
{
    const std::string three = std::string(kDash) + kDash + kDash;
    struct SCase {
        const char* name;
        std::string text;
        bool join;
        bool pieces;
    };
    for (const SCase& c :
         {SCase{"three joined", three, true, true}, SCase{"joining off", three, false, false},
          SCase{"a single dash", std::string("A") + kDash + "A", true, false}}) {
        SCOPED_TRACE(c.name);
        int32_t running = 0;
        auto run = Run(c.text, 0, running, "", c.join);
        ASSERT_EQ(run->Glyphs().size(), 3u);
        for (const auto& glyph : run->Glyphs()) {
            // Ordinary glyphs are areas of a shared page, while joined pieces each have a surface
            // of their own. Having an area therefore tells the two apart.
            EXPECT_EQ(glyph->HasSurfaceArea(), !c.pieces);
        }
        if (!c.pieces) {
            continue;
        }
        // Each piece is the left, middle or right cut of the bar drawn as one.
        CSpriteSurface left, middle, right;
        for (CSpriteSurface* s : {&left, &middle, &right}) {
            s->SetTextProperty(Font());
        }
        ASSERT_TRUE(left.CreateTextPieceLeft(16, 16));
        ASSERT_TRUE(middle.CreateTextPieceMiddle(16, 16));
        ASSERT_TRUE(right.CreateTextPieceRight(16, 16));
        // Left, middle and right stand in the order of the run's three glyphs, so one index serves
        // both.
        const CSpriteSurface* references[3] = {&left, &middle, &right};
        for (int i = 0; i < 3; ++i) {
            ISurface* got = run->Glyphs()[static_cast<size_t>(i)]->GetSurface().Get();
            ISurface* want = references[i]->GetSurface().Get();
            ASSERT_EQ(got->GetWidth(), 16);
            ASSERT_EQ(got->GetHeight(), 16);
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    ASSERT_EQ(At(got, x, y), At(want, x, y)) << i << ": " << x << ", " << y;
                }
            }
        }
    }
}

TEST_F(TextLineSprite, OnlyTheFirstRangeOfACharacterDrawsItsBand)
{
    int32_t running = 0;
    auto run = std::make_unique<CTextLineSprite>();
    run->SetDecoration(Look(16, 2));
    run->SetText("ABA", "", true, 0, running);
    // The arguments are start and count: this range covers characters 0 and 1, the next 1 and 2.
    // Character 1 lies in both and must take the red of the range added first.
    run->AddHighlightRange(CTextHighlightModel(0, 2, 255, 0, 0));
    run->AddHighlightRange(CTextHighlightModel(1, 2, 0, 0, 255));
    run->DrawGlyphs(0, 0, 24, StateAt(10, 20), 0, 0, common::CRect(), 0);
    const GlyphSurfaces& bands = run->HighlightRects();
    ASSERT_EQ(bands.size(), 3u);
    const Colour red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    const Colour expected[3] = {red, red, blue};
    // Glyph widths 8, 4 and 8 plus the spacing of 2. The last band includes its spacing too,
    // unlike the width of the run.
    const int widths[3] = {10, 6, 10};
    for (size_t i = 0; i < 3; ++i) {
        ISurface* band = bands[i]->GetSurface().Get();
        EXPECT_EQ(At(band, 0, 0), expected[i]) << i;
        EXPECT_EQ(band->GetWidth(), widths[i]) << "glyph and spacing, " << i;
        EXPECT_EQ(band->GetHeight(), 24) << "the height handed in, " << i;
    }
    EngineSpriteList list;
    run->CollectSprites(list);
    // Three glyphs and three bands.
    EXPECT_EQ(list.size(), 6u);
}

TEST_F(TextLineSprite, RubyFadesInSpreadOverItsBase)
{
    int32_t running = 0;
    auto run = Run("AAA", 100, running, "BB");
    ASSERT_EQ(run->GetEndTime(), 300);
    DrawAt(*run, 150);
    // The base takes 300, so two ruby characters start 150 apart, at 0 and 150. At time 150 the
    // first has 255 * 150 / 200 = 191 and the second is only starting; at 250 the second has had
    // 100 of its 200, which gives 127.
    EXPECT_EQ(Alphas(run->RubyGlyphs()), (std::vector<int32_t>{191, 0}));
    DrawAt(*run, 250);
    EXPECT_EQ(Alphas(run->RubyGlyphs()), (std::vector<int32_t>{255, 127}));
}

TEST_F(TextLineSprite, AGlyphOutsideTheClipIsHidden)
{
    int32_t running = 0;
    auto run = Run("AB", 0, running);
    // The clip is 8 wide, exactly the first glyph. "B" starts at x 8, on the excluded right edge,
    // so it is hidden altogether.
    run->DrawGlyphs(0, 0, 16, StateAt(10, 20), 0, 0, common::CRect(0, 0, 8, 16), 0);
    EXPECT_TRUE(run->Glyphs()[0]->IsShown());
    EXPECT_FALSE(run->Glyphs()[1]->IsShown());
    EXPECT_EQ(run->Glyphs()[1]->GetEngineSprite()->use, 0);
    // Hidden must reach the engine as well: the sprite is marked unused and nothing is queued for
    // it.
    EXPECT_FALSE(run->Glyphs()[1]->QueueSprites());
}

TEST_F(TextLineSprite, ARunWithoutGlyphsMeasuresMinusItsSpacing)
{
    CTextLineSprite run;
    run.SetDecoration(Look(16, 5));
    // One spacing is taken off even when there is no glyph to follow it: 0 - 5. A caller adding up
    // widths has to reckon with a negative one.
    EXPECT_EQ(run.Width(), -5);
    EXPECT_EQ(run.Height(), 16);
}

TEST(ClipTextPiece, CutsAPieceToTheClipRectangle)
{
    struct SCase {
        const char* name;
        int32_t w, h;
        float ax, ay;
        common::CRect clip;
        float px, py;
        bool visible;
        float drawX, drawY;
        common::CRect area;
    };
    // Odd values that no case would yield, to show whether the area was written at all.
    const common::CRect untouched(7, 7, 7, 7);
    // The draw position is the area's origin plus the distance of the visible part from the clip's
    // corner. Scrolled, that is x = -50 + (-20 - -40) = -30. A piece starting exactly on the
    // clip's right or bottom edge, at 20, is already outside.
    const std::vector<SCase> cases = {
        {"a clip without size clips nothing", 10, 10, 0, 0, {5, 6, 0, 10}, 3, 4, true, 3, 4, {5, 6, 0, 10}},
        {"right of the clip", 10, 10, 0, 0, {0, 0, 20, 20}, 20, 0, false, 0, 0, untouched},
        {"below the clip", 10, 10, 0, 0, {0, 0, 20, 20}, 0, 20, false, 0, 0, untouched},
        {"wholly inside", 10, 10, 0, 0, {0, 0, 20, 20}, 5, 5, true, 5, 5, untouched},
        {"across the left edge", 10, 10, 0, 0, {10, 0, 20, 20}, 5, 5, true, 0, 5, {5, 0, 5, 15}},
        {"across both sides", 40, 5, 0, 0, {0, 0, 20, 20}, -5, 5, true, 0, 5, {5, 0, 20, 10}},
        {"across the top and the bottom", 10, 100, 3, 4, {0, 10, 20, 20}, 0, 0, true, 3, 4, {0, 10, 10, 20}},
        {"inside, scrolled by the area", 10, 10, -50, 0, {-40, 0, 100, 20}, -20, 2, true, -30, 2, untouched},
        {"across the bottom, scrolled",
         10,
         10,
         -50,
         0,
         {-40, 0, 100, 20},
         -20,
         15,
         true,
         -30,
         15,
         {0, 0, 30, 5}},
    };
    for (const SCase& c : cases) {
        float x = 0, y = 0;
        common::CRect area = untouched;
        EXPECT_EQ(ClipTextPiece(c.w, c.h, c.ax, c.ay, c.clip, c.px, c.py, x, y, area), c.visible) << c.name;
        if (c.visible) {
            EXPECT_FLOAT_EQ(x, c.drawX) << c.name;
            EXPECT_FLOAT_EQ(y, c.drawY) << c.name;
        }
        // Compared for hidden pieces too: they, and pieces wholly inside, must leave the caller's
        // area as it was.
        EXPECT_EQ(area, c.area) << c.name;
    }
}

TEST(TextDecoration, ColoursAreSavedBlueFirstAndReadBackOpaque)
{
    // The colour is given as red 10, green 20, blue 30 and the edge colour as 40, 50, 60, all
    // different so that a swapped channel shows.
    CTextDecoration decoration(textsurface::CTextSurfaceProperty(3, 20, 10, 20, 30, 1.5f, 2.0f, 40, 50, 60));
    decoration.characterSpacing = -2;
    decoration.lineSpacing = 7;
    fileimage::CFileImageMaker maker;
    decoration.Save(maker);
    // Twelve values of four bytes each.
    ASSERT_EQ(maker.bytes.size(), 48u);
    fileimage::CFileImageAnalyser words(maker.bytes);
    std::vector<int32_t> values(12);
    for (int32_t& value : values) {
        ASSERT_TRUE(words.ReadInt(value));
    }
    // Words 2 to 4 hold 30, 20, 10: blue, green, red. The edge colour follows the same order in
    // words 7 to 9.
    EXPECT_EQ(values[2], 30);
    EXPECT_EQ(values[3], 20);
    EXPECT_EQ(values[4], 10);
    EXPECT_EQ(values[7], 60);
    EXPECT_EQ(values[9], 40);
    EXPECT_EQ(values[10], -2);
    EXPECT_EQ(values[11], 7);

    CTextDecoration back;
    fileimage::CFileImageAnalyser in(maker.bytes);
    ASSERT_TRUE(back.Load(in));
    EXPECT_TRUE(back == decoration);
    // Alpha is not among the saved words, so loading has to fill it in.
    EXPECT_EQ(back.property.GetColour(3), 255);
    // Stops after each whole word short of the full 48 bytes, so there is no point at which a
    // partial decoration loads.
    for (size_t cut = 0; cut < 48; cut += 4) {
        CTextDecoration partial;
        fileimage::CFileImageAnalyser shortened(maker.bytes.data(), cut);
        EXPECT_FALSE(partial.Load(shortened)) << cut;
    }
    std::string dump;
    ASSERT_TRUE(decoration.Dump("*\t", dump));
    // The dump lists red first, the reverse of the saved bytes.
    EXPECT_NE(dump.find("*\tフォント色 = [10, 20, 30]\r\n"_sj), std::string::npos);
    EXPECT_NE(dump.find("*\tフォント太さ = 1.500000\r\n"_sj), std::string::npos);
}

}  // namespace
}  // namespace spritetest
