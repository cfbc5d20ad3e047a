/*
 * Checks the pixel operations of the graph object against values worked out by hand, against slow
 * reference computations, and on the plain path against the fast one. A typical test makes a graph
 * and surfaces, fills them with Put or with Scramble, which repeats its picture for the same seed,
 * runs an operation and reads pixels back with Get. A pixel is three colours and then alpha. The
 * fast path gives other bytes for BlendAlpha, CopyColour and FillColour on surfaces without an
 * alpha map, and tests that need it are skipped where the processor lacks it. The last test covers
 * the global graph.
 */
#include "images/graph_implement.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "surface_fixture.h"

namespace {

using surfacefactory::SurfaceKind;
using testfixture::Get;
using testfixture::MakeSurface;
using testfixture::Pixel;
using testfixture::Put;
using testfixture::Scramble;

// A graph is given up through Release and not deleted directly, so this deleter is what lets a
// unique_ptr own one.
struct GraphRelease {
    void operator()(graph::CGraphImplement* g) const { g->Release(); }
};
using GraphRef = std::unique_ptr<graph::CGraphImplement, GraphRelease>;

// The flag is only a request: on a processor without the fast path the graph stays on the plain
// one.
GraphRef MakeGraph(bool fast)
{
    GraphRef g(new graph::CGraphImplement);
    g->EnableFastPath(fast);
    return g;
}

TEST(GraphTables, ProductAndSaturationTablesHoldTheirDefinitions)
{
    GraphRef g = MakeGraph(false);
    // Walks all 65536 pairs of bytes. The quotient is truncated, so 100 * 127 / 255 is 49, and
    // blends that add two such products inherit that rounding.
    for (int i = 0; i < 256; ++i) {
        for (int j = 0; j < 256; ++j) {
            ASSERT_EQ(i * j / 255, g->Product(i, j)) << i << " " << j;
        }
    }
    // The index stands for a sum of two channels, so it runs up to 255 + 255 = 510, and everything
    // above 255 gives 255.
    EXPECT_EQ(0, g->Saturate(0));
    EXPECT_EQ(254, g->Saturate(254));
    EXPECT_EQ(255, g->Saturate(255));
    EXPECT_EQ(255, g->Saturate(510));
}

TEST(GraphFastPath, FollowsTheRequestOnlyWhereTheProcessorHasIt)
{
    GraphRef g = MakeGraph(true);
    EXPECT_EQ(graph::CGraphImplement::ProcessorHasFastPath(), g->IsFastPathEnabled());
    g->EnableFastPath(false);
    EXPECT_FALSE(g->IsFastPathEnabled());
}

// One destination pixel and one source pixel through an operation, with and without the fast path, and
// on destinations with and without an alpha map.
struct PixelCase {
    std::string name;
    bool fast;
    // Whether the destination has an alpha map decides if the fast path may use its shorter forms,
    // which do not preserve alpha.
    SurfaceKind dst_kind;
    Pixel dst;
    Pixel src;
    std::function<void(IGraph&, ISurface*, ISurface*)> op;
    // Compared on all four channels, so an operation that leaves alpha alone must show dst's alpha
    // here.
    Pixel want;
};

void RunPixelCases(const std::vector<PixelCase>& cases)
{
    for (const PixelCase& c : cases) {
        // Without processor support the graph would run the plain form, whose values differ from
        // those expected in some of the fast cases.
        if (c.fast && !graph::CGraphImplement::ProcessorHasFastPath()) {
            continue;
        }
        GraphRef g = MakeGraph(c.fast);
        auto dst = MakeSurface(1, 1, c.dst_kind);
        auto src = MakeSurface(1, 1);
        Put(*dst, 0, 0, c.dst);
        Put(*src, 0, 0, c.src);
        c.op(*g, dst.get(), src.get());
        EXPECT_EQ(c.want, Get(*dst, 0, 0)) << c.name << (c.fast ? " (fast)" : " (plain)");
    }
}

TEST(GraphPixelOperations, BlendsGiveTheTableValues)
{
    const SurfaceKind alpha = SurfaceKind::ColourAndAlpha;
    const SurfaceKind colour = SurfaceKind::ColourOnly;
    // The plain results agree with d + (s - d) * a / 256, so even alpha 255 falls short of a copy:
    // 255 * 255 / 256 is 254. The fast form halves alpha first, 255 * 127 / 128 = 253, and leaves
    // alpha 0. Toward a darker source, 200 + (0 - 200) * 128 / 256 is 100.
    auto blend_alpha = [](IGraph& g, ISurface* d, ISurface* s) { g.BlendAlpha(d, 0, 0, s, 0, 0, 1, 1); };
    // The expected values are the sum of two truncated products, s with the rate and d with 255
    // less the rate. At 128, red is 200 * 128 / 255 + 100 * 127 / 255 = 100 + 49 = 149. Larger
    // rates are clamped, so 999 copies the colours just as 255 does.
    auto rate = [](int r) {
        return [r](IGraph& g, ISurface* d, ISurface* s) { g.BlendRate(d, 0, 0, s, 0, 0, 1, 1, r); };
    };
    // Paints the fixed colour 255, 0, 100 with the source's alpha as its weight; the source's own
    // colours of 9 play no part. Over black at alpha 128, 100 becomes 100 * 128 / 255 = 50.
    auto by_alpha = [](IGraph& g, ISurface* d, ISurface* s) {
        g.BlendColourByAlpha(d, 0, 0, s, 0, 0, 1, 1, 255, 0, 100);
    };
    // The other cases follow the same tables: 200 plus 100 saturates at 255, 128 times 128 gives
    // 16384 / 255 = 64, and the blended fill at 128 takes 100 toward 0 as 100 * 127 / 255 = 49.
    // BlendAlphaMax blends colour like the plain BlendAlpha but stores the larger of the two
    // alphas: 255 over 90, and 90 when the source has 10.
    RunPixelCases({
        {"blend alpha plain",
         false,
         colour,
         {0, 0, 0, 9},
         {255, 255, 255, 255},
         blend_alpha,
         {254, 254, 254, 9}},
        {"blend alpha fast",
         true,
         colour,
         {0, 0, 0, 9},
         {255, 255, 255, 255},
         blend_alpha,
         {253, 253, 253, 0}},
        // An alpha map on the destination keeps the plain form even on the fast path.
        {"blend alpha fast, alpha map",
         true,
         alpha,
         {0, 0, 0, 9},
         {255, 255, 255, 255},
         blend_alpha,
         {254, 254, 254, 9}},
        {"blend alpha toward darker",
         false,
         colour,
         {200, 100, 0, 1},
         {0, 100, 255, 128},
         blend_alpha,
         {100, 100, 127, 1}},
        {"blend rate 255 copies",
         false,
         alpha,
         {1, 2, 3, 4},
         {200, 100, 50, 7},
         rate(255),
         {200, 100, 50, 4}},
        {"blend rate 0 keeps", false, alpha, {1, 2, 3, 4}, {200, 100, 50, 7}, rate(0), {1, 2, 3, 4}},
        {"blend rate 128", false, alpha, {100, 0, 255, 4}, {200, 255, 0, 7}, rate(128), {149, 128, 127, 4}},
        {"blend rate out of range is held to 255",
         false,
         alpha,
         {1, 2, 3, 4},
         {200, 100, 50, 7},
         rate(999),
         {200, 100, 50, 4}},
        {"colour by alpha 128", false, alpha, {0, 0, 0, 3}, {9, 9, 9, 128}, by_alpha, {128, 0, 50, 3}},
        {"colour by alpha 0 keeps", false, alpha, {10, 20, 30, 3}, {9, 9, 9, 0}, by_alpha, {10, 20, 30, 3}},
        {"colour by alpha 255 paints",
         false,
         alpha,
         {10, 20, 30, 3},
         {9, 9, 9, 255},
         by_alpha,
         {255, 0, 100, 3}},
        {"add saturates",
         false,
         alpha,
         {200, 0, 255, 5},
         {100, 7, 1, 200},
         [](IGraph& g, ISurface* d, ISurface* s) { g.AddColour(d, 0, 0, s, 0, 0, 1, 1); },
         {255, 7, 255, 5}},
        {"multiply",
         false,
         alpha,
         {255, 128, 10, 5},
         {77, 128, 255, 200},
         [](IGraph& g, ISurface* d, ISurface* s) { g.MultiplyColour(d, 0, 0, s, 0, 0, 1, 1); },
         {77, 64, 10, 5}},
        {"blend alpha max keeps the larger alpha",
         false,
         alpha,
         {0, 0, 0, 90},
         {255, 255, 255, 255},
         [](IGraph& g, ISurface* d, ISurface* s) { g.BlendAlphaMax(d, 0, 0, s, 0, 0, 1, 1); },
         {254, 254, 254, 255}},
        {"blend alpha max, smaller source alpha",
         false,
         alpha,
         {0, 0, 0, 90},
         {255, 255, 255, 10},
         [](IGraph& g, ISurface* d, ISurface* s) { g.BlendAlphaMax(d, 0, 0, s, 0, 0, 1, 1); },
         {9, 9, 9, 90}},
        {"blend fill",
         false,
         alpha,
         {0, 255, 100, 6},
         {0, 0, 0, 0},
         [](IGraph& g, ISurface* d, ISurface*) { g.BlendFillColour(d, 0, 0, 1, 1, 255, 255, 0, 128); },
         {128, 255, 49, 6}},
    });
}

TEST(GraphPixelOperations, CopiesAndFillsTouchTheirChannels)
{
    const SurfaceKind alpha = SurfaceKind::ColourAndAlpha;
    const SurfaceKind colour = SurfaceKind::ColourOnly;
    // On the fast path without an alpha map the whole pixel is copied, so the source's alpha 80
    // arrives too; otherwise the destination keeps its 4.
    auto copy_colour = [](IGraph& g, ISurface* d, ISurface* s) { g.CopyColour(d, 0, 0, s, 0, 0, 1, 1); };
    // The fast form without an alpha map writes alpha 255 along with the colour, where the plain
    // form leaves 4.
    auto fill_colour = [](IGraph& g, ISurface* d, ISurface*) { g.FillColour(d, 0, 0, 1, 1, 10, 20, 30); };
    const Pixel d = {1, 2, 3, 4};
    const Pixel s = {50, 60, 70, 80};
    // Fills keep the low byte of each value and do not clamp as BlendRate does: 0x101 becomes 1,
    // -1 becomes 255, 256 becomes 0, and FillAlpha's 300 becomes 300 - 256 = 44.
    RunPixelCases({
        {"copy colour", false, alpha, d, s, copy_colour, {50, 60, 70, 4}},
        {"copy colour fast, no alpha map", true, colour, d, s, copy_colour, {50, 60, 70, 80}},
        {"copy colour fast, alpha map", true, alpha, d, s, copy_colour, {50, 60, 70, 4}},
        {"copy alpha",
         false,
         alpha,
         d,
         s,
         [](IGraph& g, ISurface* dd, ISurface* ss) { g.CopyAlpha(dd, 0, 0, ss, 0, 0, 1, 1); },
         {1, 2, 3, 80}},
        {"copy alpha 2",
         false,
         alpha,
         d,
         s,
         [](IGraph& g, ISurface* dd, ISurface* ss) { g.CopyAlpha2(dd, 0, 0, ss, 0, 0, 1, 1); },
         {1, 2, 3, 80}},
        {"copy", false, alpha, d, s,
         [](IGraph& g, ISurface* dd, ISurface* ss) { g.Copy(dd, 0, 0, ss, 0, 0, 1, 1); }, s},
        {"fill colour", false, colour, d, s, fill_colour, {10, 20, 30, 4}},
        {"fill colour fast, no alpha map", true, colour, d, s, fill_colour, {10, 20, 30, 255}},
        {"fill colour fast, alpha map", true, alpha, d, s, fill_colour, {10, 20, 30, 4}},
        {"fill keeps low bytes",
         false,
         alpha,
         d,
         s,
         [](IGraph& g, ISurface* dd, ISurface*) { g.Fill(dd, 0, 0, 1, 1, 0x101, -1, 256, 0x1FF); },
         {1, 255, 0, 255}},
        {"fill alpha",
         false,
         alpha,
         d,
         s,
         [](IGraph& g, ISurface* dd, ISurface*) { g.FillAlpha(dd, 0, 0, 1, 1, 300); },
         {1, 2, 3, 44}},
    });
}

// The operations through IGraph on rectangles that start off the 16-byte grid and have odd widths: the
// fast path must give the plain path's bytes where both forms agree, and leave everything outside the
// rectangle alone.
TEST(GraphPixelOperations, FastAndPlainPathsAgreeOnUnalignedRectangles)
{
    if (!graph::CGraphImplement::ProcessorHasFastPath()) {
        GTEST_SKIP() << "no fast path on this machine";
    }
    using Op = std::function<void(IGraph&, ISurface*, int, ISurface*, int, int)>;
    const std::vector<std::pair<std::string, Op>> ops = {
        {"copy",
         [](IGraph& g, ISurface* d, int x, ISurface* s, int w, int h) { g.Copy(d, x, 1, s, 3, 2, w, h); }},
        {"blend rate", [](IGraph& g, ISurface* d, int x, ISurface* s, int w,
                          int h) { g.BlendRate(d, x, 1, s, 3, 2, w, h, 77); }},
        {"add", [](IGraph& g, ISurface* d, int x, ISurface* s, int w,
                   int h) { g.AddColour(d, x, 1, s, 3, 2, w, h); }},
        {"multiply", [](IGraph& g, ISurface* d, int x, ISurface* s, int w,
                        int h) { g.MultiplyColour(d, x, 1, s, 3, 2, w, h); }},
        {"by alpha", [](IGraph& g, ISurface* d, int x, ISurface* s, int w,
                        int h) { g.BlendColourByAlpha(d, x, 1, s, 3, 2, w, h, 5, 250, 128); }},
        {"alpha max", [](IGraph& g, ISurface* d, int x, ISurface* s, int w,
                         int h) { g.BlendAlphaMax(d, x, 1, s, 3, 2, w, h); }},
        {"copy alpha", [](IGraph& g, ISurface* d, int x, ISurface* s, int w,
                          int h) { g.CopyAlpha(d, x, 1, s, 3, 2, w, h); }},
        {"fill",
         [](IGraph& g, ISurface* d, int x, ISurface*, int w, int h) { g.Fill(d, x, 1, w, h, 1, 2, 3, 4); }},
        {"fill alpha",
         [](IGraph& g, ISurface* d, int x, ISurface*, int w, int h) { g.FillAlpha(d, x, 1, w, h, 9); }},
        {"blend fill", [](IGraph& g, ISurface* d, int x, ISurface*, int w,
                          int h) { g.BlendFillColour(d, x, 1, w, h, 1, 2, 3, 200); }},
        // On a destination with an alpha map these keep their plain results on the fast path too.
        {"copy colour", [](IGraph& g, ISurface* d, int x, ISurface* s, int w,
                           int h) { g.CopyColour(d, x, 1, s, 3, 2, w, h); }},
        {"blend alpha", [](IGraph& g, ISurface* d, int x, ISurface* s, int w,
                           int h) { g.BlendAlpha(d, x, 1, s, 3, 2, w, h); }},
        {"fill colour", [](IGraph& g, ISurface* d, int x, ISurface*, int w,
                           int h) { g.FillColour(d, x, 1, w, h, 7, 8, 9); }},
    };
    GraphRef plain = MakeGraph(false);
    GraphRef fast = MakeGraph(true);
    auto src = MakeSurface(40, 9);
    Scramble(*src, 11);
    for (const auto& [name, op] : ops) {
        // Four pixels of 4 bytes make 16, so x from 0 to 3 covers every starting phase. The widths
        // include some too short for a whole group and some that leave one, two or three pixels
        // over.
        for (int x = 0; x < 4; ++x) {
            for (int w : {1, 2, 3, 5, 6, 7, 11, 17}) {
                auto want = MakeSurface(40, 8);
                auto got = MakeSurface(40, 8);
                // The same seed gives both destinations the same starting picture, so a difference
                // can come only from the operation.
                Scramble(*want, 5);
                Scramble(*got, 5);
                op(*plain, want.get(), x, src.get(), w, 5);
                op(*fast, got.get(), x, src.get(), w, 5);
                // Compares the whole surface and not just the 5 rows written, so a write past the
                // rectangle on one path shows up too.
                for (int yy = 0; yy < 8; ++yy) {
                    for (int xx = 0; xx < 40; ++xx) {
                        ASSERT_EQ(Get(*want, xx, yy), Get(*got, xx, yy))
                            << name << " x " << x << " width " << w << " at " << xx << "," << yy;
                    }
                }
            }
        }
    }
}

// Where the fast forms differ, they differ as stated on every pixel, not just the aligned groups.
TEST(GraphPixelOperations, FastFormsOnSurfacesWithoutAlphaMapOverUnalignedRows)
{
    if (!graph::CGraphImplement::ProcessorHasFastPath()) {
        GTEST_SKIP() << "no fast path on this machine";
    }
    GraphRef fast = MakeGraph(true);
    auto src = MakeSurface(24, 3);
    Scramble(*src, 3);
    for (int x = 0; x < 4; ++x) {
        for (int w : {1, 3, 6, 9, 15}) {
            auto blend = MakeSurface(24, 3, SurfaceKind::ColourOnly);
            auto copy = MakeSurface(24, 3, SurfaceKind::ColourOnly);
            auto fill = MakeSurface(24, 3, SurfaceKind::ColourOnly);
            Scramble(*blend, 8);
            Scramble(*copy, 8);
            Scramble(*fill, 8);
            // The blend overwrites its destination in place, so the starting colours have to be
            // read from a separate surface with the same seed.
            auto before = MakeSurface(24, 3);
            Scramble(*before, 8);
            fast->BlendAlpha(blend.get(), x, 0, src.get(), 1, 0, w, 3);
            fast->CopyColour(copy.get(), x, 0, src.get(), 1, 0, w, 3);
            fast->FillColour(fill.get(), x, 0, w, 3, 1, 2, 3);
            for (int yy = 0; yy < 3; ++yy) {
                for (int i = 0; i < w; ++i) {
                    const Pixel s = Get(*src, 1 + i, yy);
                    const Pixel d = Get(*before, x + i, yy);
                    Pixel want{};
                    for (int c = 0; c < 3; ++c) {
                        // floor division of a possibly negative product
                        const int num = (s[c] - d[c]) * (s[3] / 2);
                        // C++ division truncates toward zero, so negative products are rounded
                        // down by hand: -1 gives -((1 + 127) / 128) = -1, where -1 / 128 would
                        // give 0.
                        want[c] = d[c] + (num >= 0 ? num / 128 : -((-num + 127) / 128));
                    }
                    want[3] = 0;
                    ASSERT_EQ(want, Get(*blend, x + i, yy)) << "blend x " << x << " w " << w << " i " << i;
                    ASSERT_EQ(s, Get(*copy, x + i, yy));
                    ASSERT_EQ((Pixel{1, 2, 3, 255}), Get(*fill, x + i, yy));
                }
            }
        }
    }
}

TEST(GraphScaling, NearestNeighbourStepsAndWholeMultipleEnlargement)
{
    GraphRef g = MakeGraph(false);
    auto src = MakeSurface(2, 2);
    Put(*src, 0, 0, {10, 0, 0, 1});
    Put(*src, 1, 0, {20, 0, 0, 2});
    Put(*src, 0, 1, {30, 0, 0, 3});
    Put(*src, 1, 1, {40, 0, 0, 4});

    auto stretched = MakeSurface(6, 6);
    g->Stretch(stretched.get(), 0, 0, 6, 6, src.get(), 0, 0, 2, 2);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(Get(*src, x / 3, y / 3), Get(*stretched, x, y)) << x << "," << y;
        }
    }

    // Stepping by fixed(1/3) = 21845 reads column 0 for four destination columns and keeps alpha.
    auto colour = MakeSurface(6, 6);
    // The source has no alpha of 99, so finding it afterwards shows that only the colours were
    // stretched.
    g->Fill(colour.get(), 0, 0, 6, 6, 0, 0, 0, 99);
    g->StretchColour(colour.get(), 0, 0, 6, 6, src.get(), 0, 0, 2, 2);
    // Column 3 lies at 3 * 21845 = 65535, one short of the 65536 where source column 1 begins, so
    // 10 appears four times. Stretch above changes over at column 3 exactly.
    const int want_row0[6] = {10, 10, 10, 10, 20, 20};
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(want_row0[x], Get(*colour, x, 0)[0]) << x;
        EXPECT_EQ(99, Get(*colour, x, 0)[3]);
    }
    // Reading past the source's right and bottom edges clamps to the last column and row.
    auto clamped = MakeSurface(4, 1);
    // The step is 1, so the columns asked for are 1.5, 2.5, 3.5 and 4.5. All of them end up on
    // column 1, and row 1.5 on row 1, which is the pixel with 40.
    g->Stretch(clamped.get(), 0, 0, 4, 1, src.get(), 1.5f, 1.5f, 4, 1);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ((Pixel{40, 0, 0, 4}), Get(*clamped, x, 0)) << x;
    }
}

