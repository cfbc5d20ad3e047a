/*
 * Renders each character with FreeType as it is drawn and caches no glyph of its own. Open
 * prepares the library, face and pixel size and stores the ascender; Draw combines that ascender
 * with the glyph's offsets to place the coverage bitmap, clips it to the target and blends it
 * towards white.
 */
#include "freetype_peer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "graphics/surface.h"

struct CFreeTypePeer::SImpl {
    // The face goes first, because closing the library also destroys faces still open in it. The
    // null tests let an Open that stopped halfway clean up here.
    ~SImpl()
    {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int ascender = 0;
};

std::unique_ptr<CFreeTypePeer> CFreeTypePeer::Open(const std::string& path, int index, int pixelSize)
{
    std::unique_ptr<CFreeTypePeer> peer(new CFreeTypePeer);
    peer->m_impl = std::make_unique<SImpl>();
    SImpl& s = *peer->m_impl;
    if (FT_Init_FreeType(&s.library) != 0 || FT_New_Face(s.library, path.c_str(), index, &s.face) != 0 ||
        FT_Set_Pixel_Sizes(s.face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        return nullptr;
    }
    // FreeType metrics are 26.6 fixed point: 1344 >> 6 is 21 whole pixels.
    s.ascender = static_cast<int>(s.face->size->metrics.ascender >> 6);
    return peer;
}

CFreeTypePeer::~CFreeTypePeer() = default;

void CFreeTypePeer::Draw(ISurface& target, int x, int y, char32_t codepoint)
{
    SImpl& s = *m_impl;
    if (FT_Load_Char(s.face, codepoint, FT_LOAD_RENDER) != 0) {
        return;
    }
    const FT_GlyphSlot slot = s.face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int left = x + slot->bitmap_left;
    // bitmap_top counts upwards from the baseline: y 48, ascender 21 and bitmap_top 18 put the
    // first row at 51.
    const int top = y + s.ascender - slot->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const int ty = top + static_cast<int>(row);
        if (ty < 0 || ty >= target.GetHeight()) {
            continue;
        }
        const unsigned char* coverage = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
        for (unsigned column = 0; column < bitmap.width; ++column) {
            const int tx = left + static_cast<int>(column);
            const int a = coverage[column];
            if (tx < 0 || tx >= target.GetWidth() || a == 0) {
                continue;
            }
            uint8_t* p = target.GetPixelAddress(tx, ty);
            for (int c = 0; c < 3; ++c) {
                // Coverage 255 gives full white; 128 over a value of 100 gives 100 + 77 = 177.
                p[c] = static_cast<uint8_t>(p[c] + ((255 - p[c]) * a) / 255);
            }
        }
    }
}
