/*
 * Checks how surfaces are packed into shared pages. A page keeps a list of free squares: an insert
 * takes the smallest that holds the surface and cuts it into quarters for as long as a quarter
 * still does, leaving three free at each cut. The packer opens another page when the form differs
 * or the surface is already there. Finish then drops a page with a single surface and trims the
 * rest to powers of two, after which placements and the combined surface are read.
 */
#include "engine3d/core/texture_packer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/surface_factory.h"
#include "images/graph.h"

namespace lumboengine {
namespace {

using common::CRect;
using common::CSize;
using SurfacePtr = common::CInterfacePtr<ISurface>;

enum class EForm { ColourAndAlpha, AlphaOnly, ColourOnly };

class TexturePacker : public ::testing::Test {
protected:
    SurfacePtr Make(int width, int height, EForm form = EForm::ColourAndAlpha)
    {
        ISurface* made = nullptr;
        switch (form) {
            case EForm::ColourAndAlpha:
                made = factory->CreateSurface(width, height, 32);
                break;
            case EForm::AlphaOnly:
                made = factory->CreateAlphaSurface(width, height);
                break;
            case EForm::ColourOnly:
                made = factory->CreatePixelSurface(width, height, 32);
                break;
        }
        return SurfacePtr(made);
    }

    common::CInterfacePtr<ISurfaceFactory> factory{new surfacefactory::CSurfaceFactory()};
};

// side is that of one quarter, not of the square that was cut. The top left quarter is taken; the
// rest come right, below, diagonal, and that order matters because the tests compare whole lists.
std::vector<CRect> Quarters(int x, int y, int side)
{
    return {CRect(x + side, y, side, side), CRect(x, y + side, side, side),
            CRect(x + side, y + side, side, side)};
}

TEST_F(TexturePacker, HalfPageSurfaceTakesOneQuarterAndLargerIsRefused)
{
    CTexturePage page(CSize(2048, 2048));
    // 1024 is the most a page of 2048 takes, since the first cut halves it. The two later surfaces
    // pass that on one side only, which is enough for a refusal.
    const SurfacePtr big = Make(1024, 1024);
    ASSERT_TRUE(page.Insert(big.Get()));
    EXPECT_EQ(page.Entries()[0].rect, CRect(0, 0, 1024, 1024));
    EXPECT_EQ(page.FreeRects(), Quarters(0, 0, 1024));
    EXPECT_FALSE(page.Insert(Make(1025, 16).Get()));
    EXPECT_FALSE(page.Insert(Make(16, 1025).Get()));
    EXPECT_EQ(page.Entries().size(), 1u);
}

TEST_F(TexturePacker, SidesHalveTogetherDownToTheSmallestQuarterThatHolds)
{
    CTexturePage page(CSize(2048, 2048));
    ASSERT_TRUE(page.Insert(Make(100, 60).Get()));
    EXPECT_EQ(page.Entries()[0].rect, CRect(0, 0, 128, 128));
    std::vector<CRect> expected;
    // 100 needs 128, so the page is cut four times, at 2048, 1024, 512 and 256. Each cut leaves
    // three squares, 12 in all, the largest first. The shorter side of 60 does not narrow the
    // place, which stays a square.
    for (int side : {1024, 512, 256, 128}) {
        for (const CRect& rect : Quarters(0, 0, side)) {
            expected.push_back(rect);
        }
    }
    EXPECT_EQ(page.FreeRects(), expected);
    // The next small surface takes the smallest free square, not the first.
    ASSERT_TRUE(page.Insert(Make(100, 100).Get()));
    EXPECT_EQ(page.Entries()[1].rect, CRect(128, 0, 128, 128));
}

TEST_F(TexturePacker, EmptySurfacesAreNeverPlaced)
{
    CTexturePage page(CSize(2048, 2048));
    CRect place;
    EXPECT_FALSE(page.FindPlace(CSize(0, 0), place));
    EXPECT_FALSE(page.FindPlace(CSize(-4, 8), place));
    // The refusals cut nothing: the page still has its one free square.
    EXPECT_EQ(page.FreeRects().size(), 1u);
}

TEST_F(TexturePacker, FormatsAndRepeatsGoToOtherPages)
{
    CTexturePacker packer(CSize(256, 256));
    const SurfacePtr first = Make(32, 32);
    const SurfacePtr alphaOnly = Make(32, 32, EForm::AlphaOnly);
    const SurfacePtr colourOnly = Make(32, 32, EForm::ColourOnly);
    ASSERT_TRUE(packer.Insert(first.Get()));
    ASSERT_TRUE(packer.Insert(alphaOnly.Get()));
    ASSERT_TRUE(packer.Insert(colourOnly.Get()));
    ASSERT_EQ(packer.Pages().size(), 3u);
    // The same surface again: refused by the page holding it, placed on the next that takes its form.
    ASSERT_TRUE(packer.Insert(first.Get()));
    ASSERT_EQ(packer.Pages().size(), 4u);
    EXPECT_TRUE(CTexturePacker::ContainsTexture(*packer.Pages()[3], first.Get()));
    // 200 is over half of 256, so no page could take it, and no empty one is left behind.
    EXPECT_FALSE(packer.Insert(Make(200, 8).Get()));
    EXPECT_EQ(packer.Pages().size(), 4u);
}

TEST_F(TexturePacker, FinishDropsLonelyPagesAndTrimsToPowersOfTwo)
{
    CTexturePacker packer(CSize(2048, 2048));
    const SurfacePtr lonely = Make(16, 16, EForm::AlphaOnly);
    std::vector<SurfacePtr> kept;
    // Each 300 x 200 surface takes a 512 square: at x 0, then x 512; the page
    // is trimmed by those squares, not by the surfaces.
    for (int i = 0; i < 2; ++i) {
        kept.push_back(Make(300, 200));
        ASSERT_TRUE(packer.Insert(kept.back().Get()));
    }
    ASSERT_TRUE(packer.Insert(lonely.Get()));
    packer.Finish();
    ASSERT_EQ(packer.Pages().size(), 1u);
    const CTexturePage& page = *packer.Pages()[0];
    // The squares end at x 512 + 512 = 1024 and y 512, both powers of two already. No free squares
    // are kept after the trim.
    EXPECT_EQ(page.Size(), CSize(1024, 512));
    EXPECT_TRUE(page.FreeRects().empty());
    STexturePlacement placement;
    EXPECT_FALSE(page.GetPlacement(lonely.Get(), placement));
    ASSERT_TRUE(page.GetPlacement(kept[1].Get(), placement));
    // The scale is the surface's own size and the offset its square's corner, both over the
    // trimmed page: 300 / 1024, not 300 / 2048, so these values hold only once Finish has run.
    EXPECT_FLOAT_EQ(placement.scaleU, 300.0f / 1024.0f);
    EXPECT_FLOAT_EQ(placement.offsetU, 512.0f / 1024.0f);
    EXPECT_FLOAT_EQ(placement.scaleV, 200.0f / 512.0f);
    EXPECT_FLOAT_EQ(placement.offsetV, 0.0f);
}

TEST_F(TexturePacker, PageEndingAt700By300TrimsTo1024By512)
{
    CTexturePage page(CSize(2048, 2048));
    const SurfacePtr a = Make(200, 300);
    // a's longer side, 300, needs a 512 square; b goes to the next one at x 512, cut to 256 for
    // its 188. The surfaces themselves end at 512 + 188 = 700 and at 300.
    const SurfacePtr b = Make(188, 100);
    ASSERT_TRUE(page.Insert(a.Get()));
    ASSERT_TRUE(page.Insert(b.Get()));
    // b sits in a 256 square at x 512: 512 + 256 = 768 -> 1024; a's 512 square -> 512.
    EXPECT_EQ(page.Entries()[1].rect, CRect(512, 0, 256, 256));
    page.Trim();
    EXPECT_EQ(page.Size(), CSize(1024, 512));
}

uint32_t PixelAt(ISurface* surface, int x, int y)
{
    const uint8_t* p = surface->GetPixelAddress(x, y);
    // Byte 3 is widened first because the other shifts are done as int, where 0x80 or more moved
    // up by 24 would not fit.
    return static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Gives pixels values that tell position and surface apart. The sums wrap at 256, and the top bit
// of byte 3 is set so that no painted pixel equals the zero background.
void Paint(ISurface* surface, uint8_t seed)
{
    for (int y = 0; y < surface->GetHeight(); ++y) {
        for (int x = 0; x < surface->GetWidth(); ++x) {
            uint8_t* p = surface->GetPixelAddress(x, y);
            p[0] = static_cast<uint8_t>(seed + x);
            p[1] = static_cast<uint8_t>(seed + y);
            p[2] = seed;
            p[3] = static_cast<uint8_t>(0x80 | x);
        }
    }
}

TEST_F(TexturePacker, CombinedSurfaceHoldsEachSurfaceAtItsPlaceOnZeros)
{
    ASSERT_TRUE(graph::CreateGraph());
    const common::CInterfacePtr<IGraph> graph = graph::GetGraph();
    CTexturePacker packer(CSize(64, 64));
    const SurfacePtr a = Make(20, 10);
    const SurfacePtr b = Make(8, 8);
    Paint(a.Get(), 10);
    Paint(b.Get(), 200);
    ASSERT_TRUE(packer.Insert(a.Get()));
    ASSERT_TRUE(packer.Insert(b.Get()));
    packer.Finish();
    ASSERT_EQ(packer.Pages().size(), 1u);
    const CTexturePage& page = *packer.Pages()[0];
    const SurfacePtr combined = page.BuildSurface(factory.Get(), graph.Get());
    ASSERT_TRUE(combined);
    ASSERT_EQ(combined->GetWidth(), page.Size().cx);
    ASSERT_EQ(combined->GetHeight(), page.Size().cy);
    EXPECT_TRUE(combined->HasAlpha());
    EXPECT_TRUE(combined->HasPixels());
    const CRect placeOfB = page.Entries()[1].rect;
    for (int y = 0; y < combined->GetHeight(); ++y) {
        for (int x = 0; x < combined->GetWidth(); ++x) {
            // Zero is expected wherever neither surface lies, including the unused rest of their
            // squares.
            uint32_t expected = 0;
            if (x < 20 && y < 10) {
                expected = PixelAt(a.Get(), x, y);
            } else if (x >= placeOfB.pos.x && x < placeOfB.pos.x + 8 && y >= placeOfB.pos.y &&
                       y < placeOfB.pos.y + 8) {
                expected = PixelAt(b.Get(), x - placeOfB.pos.x, y - placeOfB.pos.y);
            }
            ASSERT_EQ(PixelAt(combined.Get(), x, y), expected) << x << "," << y;
        }
    }
    EXPECT_FALSE(page.BuildSurface(nullptr, graph.Get()));
    graph::ReleaseGraph();
}

}  // namespace
}  // namespace lumboengine