TEST(GraphScaling, AreaAverageOfRows)
{
    GraphRef g = MakeGraph(false);
    struct Case {
        std::vector<int> row;
        std::vector<int> want;
    };
    // Three pixels into two: the second output covers source 1.5 to 3, half of a 0 and all of the
    // 255, so it is 255 / 1.5 = 170. Three into one is 345 / 3 = 115, and two into four repeats
    // each pixel.
    const Case cases[] = {
        {{10, 20, 30, 40}, {15, 35}},
        {{0, 0, 255}, {0, 170}},
        {{0, 255}, {0, 0, 255, 255}},
        {{0, 90, 255}, {115}},
    };
    for (const Case& c : cases) {
        const int sw = static_cast<int>(c.row.size());
        const int dw = static_cast<int>(c.want.size());
        auto src = MakeSurface(sw, 1);
        for (int i = 0; i < sw; ++i) {
            // The same value goes into alpha, so AreaScale is seen to average alpha like a colour,
            // while AreaScaleColour must leave the 7 set below.
            Put(*src, i, 0, {c.row[static_cast<std::size_t>(i)], 0, 0, c.row[static_cast<std::size_t>(i)]});
        }
        auto all = MakeSurface(dw, 1);
        auto colour = MakeSurface(dw, 1);
        g->FillAlpha(colour.get(), 0, 0, dw, 1, 7);
        g->AreaScale(all.get(), 0, 0, dw, 1, src.get(), 0, 0, sw, 1);
        g->AreaScaleColour(colour.get(), 0, 0, dw, 1, src.get(), 0, 0, sw, 1);
        for (int j = 0; j < dw; ++j) {
            const int want = c.want[static_cast<std::size_t>(j)];
            EXPECT_EQ((Pixel{want, 0, 0, want}), Get(*all, j, 0)) << sw << " to " << dw << " at " << j;
            EXPECT_EQ((Pixel{want, 0, 0, 7}), Get(*colour, j, 0)) << sw << " to " << dw << " at " << j;
        }
    }
}

