/*
 * Resolves a Windows face name to an installed font file and draws or measures Shift_JIS text with
 * it. FindFontFile turns the name into a family and asks fontconfig, whose answers stay in a
 * process-wide table behind one lock. Open then builds the FreeType objects, plus a HarfBuzz
 * shaper when the face is vertical, and the implementation struct owns them all. Draw and
 * MeasureAdvance share Walk, which keeps the pen, picks the glyph of each character and has Render
 * pass bit rows to a callback, so drawn and measured text advance alike. FreeType's size and
 * transform belong to the face, so code that changes them must leave them right for the next
 * glyph.
 */
#include "platform/font_face.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/codepage.h"
#include "platform/message_box.h"

namespace platform {

namespace {

// One Windows face name with the family that stands in for it and a second family tried when the
// first is not installed.
struct SFaceMapping {
    // In UTF-8: the names come in as Shift_JIS and are compared after conversion.
    const char8_t* windowsName;
    const char* family;
    const char* fallbackFamily;
};

// Keep docs/platform.md in step with this table.
constexpr SFaceMapping kFaceMappings[] = {
    {u8"ＭＳ ゴシック", "IPAGothic", "Noto Sans CJK JP"},
    {u8"ＭＳ 明朝", "IPAMincho", "Noto Serif CJK JP"},
};

// Flags fixed here rather than read from fontconfig's rendering settings, so the
// same face file gives the same pixels everywhere.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO;

// Held by FindFontFile around MatchFamily, which reads and fills both globals below without
// locking by itself.
std::mutex g_fontconfigLock;
FcConfig* g_fontconfig = nullptr;
// Keyed by family name. An entry with an empty path records that the family is not installed, so a
// miss costs one search per process too.
std::map<std::string, SFontFile> g_familyFiles;

// A face whose own family is exactly the wanted one; aliases never decide.
bool MatchFamily(const char* family, SFontFile& file)
{
    auto known = g_familyFiles.find(family);
    if (known != g_familyFiles.end()) {
        file = known->second;
        return !file.path.empty();
    }
    // Its path stays empty unless every step below succeeds, and an empty path is how a miss is
    // told apart.
    SFontFile found;
    if (g_fontconfig == nullptr) {
        g_fontconfig = FcInitLoadConfigAndFonts();
        // fontconfig keeps process-wide caches that only FcFini gives back;
        // once GTK has drawn a message box its text layout holds them to the
        // end, and FcFini would fail its own check.
        std::atexit([] {
            // The configuration refers to the caches that FcFini takes down, so it has to be
            // released before them.
            FcConfigDestroy(g_fontconfig);
            if (!IsMessageBoxToolkitStarted()) {
                FcFini();
            }
        });
    }
    if (g_fontconfig != nullptr) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        // Both substitutions have to run before FcFontMatch. They may bring in other families, and
        // the match is the nearest font rather than an exact one, which is why the family is
        // compared afterwards.
        FcConfigSubstitute(g_fontconfig, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(g_fontconfig, pattern, &result);
        if (match != nullptr) {
            bool same = false;
            FcChar8* name = nullptr;
            // A font can carry several family names, for instance one per language, so the wanted
            // name may stand at any position in the list.
            for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
                if (std::string(reinterpret_cast<const char*>(name)) == family) {
                    same = true;
                    break;
                }
            }
            FcChar8* path = nullptr;
            int index = 0;
            if (same && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
                // A pattern without an index means the first face of the file.
                if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) {
                    index = 0;
                }
                found.family = family;
                // The path string belongs to the match, so it is copied before the pattern is
                // destroyed.
                found.path = reinterpret_cast<const char*>(path);
                found.index = index;
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    g_familyFiles[family] = found;
    file = found;
    return !found.path.empty();
}

}  // namespace

// An unknown or unconvertible name leaves the output as it was; a known name with neither family
// installed leaves it with an empty path.
bool FindFontFile(const std::string& windowsFaceName, SFontFile& file)
{
    std::string name = windowsFaceName;
    // The '@' prefix asks for the vertical form of the same face. It plays no part in the lookup,
    // and Create reads it again from the original name.
    if (!name.empty() && name[0] == '@') {
        name.erase(0, 1);
    }
    std::string utf8;
    if (!SjisToUtf8(name, utf8)) {
        return false;
    }
    for (const SFaceMapping& mapping : kFaceMappings) {
        if (utf8 == reinterpret_cast<const char*>(mapping.windowsName)) {
            std::lock_guard lock(g_fontconfigLock);
            // The fallback is searched for only when the first family gives a miss, and then
            // overwrites the empty answer left by the first search.
            return MatchFamily(mapping.family, file) || MatchFamily(mapping.fallbackFamily, file);
        }
    }
    return false;
}

// Owns the library handles. Any of them may still be null when Open gives up halfway, so each is
// tested before it is released. The order matters: the shaper holds a reference to the face, and
// the face lives inside the library.
struct CFontFace::SImpl {
    ~SImpl()
    {
        if (buffer != nullptr) {
            hb_buffer_destroy(buffer);
        }
        if (shaper != nullptr) {
            hb_font_destroy(shaper);
        }
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }

