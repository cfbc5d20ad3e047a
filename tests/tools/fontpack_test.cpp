/*
 * Checks the font pack tool from its range arguments to the rendered text. Glyphs are rendered
 * from a font face, written as a pack into a game folder and drawn through the text surface
 * creater, whose pixels must match those drawn from the face directly. Bad ranges and unreadable
 * faces must be refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "fontpack/font_pack_writer.h"
#include "images/external_font_pack.h"
#include "images/text_fixture.h"
#include "images/text_surface_creater.h"
#include "platform/font_face.h"

namespace {

TEST(FontPackRanges, ParseHexadecimalCodesAndRanges)
{
    // Both ends of a range are included, a single code is a range of one, and hexadecimal digits
    // may be in either case. Reversed, half-open, empty, non-hexadecimal and five-digit inputs are
    // refused, and the range is not looked at after a refusal.
    const struct {
        const char* text;
        bool ok;
        uint32_t first;
        uint32_t last;
    } cases[] = {
        {"41", true, 0x41, 0x41},    {"8140-84BE", true, 0x8140, 0x84BE},
        {"20-7e", true, 0x20, 0x7E}, {"7E-20", false, 0, 0},
        {"", false, 0, 0},           {"8140-", false, 0, 0},
        {"G1", false, 0, 0},         {"12345", false, 0, 0},
        {"-41", false, 0, 0},
    };
    for (const auto& c : cases) {
        fontpack::SCodeRange range;
        EXPECT_EQ(fontpack::ParseRange(c.text, range), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(range.first, c.first) << c.text;
            EXPECT_EQ(range.last, c.last) << c.text;
        }
    }
}

// A pack made from the face that stands in for "ＭＳ ゴシック", at four times the text
// size, renders every character exactly as the face itself does.
TEST(FontPackFromFace, RendersLikeTheFaceItself)
{
    platform::SFontFile file;
    ASSERT_TRUE(platform::FindFontFile("ＭＳ ゴシック"_sj, file)) << "IPAGothic or Noto Sans CJK JP";
    fontpack::SSize size;
    std::string error;
    // The pack is rendered at 64 for text drawn at 16. The inclusive ranges hold 2, 3 and 1 codes,
    // which makes the 6 glyphs expected below.
    ASSERT_TRUE(fontpack::RenderSize(file.path, file.index, 64,
                                     {{0x41, 0x42}, {0x82A0, 0x82A2}, {0x889F, 0x889F}}, size, error))
        << error;
    // 0x82A1 and 0x82A2 are characters; codes without one are left out.
    EXPECT_EQ(size.glyphs.size(), 6u);
    texttest::CGameFolder folder;
    folder.Write("codeFont.fnl", fontpack::WritePack({fontpack::SFont{{size}}}));

    textsurface::CTextSurfaceCreater creater;
    creater.SetSurfaceFactory(texttest::NewFactory());
    creater.SetGraph(texttest::NewGraph());
    creater.SetFontPackPath("codeFont.fnl");
    // Each string is a code from the ranges above: 0x41, 0x42, 0x82A0 and 0x889F.
    for (const char* text : {"A", "B", "あ"_sj, "\x88\x9F"}) {
        const textsurface::CTextSurfaceProperty face(0, 16, 10, 20, 30, 1.0f, 2.0f, 0, 0, 0);
        // The two properties differ in the font number alone, so a difference in the pixels can
        // come only from the pack.
        const textsurface::CTextSurfaceProperty pack(textsurface::kExternalFontBase, 16, 10, 20, 30, 1.0f,
                                                     2.0f, 0, 0, 0);
        auto expected = creater.Render(face, text);
        auto actual = creater.Render(pack, text);
        ASSERT_TRUE(expected);
        ASSERT_TRUE(actual);
        // The sizes are asserted, not just expected, because the loops below use the expected size
        // to read both surfaces.
        ASSERT_EQ(actual->GetWidth(), expected->GetWidth()) << text;
        ASSERT_EQ(actual->GetHeight(), expected->GetHeight()) << text;
        int ink = 0;
        // Rows are compared one at a time through their own addresses, so the test assumes nothing
        // about how far apart rows lie in memory.
        for (int y = 0; y < expected->GetHeight(); ++y) {
            EXPECT_EQ(std::memcmp(actual->GetPixelAddress(0, y), expected->GetPixelAddress(0, y),
                                  static_cast<std::size_t>(expected->GetWidth()) * 4),
                      0)
                << text << " row " << y;
            for (int x = 0; x < expected->GetWidth(); ++x) {
                // Two blank surfaces would also be equal, so pixels with a nonzero fourth byte are
                // counted to prove that something was drawn.
                ink += actual->GetPixelAddress(x, y)[3] != 0;
            }
        }
        EXPECT_GT(ink, 20) << text;
    }
}

TEST(FontPackFromFace, RefusesUnreadableFilesAndSizes)
{
    fontpack::SSize size;
    std::string error;
    EXPECT_FALSE(fontpack::RenderSize("/nonexistent/face.ttf", 0, 64, {{0x41, 0x41}}, size, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fontpack::RenderSize("/nonexistent/face.ttf", 0, 0, {{0x41, 0x41}}, size, error));
}

}  // namespace