// Against the definition: each destination pixel is the overlap-weighted mean of the source pixels its
// area covers, truncated, for shrinking, enlarging and mixed scales.
TEST(GraphScaling, AreaAverageMatchesTheWeightedMean)
{
    GraphRef g = MakeGraph(false);
    struct Case {
        int sw, sh, dw, dh;
    };
    for (const Case c :
         {Case{13, 11, 5, 7}, Case{4, 3, 9, 10}, Case{7, 7, 7, 7}, Case{17, 2, 3, 5}, Case{1, 1, 3, 2}}) {
        auto src = MakeSurface(c.sw + 2, c.sh + 1);
        Scramble(*src, static_cast<uint32_t>(c.sw * 100 + c.dw));
        auto dst = MakeSurface(c.dw + 1, c.dh + 2);
        g->AreaScale(dst.get(), 1, 2, c.dw, c.dh, src.get(), 2, 1, c.sw, c.sh);
        for (int i = 0; i < c.dh; ++i) {
            for (int j = 0; j < c.dw; ++j) {
                Pixel want{};
                for (int ch = 0; ch < 4; ++ch) {
                    long long sum = 0;
                    for (int r = 0; r < c.sh; ++r) {
                        // Both pictures are laid on a common scale of sh * dh units: source row r
                        // spans r * dh to (r + 1) * dh, destination row i spans i * sh to (i + 1)
                        // * sh. The overlap is the smaller end less the larger start, or 0 if they
                        // do not meet. With sh 11 and dh 7, source row 1 spans 7 to 14 and shares
                        // 4 units with destination row 0, which ends at 11.
                        const long long oy =
                            std::max(0LL, std::min<long long>((r + 1) * c.dh, (i + 1) * c.sh) -
                                              std::max<long long>(r * c.dh, i * c.sh));
                        for (int u = 0; u < c.sw; ++u) {
                            const long long ox =
                                std::max(0LL, std::min<long long>((u + 1) * c.dw, (j + 1) * c.sw) -
                                                  std::max<long long>(u * c.dw, j * c.sw));
                            sum += ox * oy * Get(*src, 2 + u, 1 + r)[static_cast<std::size_t>(ch)];
                        }
                    }
                    // The overlaps of one destination pixel add up to sw * sh units, so this
                    // division turns the weighted sum into a truncated mean.
                    want[static_cast<std::size_t>(ch)] =
                        static_cast<int>(sum / (static_cast<long long>(c.sw) * c.sh));
                }
                ASSERT_EQ(want, Get(*dst, 1 + j, 2 + i))
                    << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh << " at " << j << "," << i;
            }
        }
    }
}

