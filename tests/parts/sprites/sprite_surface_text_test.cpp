// The drawing surface's text, canvas, bilinear and screen-capture operations
// over the process-wide text surfaces (a font pack from the pack writer), the
// pixel operations and, for the capture, no sprite engine at all.
#include <gtest/gtest.h>

#include "text_fixture.h"

namespace spritetest {
namespace {

using partsengine::CSpriteSurface;

// Gives a drawing surface a text property or a picture, runs one operation and reads back its
// size, single pixels and visibility. The property is set before text is drawn, and a later draw
// takes the place of the surface shown, while a refused text or canvas call leaves it there. The
// expected sizes come from the glyphs that the fixture writes into its font pack before each test.
// One test takes the shared text surfaces down itself, so it has to start them again for the
// fixture.
constexpr Colour kBlack = {0, 0, 0, 255};
constexpr Colour kOrange = {200, 100, 0, 255};

using CSpriteSurfaceText = CTextPartsTest;

// From the alpha plane when the surface keeps one.
int AlphaAt(ISurface* surface, int x, int y)
{
    // A null alpha address means no separate plane, so the fourth byte of the pixel is read
    // instead.
    const uint8_t* alpha = surface->GetAlphaAddress(x, y);
    return alpha != nullptr ? *alpha : surface->GetPixelAddress(x, y)[3];
}

TEST_F(CSpriteSurfaceText, DrawTextShowsTheManagersSurfaceForTheHeldProperty)
{
    CSpriteSurface surface;
    surface.SetTextProperty(
        textsurface::CTextSurfaceProperty(textsurface::kExternalFontBase, 16, 255, 0, 0, 0, 0, 0, 0, 0));
    ASSERT_TRUE(surface.DrawText("A"));
    ASSERT_TRUE(surface.HasEngineSprite());
    EXPECT_EQ(surface.GetSurface()->GetWidth(), 8);
    EXPECT_EQ(surface.GetSurface()->GetHeight(), 16);
    // Glyph "A" is solid over 8 x 16, so (1, 8) is well inside the ink and carries the property's
    // red.
    EXPECT_EQ(At(surface.GetSurface().Get(), 1, 8)[0], 255);
    EXPECT_EQ(AlphaAt(surface.GetSurface().Get(), 1, 8), 255);
    ASSERT_TRUE(surface.DrawText("B"));
    EXPECT_EQ(surface.GetSurface()->GetWidth(), 4);
    // The size follows the property: 40 reads the pack's larger glyphs.
    surface.SetTextProperty(Font(40));
    ASSERT_TRUE(surface.DrawText("A"));
    EXPECT_EQ(surface.GetSurface()->GetWidth(), 20);
    EXPECT_EQ(surface.GetSurface()->GetHeight(), 40);
}

TEST_F(CSpriteSurfaceText, AFailedTextKeepsWhatWasShown)
{
    CSpriteSurface surface;
    surface.SetTextProperty(Font());
    ASSERT_TRUE(surface.DrawText("A"));
    const ISurface* shown = surface.GetSurface().Get();
    // Same order as the fixture's TearDown: the dash creater goes before the manager.
    textsurface::DestroyDashTextSurfaceCreater();
    textsurface::DestroyTextSurfaceManager();
    EXPECT_FALSE(surface.DrawText("B"));
    EXPECT_FALSE(surface.CreateTextSurface(10, 10));
    // The address is compared, not the content: a failed call must not even swap in an equal
    // surface.
    EXPECT_EQ(surface.GetSurface().Get(), shown);
    // textStarted_ is still true, so TearDown will destroy both objects again and needs live ones.
    StartTextSurfaces();
}

TEST_F(CSpriteSurfaceText, ATextCanvasIsABarOfTheAskedSize)
{
    CSpriteSurface surface;
    surface.SetTextProperty(
        textsurface::CTextSurfaceProperty(textsurface::kExternalFontBase, 16, 0, 0, 255, 0, 0, 0, 0, 0));
    ASSERT_TRUE(surface.CreateTextSurface(30, 20));
    ISurface* canvas = surface.GetSurface().Get();
    ASSERT_EQ(canvas->GetWidth(), 30);
    ASSERT_EQ(canvas->GetHeight(), 20);
    int inked = 0;
    // One column through the middle is enough: it must cross some inked rows and some empty ones.
    for (int y = 0; y < 20; ++y) {
        if (AlphaAt(canvas, 15, y) > 0) {
            ++inked;
            EXPECT_EQ(At(canvas, 15, y)[2], 255) << y;
        }
    }
    EXPECT_GT(inked, 0);
    EXPECT_LT(inked, 20) << "a bar, not a filled box";
    // A zero width and a negative height are both refused, and the earlier canvas stays in place.
    for (const auto& [width, height] : {std::pair{0, 20}, std::pair{30, -1}}) {
        EXPECT_FALSE(surface.CreateTextSurface(width, height));
        EXPECT_EQ(surface.GetSurface().Get(), canvas);
    }
}

TEST_F(CSpriteSurfaceText, BilinearResizingBlendsNeighboursWhereNearestRepeatsThem)
{
    const Holder picture = Pixels(2, 1, {kBlack, kOrange});
    for (bool bilinear : {false, true}) {
        CSpriteSurface surface;
        surface.SetSurface(picture);
        ASSERT_TRUE(bilinear ? surface.ResizeBilinear(8, 2) : surface.ResizeNearest(8, 2));
        ISurface* scaled = surface.GetSurface().Get();
        ASSERT_NE(scaled, picture.Get()) << "the picture itself is left as it was";
        ASSERT_EQ(scaled->GetWidth(), 8);
        ASSERT_EQ(scaled->GetHeight(), 2);
        EXPECT_EQ(At(scaled, 0, 0), kBlack);
        EXPECT_EQ(At(scaled, 7, 1), kOrange);
        int between = 0;
        // Starts below every possible red value, so the first pixel passes the comparison.
        int last = -1;
        for (int x = 0; x < 8; ++x) {
            const Colour pixel = At(scaled, x, 0);
            EXPECT_GE(pixel[0], last) << "left to right the red only grows";
            last = pixel[0];
            // Counts reds that are in neither source pixel. Nearest yields only 0 and 200, so the
            // count stays 0; bilinear must give at least one value in between.
            between += pixel[0] != 0 && pixel[0] != 200 ? 1 : 0;
            EXPECT_EQ(pixel[3], 255);
            EXPECT_EQ(At(scaled, x, 1), pixel) << "rows of a one-row picture stay equal";
        }
        EXPECT_EQ(between > 0, bilinear);
    }
    EXPECT_EQ(At(picture.Get(), 1, 0), kOrange);
    CSpriteSurface empty;
    EXPECT_FALSE(empty.ResizeBilinear(4, 4));
    EXPECT_FALSE(empty.HasEngineSprite());
}

TEST_F(CSpriteSurfaceText, ACaptureWithoutASpriteEngineFailsHidden)
{
    CSpriteSurface surface;
    surface.SetTextProperty(Font());
    ASSERT_TRUE(surface.DrawText("A"));
    EXPECT_TRUE(surface.IsShown());
    EXPECT_FALSE(surface.CaptureScreen());
    EXPECT_FALSE(surface.IsShown());
    ASSERT_TRUE(surface.HasEngineSprite());
    // The screen-sized picture it made stays, clear.
    ISurface* shot = surface.GetSurface().Get();
    // The text surface was 8 x 16, so the screen size shows that the capture replaced it before
    // failing.
    ASSERT_EQ(shot->GetWidth(), kScreenWidth);
    ASSERT_EQ(shot->GetHeight(), kScreenHeight);
    EXPECT_EQ(At(shot, 10, 10)[0], 0);
}

}  // namespace
}  // namespace spritetest
