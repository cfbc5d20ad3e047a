// Text parts on a real OpenGL context: a text with ruby and a highlight drawn
// by the sprite engine from its glyph pages, read back and compared with the
// glyphs composited in C++ at the places the layout gives them.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "graphics/graph_engine.h"
#include "graphics/sprite_engine.h"
#include "graphics/sprite_engine_component.h"
#include "graphics/sprite_engine_fixture.h"
#include "support/gpu_engine_fixture.h"
#include "text_fixture.h"

namespace spritetest {
namespace {

using namespace partsengine;
using Rgb = std::array<int, 3>;
constexpr int kTextScreenSize = 96;

class GpuPartsText : public CTextPartsTest {
protected:
    void SetUp() override
    {
        CTextPartsTest::SetUp();
        SetPartsScreenSize(kTextScreenSize, kTextScreenSize);
        CreateDefaultProjection(kTextScreenSize, kTextScreenSize);
        VEYRA_NEED_GPU(gpu_.Open(kTextScreenSize, kTextScreenSize));
        // The process-wide engine, which the parts' drawing surfaces hand their sprites to.
        ASSERT_TRUE(gpu_.StartSharedSprites());
    }

    void TearDown() override
    {
        gpu_.Close();
        CTextPartsTest::TearDown();
    }

    void Capture()
    {
        shot_ = MakeSurface(kTextScreenSize, kTextScreenSize, 0x55);
        ASSERT_TRUE(vosket::GetSpriteEngine()->CaptureScreen(shot_.Get()));
    }

    Rgb Shot(int x, int y) const
    {
        const uint8_t* p = shot_->GetPixelAddress(x, y);
        return {p[0], p[1], p[2]};
    }

    testsupport::GpuEngine gpu_;
    Holder shot_;
};

// The expected screen: the background, then each glyph laid over it by its alpha.
class CComposite {
public:
    explicit CComposite(const Rgb& background) { pixels_.fill(background); }

    void Fill(int x, int y, int width, int height, const Rgb& colour)
    {
        for (int row = y; row < y + height; ++row) {
            for (int column = x; column < x + width; ++column) {
                At(column, row) = colour;
            }
        }
    }

    void Over(int x, int y, ISurface* glyph)
    {
        for (int row = 0; row < glyph->GetHeight(); ++row) {
            for (int column = 0; column < glyph->GetWidth(); ++column) {
                const uint8_t* p = glyph->GetPixelAddress(column, row);
                Rgb& out = At(x + column, y + row);
                for (int c = 0; c < 3; ++c) {
                    out[static_cast<size_t>(c)] =
                        (p[c] * p[3] + out[static_cast<size_t>(c)] * (255 - p[3])) / 255;
                }
            }
        }
    }

    const Rgb& Get(int x, int y) const { return pixels_[static_cast<size_t>(y * kTextScreenSize + x)]; }

private:
    Rgb& At(int x, int y) { return pixels_[static_cast<size_t>(y * kTextScreenSize + x)]; }

    std::array<Rgb, kTextScreenSize * kTextScreenSize> pixels_;
};

TEST_F(GpuPartsText, ATextWithRubyAndAHighlightIsItsGlyphsComposited)
{
    const textsurface::CTextSurfaceProperty red(textsurface::kExternalFontBase, 16, 255, 0, 0, 0, 0, 0, 0, 0);
    const textsurface::CTextSurfaceProperty green(textsurface::kExternalFontBase, 16, 0, 255, 0, 0, 0, 0, 0,
                                                  0);
    auto text = MakeText("C${ruby text=\"CC\"}CA${/ruby}");
    text->SetTextProperty(red);
    text->SetRubyTextProperty(green);
    text->AddHighlight(1, 2, 0, 0, 255);
    SPartsDrawState state = StateAt(10, 40);
    state.textureFiltering = 0;
    text->Place(state);
    text->QueueSprites();
    Capture();

    CComposite expected(Shot(kTextScreenSize - 1, kTextScreenSize - 1));
    // The highlight covers the second run's two characters, below its glyphs.
    expected.Fill(26, 40, 24, 16, {0, 0, 255});
    const Holder c = textsurface::GetTextSurface("C", red);
    const Holder a = textsurface::GetTextSurface("A", red);
    const Holder rubyC = textsurface::GetTextSurface("C", green);
    expected.Over(10, 40, c.Get());
    expected.Over(26, 40, c.Get());
    expected.Over(42, 40, a.Get());
    // The 32 wide ruby centred over the 24 wide run, standing on its top.
    expected.Over(22, 24, rubyC.Get());
    expected.Over(38, 24, rubyC.Get());

    // Ink of the checkerboard, a gap over nothing, a gap over the band, the ruby.
    EXPECT_EQ(Shot(10, 40), (Rgb{255, 0, 0}));
    EXPECT_EQ(Shot(12, 40), Shot(kTextScreenSize - 1, kTextScreenSize - 1));
    EXPECT_EQ(Shot(28, 40), (Rgb{0, 0, 255}));
    EXPECT_EQ(Shot(22, 24), (Rgb{0, 255, 0}));
    int wrong = 0;
    for (int y = 0; y < kTextScreenSize; ++y) {
        for (int x = 0; x < kTextScreenSize; ++x) {
            if (Shot(x, y) != expected.Get(x, y) && ++wrong <= 10) {
                ADD_FAILURE() << "at " << x << ", " << y << ": " << Shot(x, y)[0] << " " << Shot(x, y)[1]
                              << " " << Shot(x, y)[2] << " instead of " << expected.Get(x, y)[0] << " "
                              << expected.Get(x, y)[1] << " " << expected.Get(x, y)[2];
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(GpuPartsText, RevealAndSurfaceAreaShowOnScreen)
{
    // Two lines of 16 x 16 glyphs; the area keeps rows 8 to 23 and the first 24 columns.
    auto text = MakeText(std::string(kA) + kA + "\n" + kA + kA);
    text->SetTimePerCharacter(100);
    text->Relayout();
    ASSERT_TRUE(text->SetSurfaceArea(0, 8, 24, 16));
    text->Tick(100);
    SPartsDrawState state = StateAt(20, 20);
    state.textureFiltering = 0;
    text->Place(state);
    text->QueueSprites();
    Capture();
    const Rgb background = Shot(kTextScreenSize - 1, kTextScreenSize - 1);
    const Rgb white{255, 255, 255};
    struct SProbe {
        int x, y;
        Rgb colour;
    };
    // At 100 ms the first character is half in, the second not yet; rows 8-15
    // of the first line land on 20-27, rows 0-7 of the second on 28-35.
    const int half = (255 * 127 + background[0] * 128) / 255;
    for (const SProbe& p :
         {SProbe{21, 21, {half, half, half}}, SProbe{37, 21, background}, SProbe{21, 30, background},
          SProbe{21, 19, background}, SProbe{21, 36, background}, SProbe{45, 21, background}}) {
        const Rgb got = Shot(p.x, p.y);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(got[static_cast<size_t>(c)], p.colour[static_cast<size_t>(c)], 1)
                << p.x << ", " << p.y;
        }
    }
    text->FinishText();
    text->Place(state);
    text->QueueSprites();
    Capture();
    for (const SProbe& p : {SProbe{21, 21, white}, SProbe{37, 21, white}, SProbe{43, 27, white},
                            SProbe{21, 30, white}, SProbe{44, 21, background}, SProbe{21, 36, background}}) {
        EXPECT_EQ(Shot(p.x, p.y), p.colour) << p.x << ", " << p.y;
    }
}

}  // namespace
}  // namespace spritetest