// Area scaling alone passes over surfaces of another depth without complaint.
TEST(GraphScaling, AreaAverageIgnoresOtherDepths)
{
    // Reports 8 bits per pixel but is otherwise an ordinary surface, so only the reported depth
    // can make the scaler pass it over.
    struct EightBit : surfacefactory::CSurface {
        int GetBitsPerPixel() override { return 8; }
    };
    GraphRef g = MakeGraph(false);
    auto* odd = new EightBit;
    ASSERT_TRUE(odd->Create(4, 4, SurfaceKind::ColourAndAlpha));
    auto normal = MakeSurface(4, 4);
    Scramble(*normal, 9);
    const Pixel before = Get(*normal, 1, 1);
    g->AreaScale(normal.get(), 0, 0, 2, 2, odd, 0, 0, 4, 4);
    g->AreaScaleColour(odd, 0, 0, 2, 2, normal.get(), 0, 0, 4, 4);
    EXPECT_EQ(before, Get(*normal, 1, 1));
    EXPECT_EQ((Pixel{0, 0, 0, 0}), Get(*odd, 0, 0));
    // Made with new above and not through MakeSurface, so the test has to give it up itself.
    odd->Release();
}

// Each weight is the product of two overlaps of up to the smaller size; at nearly 1:1 scales of large
// surfaces the weighted value passes 2^31, where a 32-bit product wraps.
TEST(GraphScaling, AreaAverageKeepsLargeScalesExact)
{
    GraphRef g = MakeGraph(false);
    auto src = MakeSurface(3000, 3000);
    // One weight can reach 2999 * 2999 = 8994001, and times 255 that is 2293470255, above 2^31 =
    // 2147483648. On a flat picture the mean must be the fill colour itself, so a wrapped product
    // shows as another value.
    g->Fill(src.get(), 0, 0, 3000, 3000, 255, 200, 1, 128);
    auto dst = MakeSurface(2999, 2999);
    g->AreaScale(dst.get(), 0, 0, 2999, 2999, src.get(), 0, 0, 3000, 3000);
    for (int i = 0; i < 2999; i += 97) {
        ASSERT_EQ((Pixel{255, 200, 1, 128}), Get(*dst, i, i)) << i;
        ASSERT_EQ((Pixel{255, 200, 1, 128}), Get(*dst, 2998 - i, i)) << i;
    }
}