    // Renders one glyph and hands each of its bit rows to the sink with the position of
    // its first sample relative to the em box's top-left corner; answers the advance in
    // 1/64 pixels.
    template <class Sink>
    int64_t Render(FT_UInt glyph, Sink&& sink)
    {
        if (FT_Load_Glyph(face, glyph, kLoadFlags) != 0) {
            return 0;
        }
        const FT_GlyphSlot slot = face->glyph;
        // 16.16 to 26.6.
        const int64_t advance = slot->linearHoriAdvance >> 10;
        // The advance is read before this call, so a glyph that fails to render still moves the
        // pen and the following text keeps its place.
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) {
            return advance;
        }
        const FT_Bitmap& bitmap = slot->bitmap;
        // A negative pitch would mean rows stored bottom up, which the row loop does not handle. A
        // glyph without ink, such as a space, can have no buffer at all.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO || bitmap.pitch < 0 || bitmap.buffer == nullptr) {
            return advance;
        }
        const int left = slot->bitmap_left;
        // FreeType counts bitmap_top upwards from the baseline. With the baseline at 14 and
        // bitmap_top 12, the first bit row lies on row 2 of the em box.
        const int top = baseline - slot->bitmap_top;
        for (unsigned row = 0; row < bitmap.rows; ++row) {
            sink(left, top + static_cast<int>(row),
                 bitmap.buffer + static_cast<std::size_t>(row) * bitmap.pitch,
                 static_cast<int>(bitmap.width));
        }
        return advance;
    }

    bool Resize(int emPixels)
    {
        if (emPixels < 1 || emPixels > kMaxEmPixels ||
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(emPixels)) != 0) {
            return false;
        }
        em = emPixels;
        const int64_t upem = face->units_per_EM;
        // The ascender scaled to pixels and rounded to the nearest: 880 of 1000 units at 16 pixels
        // gives (14080 + 500) / 1000 = 14. Open refuses a face with zero units per em before it
        // calls this.
        baseline = static_cast<int>((int64_t{face->ascender} * emPixels + upem / 2) / upem);
        // The shaper keeps its own copy of the face's scale and must be told of the change. It is
        // still null while Open sets the first size, and stays null for horizontal faces.
        if (shaper != nullptr) {
            hb_ft_font_changed(shaper);
        }
        return true;
    }

    // The face's vertical alternate of a character ('vert'), or its plain glyph.
    FT_UInt VerticalGlyph(char32_t codepoint)
    {
        // One buffer serves all characters, so the previous text and its properties are dropped
        // first.
        hb_buffer_reset(buffer);
        const uint32_t text = codepoint;
        hb_buffer_add_utf32(buffer, &text, 1, 0, 1);
        hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
        hb_buffer_set_language(buffer, hb_language_from_string("ja", -1));
        // Fills in only what is still unset, here the script; the direction and language set above
        // are kept.
        hb_buffer_guess_segment_properties(buffer);
        hb_feature_t feature{};
        hb_feature_from_string("vert", -1, &feature);
        hb_shape(shaper, buffer, &feature, 1);
        unsigned count = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
        // After shaping, the codepoint field holds a glyph index. Any result other than a single
        // glyph falls back to the character map.
        return count == 1 ? info[0].codepoint : FT_Get_Char_Index(face, codepoint);
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* shaper = nullptr;
    hb_buffer_t* buffer = nullptr;
    SFontFile file;
    int em = 0;
    // Pixel rows from the top of the em box down to the baseline, worked out by Resize for the
    // current em height.
    int baseline = 0;
    bool vertical = false;
};

CFontFace::CFontFace(std::unique_ptr<SImpl> impl) : m_impl(std::move(impl)) {}

