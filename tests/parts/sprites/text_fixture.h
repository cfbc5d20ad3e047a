// Text parts over the process-wide text surfaces with a font pack written by the
// font pack tool's writer: at size 16 "A" is 8 x 16, "B" 4 x 16, "あ" and "い"
// 16 x 16 and the full-width dash 16 x 16, solid; "C" 16 x 16 a checkerboard
// of 2 x 2 squares, ink at its top-left; size 40 reads the pack's 40-pixel
// glyphs, "A" 20 x 40. The sprite screen is 200 x 100.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/sjis_literal.h"
#include "fontpack/font_pack_writer.h"
#include "images/text_surface_manager.h"
#include "parts/sprites/text_sprite.h"
#include "sprite_fixture.h"

namespace spritetest {

inline constexpr auto& kA = "あ"_sj;
inline constexpr auto& kI = "い"_sj;
inline constexpr auto& kDash = "―"_sj;

class CTextPartsTest : public CSpriteTest {
protected:
    void SetUp() override
    {
        CSpriteTest::SetUp();
        StartTextSurfaces();
    }

    void TearDown() override
    {
        if (textStarted_) {
            textsurface::DestroyDashTextSurfaceCreater();
            textsurface::DestroyTextSurfaceManager();
        }
        CSpriteTest::TearDown();
    }

    void StartTextSurfaces()
    {
        auto solid = [](uint32_t code, int width, int height) {
            fontpack::SGlyph glyph;
            glyph.code = code;
            glyph.width = width;
            std::vector<uint8_t> ink(static_cast<size_t>(width) * height, 255);
            glyph.rows = fontpack::PackRows(ink.data(), width, height, width);
            return glyph;
        };
        auto checker = [](uint32_t code, int width, int height, int square) {
            fontpack::SGlyph glyph;
            glyph.code = code;
            glyph.width = width;
            std::vector<uint8_t> ink(static_cast<size_t>(width) * height);
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    ink[static_cast<size_t>(y * width + x)] = (x / square + y / square) % 2 == 0 ? 255 : 0;
                }
            }
            glyph.rows = fontpack::PackRows(ink.data(), width, height, width);
            return glyph;
        };
        auto size = [&](int scaled) {
            const int unit = scaled / 16;
            return fontpack::SSize{
                static_cast<uint32_t>(scaled),
                {},
                {solid('A', 8 * unit, scaled), solid('B', 4 * unit, scaled), solid(0x82A0, 16 * unit, scaled),
                 solid(0x82A2, 16 * unit, scaled), solid(0x815C, 16 * unit, scaled),
                 checker('C', 16 * unit, scaled, 2 * unit)}};
        };
        WriteFile("font.fnl", fontpack::WritePack({fontpack::SFont{{size(64), size(160)}}}));
        ASSERT_TRUE(textsurface::CreateTextSurfaceManager());
        textStarted_ = true;
        ASSERT_TRUE(textsurface::InitTextSurfaceManager());
        textsurface::SetFontPackPath("font.fnl");
    }

    static textsurface::CTextSurfaceProperty Font(int32_t size = 16)
    {
        return textsurface::CTextSurfaceProperty(textsurface::kExternalFontBase, size, 255, 255, 255, 0, 0, 0,
                                                 0, 0);
    }

    // A text part in the pack's font at size 16, tags on.
    static common::CInterfacePtr<partsengine::CTextSprite> MakeText(const std::string& text, bool tags = true)
    {
        common::CInterfacePtr<partsengine::CTextSprite> sprite(new partsengine::CTextSprite);
        sprite->SetTextProperty(Font());
        partsengine::CTextDecoration ruby = sprite->GetRubyDecoration();
        ruby.property = Font(16);
        sprite->SetRubyTextProperty(ruby.property);
        sprite->SetTagProcessing(tags);
        sprite->SetText(text);
        return sprite;
    }

private:
    bool textStarted_ = false;
};

}  // namespace spritetest