TEST(GraphScaling, BilinearInterpolatesBetweenNeighbours)
{
    GraphRef g = MakeGraph(false);
    auto src = MakeSurface(2, 2);
    Put(*src, 0, 0, {0, 0, 0, 0});
    Put(*src, 1, 0, {100, 0, 0, 200});
    Put(*src, 0, 1, {0, 100, 0, 0});
    Put(*src, 1, 1, {100, 100, 0, 200});
    auto dst = MakeSurface(4, 4);
    g->StretchBilinear(dst.get(), 0, 0, 4, 4, src.get(), 0, 0, 2, 2);
    // Each step is half a source pixel, so the samples lie at 0, 0.5, 1 and 1.5. The last would
    // mix in a column beyond the edge, which is held at column 1, so it stays 100.
    const int along[4] = {0, 50, 100, 100};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ((Pixel{along[x], along[y], 0, 2 * along[x]}), Get(*dst, x, y)) << x << "," << y;
        }
    }
    // A sub-pixel start of half a pixel shifts every sample.
    auto shifted = MakeSurface(2, 1);
    // The samples lie at 0.5 and 1.5, giving 50 halfway and 100 at the held edge.
    g->StretchBilinear(shifted.get(), 0, 0, 2, 1, src.get(), 0.5f, 0, 2, 1);
    EXPECT_EQ(50, Get(*shifted, 0, 0)[0]);
    EXPECT_EQ(100, Get(*shifted, 1, 0)[0]);
}

