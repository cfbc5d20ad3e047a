// Glyph pages: what fits a page, which surfaces share one, how large a built
// page is, and the frame of repeated edge pixels around every packed surface.
#include <gtest/gtest.h>

#include "graphics/surface_factory.h"
#include "images/graph.h"
#include "parts/sprites/surface_pack_list.h"
#include "sprite_fixture.h"

namespace spritetest {
namespace {

using namespace partsengine;

// Packs small surfaces into pages and checks where they land, how large the pages are and what
// pixels they hold. Make and Pack supply surfaces and run the packer with the shared factory and
// graph, and Where then searches the finished pages, so it is of use only after a successful Pack.
// Each placed surface takes its own size plus one pixel on every side, which is why a first
// position is (1, 1) and not (0, 0), and why the expected page sizes are sums of width + 2 and
// height + 2.
class SurfacePackList : public CSpriteTest {
protected:
    Holder Make(int width, int height, bool alpha = true)
    {
        auto factory = surfacefactory::GetSurfaceFactory();
        // The two factory calls decide whether a surface has alpha, which is what sorts it onto
        // one kind of page or the other.
        return Holder(alpha ? factory->CreateSurface(width, height, 32)
                            : factory->CreatePixelSurface(width, height, 32));
    }

    bool Pack(CSurfacePackList& list, const std::vector<Holder>& surfaces)
    {
        return list.Pack(surfaces, surfacefactory::GetSurfaceFactory().Get(), graph::GetGraph().Get());
    }

    static common::CPoint Where(const CSurfacePackList& list, const Holder& surface,
                                size_t* pageIndex = nullptr)
    {
        const auto& pages = list.Pages();
        // Pages are searched in order and the first match wins. A surface found nowhere fails the
        // test, and pageIndex then keeps the caller's value.
        for (size_t i = 0; i < pages.size(); ++i) {
            common::CPoint at;
            if (pages[i]->Root()->FindPosition(surface.Get(), at)) {
                if (pageIndex != nullptr) {
                    *pageIndex = i;
                }
                return at;
            }
        }
        ADD_FAILURE() << "surface on no page";
        return {};
    }
};

TEST_F(SurfacePackList, AnEmptyListPacksWithoutPages)
{
    CSurfacePackList list(2048);
    EXPECT_TRUE(Pack(list, {}));
    EXPECT_TRUE(list.Pages().empty());
}

TEST_F(SurfacePackList, ASurfaceFitsOnlyWithItsFrameInsideThePage)
{
    struct SCase {
        int width, height;
        bool fits;
    };
    // The frame adds 2 to each side: 2046 + 2 = 2048 just fits, 2047 + 2 = 2049 does not, in
    // either direction.
    for (const SCase& c : {SCase{2046, 2046, true}, SCase{2047, 10, false}, SCase{10, 2047, false}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        CSurfacePackList list(2048);
        EXPECT_EQ(Pack(list, {Make(c.width, c.height)}), c.fits);
        if (c.fits) {
            ASSERT_EQ(list.Pages().size(), 1u);
            EXPECT_EQ(list.Pages()[0]->Surface()->GetWidth(), 2048);
            EXPECT_EQ(list.Pages()[0]->Surface()->GetHeight(), 2048);
        }
    }
}

TEST_F(SurfacePackList, SurfacesWithAndWithoutAlphaKeepToPagesOfTheirOwn)
{
    CSurfacePackList list(64);
    const Holder alpha = Make(8, 8, true);
    const Holder colour = Make(6, 6, false);
    const Holder alpha2 = Make(4, 4, true);
    ASSERT_TRUE(Pack(list, {alpha, colour, alpha2}));
    ASSERT_EQ(list.Pages().size(), 2u);
    // 9 is no index of the two pages, so a position that was never written cannot pass for a real
    // page.
    size_t a = 9, c = 9, a2 = 9;
    Where(list, alpha, &a);
    Where(list, colour, &c);
    Where(list, alpha2, &a2);
    EXPECT_EQ(a, a2);
    EXPECT_NE(a, c);
    EXPECT_TRUE(list.Pages()[a]->Surface()->HasAlpha());
    EXPECT_FALSE(list.Pages()[c]->Surface()->HasAlpha());
}

TEST_F(SurfacePackList, APageIsAsLargeAsItsContentWithFrames)
{
    CSurfacePackList list(2048);
    // Largest first: the 10 x 4 takes a full-width row 6 high, split into its
    // own 12 x 6 and what is right of it, where the 3 x 3 lands in turn.
    const Holder wide = Make(10, 4);
    const Holder small = Make(3, 3);
    // Handed over smallest first, so the expected places also show that the packer sorts.
    ASSERT_TRUE(Pack(list, {small, wide}));
    ASSERT_EQ(list.Pages().size(), 1u);
    EXPECT_EQ(Where(list, wide).x, 1);
    EXPECT_EQ(Where(list, wide).y, 1);
    // The wide surface's cell ends at 10 + 2 = 12, and the frame pixel puts the small one at 13.
    EXPECT_EQ(Where(list, small).x, 13);
    EXPECT_EQ(Where(list, small).y, 1);
    // Cells of 12 and 5 side by side give 17; the taller one, 4 + 2, gives the height.
    EXPECT_EQ(list.Pages()[0]->Surface()->GetWidth(), 17);
    EXPECT_EQ(list.Pages()[0]->Surface()->GetHeight(), 6);
}

TEST_F(SurfacePackList, TheFrameRepeatsTheEdgePixels)
{
    // 2 x 2: red, green / blue, white.
    const Holder quad =
        Pixels(2, 2, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}});
    CSurfacePackList list(2048);
    ASSERT_TRUE(Pack(list, {quad}));
    ISurface* page = list.Pages()[0]->Surface().Get();
    ASSERT_EQ(page->GetWidth(), 4);
    ASSERT_EQ(page->GetHeight(), 4);
    const Colour r{255, 0, 0, 255}, g{0, 255, 0, 255}, b{0, 0, 255, 255}, w{255, 255, 255, 128};
    // Each source pixel covers a 2 x 2 corner: itself, its two edge copies and the corner copy.
    // White's alpha of 128 must be repeated too.
    const Colour expected[4][4] = {{r, r, g, g}, {r, r, g, g}, {b, b, w, w}, {b, b, w, w}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(At(page, x, y), expected[y][x]) << x << ", " << y;
        }
    }
}

TEST_F(SurfacePackList, TheSameSurfaceTwiceIsPlacedTwiceAndFoundAtItsFirstPlace)
{
    const Holder glyph = Make(5, 5);
    CSurfacePackList list(2048);
    ASSERT_TRUE(Pack(list, {glyph, glyph}));
    ASSERT_EQ(list.Pages().size(), 1u);
    EXPECT_EQ(Where(list, glyph).x, 1);
    EXPECT_EQ(Where(list, glyph).y, 1);
    // Side by side in one row.
    EXPECT_EQ(list.Pages()[0]->Surface()->GetWidth(), 14);
    EXPECT_EQ(list.Pages()[0]->Surface()->GetHeight(), 7);
}

TEST_F(SurfacePackList, ASurfaceLargerThanWhatIsLeftStartsANewPage)
{
    // The first cell is 20 x 12 and leaves 8 rows of the page; the second needs 9 + 2 = 11.
    CSurfacePackList list(20);
    const Holder big = Make(18, 10);
    const Holder next = Make(18, 9);
    ASSERT_TRUE(Pack(list, {big, next}));
    EXPECT_EQ(list.Pages().size(), 2u);
}

}  // namespace
}  // namespace spritetest