// Defined here because the header only declares SImpl, and unique_ptr needs the complete type to
// delete it.
CFontFace::~CFontFace() = default;

std::unique_ptr<CFontFace> CFontFace::Create(const std::string& windowsFaceName, int emPixels)
{
    SFontFile file;
    if (emPixels < 1 || emPixels > kMaxEmPixels || !FindFontFile(windowsFaceName, file)) {
        return nullptr;
    }
    // A name that FindFontFile matched cannot be empty, so its first character exists.
    return Open(file, emPixels, windowsFaceName[0] == '@');
}

std::unique_ptr<CFontFace> CFontFace::CreateFromFile(const std::string& hostPath, int index, int emPixels)
{
    // FreeType treats a negative index as a request to examine the file, not to open a usable
    // face.
    if (emPixels < 1 || emPixels > kMaxEmPixels || index < 0) {
        return nullptr;
    }
    return Open(SFontFile{"", hostPath, index}, emPixels, false);
}

// Each early return drops the implementation, whose destructor releases what has been made so far.
std::unique_ptr<CFontFace> CFontFace::Open(const SFontFile& file, int emPixels, bool vertical)
{
    auto impl = std::make_unique<SImpl>();
    impl->file = file;
    if (FT_Init_FreeType(&impl->library) != 0) {
        impl->library = nullptr;
        return nullptr;
    }
    if (FT_New_Face(impl->library, impl->file.path.c_str(), impl->file.index, &impl->face) != 0) {
        impl->face = nullptr;
        return nullptr;
    }
    // Bitmap-only fonts are refused. The units are tested before Resize runs because Resize
    // divides by them.
    if (!FT_IS_SCALABLE(impl->face) || impl->face->units_per_EM == 0 || !impl->Resize(emPixels)) {
        return nullptr;
    }
    impl->vertical = vertical;
    if (impl->vertical) {
        // This variant takes its own reference to the face, so the shaper and SImpl each release
        // theirs.
        impl->shaper = hb_ft_font_create_referenced(impl->face);
        hb_ft_font_set_load_flags(impl->shaper, kLoadFlags);
        impl->buffer = hb_buffer_create();
        if (!hb_buffer_allocation_successful(impl->buffer)) {
            return nullptr;
        }
    }
    return std::unique_ptr<CFontFace>(new CFontFace(std::move(impl)));
}

void CFontFace::Draw(const std::string& text, uint8_t* bits, int pitch, int width, int height)
{
    if (bits == nullptr || width < 1 || height < 1) {
        return;
    }
    // One bit row of a glyph, its first sample at (x, y), clipped to the bitmap.
    auto row = [&](int x, int y, const unsigned char* samples, int count) {
        if (y < 0 || y >= height) {
            return;
        }
        uint8_t* out = bits + static_cast<std::ptrdiff_t>(y) * pitch;
        // The fast path needs the whole row inside the bitmap, as it writes without testing single
        // columns.
        if (x >= 0 && count <= width - x) {
            // Unclipped: a byte of samples at a time, ORed in so nothing is cleared.
            uint8_t* at = out + x;
            for (int c = 0; c < count; c += 8, at += 8) {
                const unsigned byte = samples[c >> 3];
                if (byte == 0) {
                    continue;
                }
                const int n = std::min(8, count - c);
                for (int k = 0; k < n; ++k) {
                    // Spreads one bit to a whole byte: subtracting 1 from zero sets all bits,
                    // subtracting 0 sets none. A sample byte of 0xA0 therefore inks columns 0 and
                    // 2.
                    at[k] |= static_cast<uint8_t>(0u - ((byte >> (7 - k)) & 1u));
                }
            }
            return;
        }
        // Sample range that falls inside the bitmap. For x = -3, 10 samples and width 5 it runs
        // from 3 up to 8, which fills columns 0 to 4.
        const int first = std::max(0, -x);
        const int end = std::min(count, width - x);
        for (int c = first; c < end;) {
            const unsigned char byte = samples[c >> 3];
            // A blank byte is skipped only from its first bit, since clipping can start the loop
            // in the middle of one.
            if (byte == 0 && (c & 7) == 0) {
                c += 8;
                continue;
            }
            if ((byte & (0x80 >> (c & 7))) != 0) {
                out[x + c] = 255;
            }
            ++c;
        }
    };
    auto pixel = [&](int x, int y) {
        if (x >= 0 && x < width && y >= 0 && y < height) {
            bits[static_cast<std::ptrdiff_t>(y) * pitch + x] = 255;
        }
    };
    Walk(text, width, row, pixel);
}