TEST(GraphMirror, MirrorsCopyOneChannelGroupReversed)
{
    GraphRef g = MakeGraph(false);
    auto src = MakeSurface(3, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            // Blue and alpha number the six pixels, so a wrong source position cannot match by
            // chance.
            Put(*src, x, y, {x, y, 10 + x + 3 * y, 100 + x + 3 * y});
        }
    }
    struct Case {
        const char* name;
        void (IGraph::*op)(ISurface*, int, int, ISurface*, int, int, int, int);
        bool horizontal;
        bool colour;
    };
    const Case cases[] = {
        {"colour h", &IGraph::MirrorColourH, true, true},
        {"colour v", &IGraph::MirrorColourV, false, true},
        {"alpha h", &IGraph::MirrorAlphaH, true, false},
        {"alpha v", &IGraph::MirrorAlphaV, false, false},
    };
    for (const Case& c : cases) {
        auto dst = MakeSurface(3, 2);
        g->Fill(dst.get(), 0, 0, 3, 2, 7, 7, 7, 7);
        (g.get()->*c.op)(dst.get(), 0, 0, src.get(), 0, 0, 3, 2);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                // With 3 columns x maps to 2 - x, and with 2 rows y maps to 1 - y. The channels a
                // mirror does not copy must still hold the 7 from the fill.
                const Pixel from = Get(*src, c.horizontal ? 2 - x : x, c.horizontal ? y : 1 - y);
                const Pixel want = c.colour ? Pixel{from[0], from[1], from[2], 7} : Pixel{7, 7, 7, from[3]};
                EXPECT_EQ(want, Get(*dst, x, y)) << c.name << " " << x << "," << y;
            }
        }
    }
}

// Box blur of one line of red values computed the long way, with the radius already reduced.
std::vector<int> ReferenceBlur(const std::vector<int>& v, int r)
{
    const int n = static_cast<int>(v.size());
    std::vector<int> out(v.size());
    for (int i = 0; i < n; ++i) {
        int sum = 0;
        for (int k = i - r; k <= i + r; ++k) {
            // Positions beyond either end repeat the end pixel. For 40, 200 with radius 1 the
            // first result is (40 + 40 + 200) / 3 = 93 and the second (40 + 200 + 200) / 3 = 146.
            sum += v[static_cast<std::size_t>(std::clamp(k, 0, n - 1))];
        }
        out[static_cast<std::size_t>(i)] = sum / (2 * r + 1);
    }
    return out;
}

TEST(GraphBlur, RadiusIsBoundByTheLineLength)
{
    GraphRef g = MakeGraph(false);
    struct Case {
        std::vector<int> line;
        int radius;
        int used;  // 0 copies the colours
    };
    // A requested 5 on 8 pixels blurs with 3, and 2 on 3 pixels only copies, while a requested 0
    // still blurs with 1. The single pixel gives 40 for any radius, since both ends repeat it.
    const Case cases[] = {
        {{0, 255, 0, 90, 255, 255, 3, 200}, 5, 3},
        {{0, 255, 9}, 2, 0},
        {{0, 255, 9, 77}, 1, 1},
        {{0, 255, 9, 77, 12}, 0, 1},
        {{0, 255, 9, 77, 12, 100, 5, 6, 200, 1, 2}, 2, 2},
        {{40, 200}, 0, 1},
        {{40}, 3, 1},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.line.size());
        const std::vector<int> want = c.used == 0 ? c.line : ReferenceBlur(c.line, c.used);
        auto row = MakeSurface(n, 1);
        auto column = MakeSurface(1, n);
        for (int i = 0; i < n; ++i) {
            Put(*row, i, 0, {c.line[static_cast<std::size_t>(i)], 0, 255, 1});
            Put(*column, 0, i, {c.line[static_cast<std::size_t>(i)], 0, 255, 1});
        }
        auto h = MakeSurface(n, 1);
        auto v = MakeSurface(1, n);
        g->BlurHorizontal(h.get(), 0, 0, row.get(), 0, 0, n, 1, c.radius);
        g->BlurVertical(v.get(), 0, 0, column.get(), 0, 0, 1, n, c.radius);
        for (int i = 0; i < n; ++i) {
            // A constant blue averages to itself. The source's alpha of 1 is not carried over: the
            // result reads alpha 0, also where the radius came down to a plain copy.
            const Pixel p{want[static_cast<std::size_t>(i)], 0, 255, 0};
            EXPECT_EQ(p, Get(*h, i, 0)) << "length " << n << " radius " << c.radius << " at " << i;
            EXPECT_EQ(p, Get(*v, 0, i)) << "length " << n << " radius " << c.radius << " at " << i;
        }
    }
}

// Down the columns the blur gives what along the rows gives on the transposed picture, with every
// column kept apart from its neighbours.
TEST(GraphBlur, VerticalBlurIsTheTransposedHorizontalBlur)
{
    GraphRef g = MakeGraph(true);
    for (int radius : {1, 2, 3}) {
        auto src = MakeSurface(7, 9);
        Scramble(*src, 40 + static_cast<uint32_t>(radius));
        auto transposed = MakeSurface(9, 7);
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 7; ++x) {
                Put(*transposed, y, x, Get(*src, x, y));
            }
        }
        auto down = MakeSurface(7, 9);
        auto across = MakeSurface(9, 7);
        g->BlurVertical(down.get(), 0, 0, src.get(), 0, 0, 7, 9, radius);
        g->BlurHorizontal(across.get(), 0, 0, transposed.get(), 0, 0, 9, 7, radius);
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 7; ++x) {
                ASSERT_EQ(Get(*across, y, x), Get(*down, x, y))
                    << "radius " << radius << " at " << x << "," << y;
            }
        }
    }
}

// Rates, colours, radii and scale steps come from scripts: their extremes are held to what the tables
// and surfaces can take.
TEST(GraphRectangles, ExtremeScalarArgumentsStayDefined)
{
    GraphRef g = MakeGraph(false);
    auto src = MakeSurface(9, 7);
    Scramble(*src, 4);
    auto dst = MakeSurface(9, 7);
    // The loop compares nothing and passes if every call returns. -1 and 256 are the nearest
    // values outside a byte, the other two the ends of int.
    for (int v : {INT_MIN, -1, 256, INT_MAX}) {
        g->BlendRate(dst.get(), 0, 0, src.get(), 0, 0, 9, 7, v);
        g->BlendColourByAlpha(dst.get(), 0, 0, src.get(), 0, 0, 9, 7, v, v, v);
        g->BlendFillColour(dst.get(), 0, 0, 9, 7, v, v, v, v);
        g->Fill(dst.get(), 0, 0, 9, 7, v, v, v, v);
        g->BlurHorizontal(dst.get(), 0, 0, src.get(), 0, 0, 9, 7, v);
        g->BlurVertical(dst.get(), 0, 0, src.get(), 0, 0, 9, 7, v);
    }
    g->BlendRate(dst.get(), 0, 0, src.get(), 0, 0, 9, 7, INT_MAX);
    EXPECT_EQ(Get(*src, 4, 4)[0], Get(*dst, 4, 4)[0]);
    // Steps far larger than the source hold at its last column and row.
    g->Stretch(dst.get(), 0, 0, 9, 7, src.get(), 0, 0, 1.0e6f, 1.0e6f);
    EXPECT_EQ(Get(*src, 8, 6), Get(*dst, 8, 6));
    // Each step is more than 100000 source pixels, so column 1 and row 1 are already past the end
    // and land on the same last pixel as the far corner.
    EXPECT_EQ(Get(*src, 8, 6), Get(*dst, 1, 1));
}

TEST(GraphRectangles, EmptyRectanglesChangeNothing)
{
    GraphRef g = MakeGraph(true);
    auto src = MakeSurface(4, 4);
    Scramble(*src, 1);
    using Op = std::function<void(ISurface*, int, int)>;
    IGraph& gg = *g;
    ISurface* s = src.get();
    const std::vector<Op> ops = {
        [&](ISurface* d, int w, int h) { gg.CopyColour(d, 0, 0, s, 0, 0, w, h); },
        [&](ISurface* d, int w, int h) { gg.CopyAlpha(d, 0, 0, s, 0, 0, w, h); },
        [&](ISurface* d, int w, int h) { gg.BlendRate(d, 0, 0, s, 0, 0, w, h, 100); },
        [&](ISurface* d, int w, int h) { gg.AddColour(d, 0, 0, s, 0, 0, w, h); },
        [&](ISurface* d, int w, int h) { gg.BlendAlpha(d, 0, 0, s, 0, 0, w, h); },
        [&](ISurface* d, int w, int h) { gg.BlendColourByAlpha(d, 0, 0, s, 0, 0, w, h, 1, 2, 3); },
        [&](ISurface* d, int w, int h) { gg.BlendAlphaMax(d, 0, 0, s, 0, 0, w, h); },
        [&](ISurface* d, int w, int h) { gg.MultiplyColour(d, 0, 0, s, 0, 0, w, h); },
        [&](ISurface* d, int w, int h) { gg.FillColour(d, 0, 0, w, h, 1, 2, 3); },
        [&](ISurface* d, int w, int h) { gg.FillAlpha(d, 0, 0, w, h, 1); },
        [&](ISurface* d, int w, int h) { gg.BlendFillColour(d, 0, 0, w, h, 1, 2, 3, 4); },
        [&](ISurface* d, int w, int h) { gg.StretchColour(d, 0, 0, w, h, s, 0, 0, 4, 4); },
        [&](ISurface* d, int w, int h) { gg.AreaScaleColour(d, 0, 0, w, h, s, 0, 0, 4, 4); },
        [&](ISurface* d, int w, int h) { gg.AreaScale(d, 0, 0, w, h, s, 0, 0, 4, 4); },
        [&](ISurface* d, int w, int h) { gg.MirrorColourH(d, 0, 0, s, 0, 0, w, h); },
        [&](ISurface* d, int w, int h) { gg.MirrorColourV(d, 0, 0, s, 0, 0, w, h); },
        [&](ISurface* d, int w, int h) { gg.MirrorAlphaH(d, 0, 0, s, 0, 0, w, h); },
        [&](ISurface* d, int w, int h) { gg.MirrorAlphaV(d, 0, 0, s, 0, 0, w, h); },
        [&](ISurface* d, int w, int h) { gg.Copy(d, 0, 0, s, 0, 0, w, h); },
        [&](ISurface* d, int w, int h) { gg.CopyAlpha2(d, 0, 0, s, 0, 0, w, h); },
        [&](ISurface* d, int w, int h) { gg.Fill(d, 0, 0, w, h, 1, 2, 3, 4); },
        [&](ISurface* d, int w, int h) { gg.Stretch(d, 0, 0, w, h, s, 0, 0, 4, 4); },
        [&](ISurface* d, int w, int h) {
            gg.StretchBilinear(d, 0, 0, static_cast<float>(w), static_cast<float>(h), s, 0, 0, 4, 4);
        },
    };
    for (std::size_t i = 0; i < ops.size(); ++i) {
        // Zero and negative sizes are tried on each axis with the other one valid. For the scaling
        // operations only the destination is empty; their source stays 4 by 4.
        for (auto [w, h] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-3, 4}, std::pair{4, -1}}) {
            auto dst = MakeSurface(4, 4);
            Scramble(*dst, 2);
            ops[i](dst.get(), w, h);
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    Pixel fresh{};
                    auto ref = MakeSurface(4, 4);
                    // Seed 2 again, so this is the picture dst had before the operation.
                    Scramble(*ref, 2);
                    fresh = Get(*ref, x, y);
                    ASSERT_EQ(fresh, Get(*dst, x, y)) << "operation " << i << " size " << w << "x" << h;
                }
            }
        }
    }
    // A blur across zero lines changes nothing either.
    auto dst = MakeSurface(4, 4);
    // Here it is the number of lines that is zero, not their length. This dst was not scrambled,
    // so it must still read zero.
    g->BlurHorizontal(dst.get(), 0, 0, s, 0, 0, 4, 0, 2);
    g->BlurVertical(dst.get(), 0, 0, s, 0, 0, 0, 4, 2);
    EXPECT_EQ((Pixel{0, 0, 0, 0}), Get(*dst, 3, 3));
}