int CFontFace::MeasureAdvance(const std::string& text)
{
    // Walks with callbacks that do nothing, so glyphs are rendered just as for drawing. A pen of
    // 100 becomes (100 + 63) >> 6 = 2 pixels.
    const int64_t pen = Walk(
        text, INT32_MAX, [](int, int, const unsigned char*, int) {}, [](int, int) {});
    return static_cast<int>(std::min<int64_t>((pen + 63) >> 6, INT32_MAX));
}

template <class Row, class Pixel>
int64_t CFontFace::Walk(const std::string& text, int width, Row&& row, Pixel&& pixel)
{
    SImpl& s = *m_impl;
    // Pen position in 1/64 pixels; unhinted advances keep their fractions.
    int64_t pen = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<uint8_t>(text[i]);
        // A lead byte that ends the text has no partner and is handled as a one-byte character.
        const bool wide = IsSjisLeadByte(lead) && i + 1 < text.size();
        const std::string character = text.substr(i, wide ? 2 : 1);
        i += character.size();
        if ((pen >> 6) >= width) {
            break;
        }
        char32_t codepoint = 0;
        if (!wide && lead == 0x5C) {
            // The Windows faces show the yen sign at this code.
            codepoint = 0xA5;
        } else {
            std::u16string utf16;
            // Text that does not convert to exactly one UTF-16 unit keeps codepoint 0.
            if (SjisToUtf16(character, utf16) && utf16.size() == 1) {
                codepoint = utf16[0];
            }
        }
        // Rounds to the nearest pixel for placing the glyph while the pen keeps its fraction: 96,
        // or 1.5 pixels, gives column 2.
        const int origin = static_cast<int>((pen + 32) >> 6);
        if (s.vertical && wide) {
            // A quarter turn counter-clockwise inside its em square: the glyph's top
            // edge becomes the cell's left edge.
            const FT_UInt glyph = s.VerticalGlyph(codepoint);
            const int em = s.em;
            s.Render(glyph, [&](int x, int y, const unsigned char* samples, int count) {
                for (int c = 0; c < count; ++c) {
                    if ((samples[c >> 3] & (0x80 >> (c & 7))) != 0) {
                        // With an em of 16, sample (0, 0) lands at column 0, row 15, and sample
                        // (15, 0) at column 0, row 0.
                        pixel(origin + y, em - 1 - (x + c));
                    }
                }
            });
            pen += int64_t{em} << 6;
            continue;
        }
        const FT_UInt glyph = FT_Get_Char_Index(s.face, codepoint);
        FT_Fixed designAdvance = 0;
        // The test is in font units. With 1000 units per em, an advance of 1000 is narrowed by
        // 1000 / 2000, or 32768 in 16.16, while one of 500 stays as it is.
        if (!wide && FT_Get_Advance(s.face, glyph, FT_LOAD_NO_SCALE, &designAdvance) == 0 &&
            designAdvance * 2 > s.face->units_per_EM) {
            // A one-byte character is half-width on the Windows faces; a face whose glyph
            // for it is wider (IPA's yen sign is full width) has it narrowed to half an em.
            FT_Matrix narrow{
                static_cast<FT_Fixed>((int64_t{s.face->units_per_EM} << 16) / (designAdvance * 2)), 0, 0,
                0x10000};
            FT_Set_Transform(s.face, &narrow, nullptr);
            s.Render(glyph, [&](int x, int y, const unsigned char* samples, int count) {
                row(origin + x, y, samples, count);
            });
            // The transform stays with the face until it is replaced; left in place it would
            // narrow the glyphs that follow.
            FT_Set_Transform(s.face, nullptr, nullptr);
            // Half an em in 1/64 pixels: 16 << 5 is 512, or 8 pixels.
            pen += int64_t{s.em} << 5;
            continue;
        }
        pen += s.Render(glyph, [&](int x, int y, const unsigned char* samples, int count) {
            row(origin + x, y, samples, count);
        });
    }
    return pen;
}

bool CFontFace::SetEmPixels(int emPixels)
{
    return emPixels == m_impl->em || m_impl->Resize(emPixels);
}

int CFontFace::GetEmPixels() const
{
    return m_impl->em;
}

bool CFontFace::IsVertical() const
{
    return m_impl->vertical;
}

const SFontFile& CFontFace::GetFile() const
{
    return m_impl->file;
}

}  // namespace platform