#ifdef NDEBUG
// Without the check build's assertion, a rectangle that leaves a surface is refused whole.
TEST(GraphRectangles, RectanglesOutsideTheSurfaceAreRefused)
{
    GraphRef g = MakeGraph(true);
    auto dst = MakeSurface(4, 4);
    auto src = MakeSurface(4, 4);
    Scramble(*src, 1);
    // Columns 2 and 3 would fit and only the one after them does not exist, yet nothing may be
    // written: the rectangle is not clipped.
    g->Copy(dst.get(), 2, 0, src.get(), 0, 0, 3, 1);
    g->Fill(dst.get(), -1, 0, 2, 2, 9, 9, 9, 9);
    // Row 2147483647 plus a height of 1 overflows int, so a bounds check that formed this sum in
    // int could miss it.
    g->BlendAlpha(dst.get(), 0, 0, src.get(), 0, 2147483647, 1, 1);
    g->Copy(dst.get(), 0, 0, nullptr, 0, 0, 1, 1);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ((Pixel{0, 0, 0, 0}), Get(*dst, x, y));
        }
    }
}
#else
TEST(GraphRectanglesDeathTest, CheckBuildStopsAtARectangleOutsideTheSurface)
{
    // In this style the child process starts the test program anew and runs only this test, where
    // the fast style carries on from a fork, which is less dependable once threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GraphRef g = MakeGraph(false);
    auto dst = MakeSurface(4, 4);
    // 3 + 2 = 5 exceeds the width of 4. The text is a pattern matched against what the dying
    // process writes to stderr.
    EXPECT_DEATH(g->Fill(dst.get(), 3, 0, 2, 1, 1, 1, 1, 1), "outside its surface");
}
#endif

// The object holds no lock: two threads may run operations at once on surfaces of their own and each
// gets what it would get alone.
TEST(GraphThreads, TwoThreadsOnTheirOwnSurfacesMatchSequentialResults)
{
    GraphRef g = MakeGraph(true);
    // Each round works on what the previous one left in dst, so a wrong value can spread into
    // later rounds. The rate i * 12 stays between 0 and 228.
    auto work = [&](ISurface* dst, ISurface* src) {
        for (int i = 0; i < 20; ++i) {
            g->BlendAlpha(dst, 1, 1, src, 0, 0, 60, 60);
            g->BlendRate(dst, 0, 0, src, 3, 3, 61, 61, i * 12);
            g->BlurHorizontal(dst, 0, 0, src, 0, 0, 64, 64, 3);
            g->AreaScale(dst, 0, 0, 32, 32, src, 0, 0, 64, 64);
        }
    };
    auto src_a = MakeSurface(64, 64);
    auto src_b = MakeSurface(64, 64);
    Scramble(*src_a, 21);
    Scramble(*src_b, 22);
    auto seq_a = MakeSurface(64, 64);
    auto seq_b = MakeSurface(64, 64);
    work(seq_a.get(), src_a.get());
    work(seq_b.get(), src_b.get());
    auto par_a = MakeSurface(64, 64);
    auto par_b = MakeSurface(64, 64);
    // The lambda is copied into each thread but still refers to the one g, so both joins have to
    // come before g goes out of scope and before the results are read.
    std::thread t1(work, par_a.get(), src_a.get());
    std::thread t2(work, par_b.get(), src_b.get());
    t1.join();
    t2.join();
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            ASSERT_EQ(Get(*seq_a, x, y), Get(*par_a, x, y));
            ASSERT_EQ(Get(*seq_b, x, y), Get(*par_b, x, y));
        }
    }
}

}  // namespace

namespace {

TEST(GlobalGraph, CreateReplacesAndReleaseEmpties)
{
    // Starts from empty whatever ran before, since the global graph can outlive a single test.
    graph::ReleaseGraph();
    EXPECT_FALSE(graph::GetGraph());
    ASSERT_TRUE(graph::CreateGraph());
    common::CInterfacePtr<IGraph> first = graph::GetGraph();
    ASSERT_TRUE(graph::CreateGraph());
    // The first pointer still holds the old graph, so the new one cannot have reused its address
    // and the two must differ.
    EXPECT_NE(first.Get(), graph::GetGraph().Get());
    auto s = testfixture::MakeSurface(2, 2);
    // The replaced graph keeps working for as long as someone holds it.
    first->Fill(s.get(), 0, 0, 2, 2, 1, 2, 3, 4);
    EXPECT_EQ((testfixture::Pixel{1, 2, 3, 4}), testfixture::Get(*s, 1, 1));
    graph::ReleaseGraph();
    EXPECT_FALSE(graph::GetGraph());
}

}  // namespace
