/*
 * Shared helpers for the text of controls: state picture names, font records in binary, dump and
 * definition form, and the geometry of texts and origins. The font functions work in pairs that
 * have to agree on field order or on keys. MeasureControlText gives a text's size, which fits the
 * text size PlaceControlText needs to find the corner; both calculate in 64 bits and limit the
 * result to int32.
 */
#include "parts/controls/control_text.h"

#include <algorithm>

#include "base/ex_reader.h"
#include "base/file_image.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "images/text_surface_manager.h"
#include "parts/controls/dump_text.h"
#include "parts/sprites/sprite_support.h"

namespace partsengine {

const char* const kStateSuffixNormal = "／通常"_sj;
const char* const kStateSuffixOnCursor = "／オン"_sj;
const char* const kStateSuffixDown = "／ダウン"_sj;
const char* const kStateSuffixDisabled = "／無効"_sj;
const char* const kStateSuffixChecked = "／チェック"_sj;

namespace {

int32_t ClampColour(int32_t value)
{
    return std::clamp(value, 0, 255);
}

bool ReadColour(fileimage::CFileImageAnalyser& in, int32_t (&rgb)[3])
{
    // Stored blue first.
    return in.ReadInt(rgb[2]) && in.ReadInt(rgb[1]) && in.ReadInt(rgb[0]);
}

}  // namespace

// An empty base stays empty, so a control without a picture name does not ask for one made of the
// suffix alone.
std::string MakeStateName(const std::string& base, const char* suffix)
{
    return base.empty() ? std::string() : base + suffix;
}

// Ten values without keys, in the order LoadFontRecord reads them. Colours go out from channel 2
// down, so 10, 20, 30 is stored as 30, 20, 10.
void SaveFontRecord(fileimage::CFileImageMaker& maker, const textsurface::CTextSurfaceProperty& font)
{
    maker.WriteInt(font.GetFontType());
    maker.WriteInt(font.GetSize());
    for (int channel = 2; channel >= 0; --channel) {
        maker.WriteInt(font.GetColour(channel));
    }
    maker.WriteFloat(font.GetWeight());
    maker.WriteFloat(font.GetEdgeWeight());
    for (int channel = 2; channel >= 0; --channel) {
        maker.WriteInt(font.GetEdgeColour(channel));
    }
}

// Each field is set as soon as it is read, so a failure leaves the earlier ones new. A colour is
// set just when its three channels have all been read. Values are not limited here, unlike in
// LoadFontRecordEX.
bool LoadFontRecord(fileimage::CFileImageAnalyser& in, textsurface::CTextSurfaceProperty& font)
{
    int32_t type = 0, size = 0, colour[3] = {}, edgeColour[3] = {};
    float weight = 0, edge = 0;
    if (!in.ReadInt(type)) {
        return false;
    }
    font.SetFontType(type);
    if (!in.ReadInt(size)) {
        return false;
    }
    font.SetSize(size);
    if (!ReadColour(in, colour)) {
        return false;
    }
    font.SetColour(colour[0], colour[1], colour[2]);
    if (!in.ReadFloat(weight)) {
        return false;
    }
    font.SetWeight(weight);
    if (!in.ReadFloat(edge)) {
        return false;
    }
    font.SetEdgeWeight(edge);
    if (!ReadColour(in, edgeColour)) {
        return false;
    }
    font.SetEdgeColour(edgeColour[0], edgeColour[1], edgeColour[2]);
    return true;
}

// Values 200 and 16 give "[200, 16]"; a count of 0 gives "[]".
std::string FormatIntList(const int32_t* values, int count)
{
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            out += ", ";
        }
        out += common::Format("%d", values[i]);
    }
    return out + "]";
}

// Uses the keys LoadFontRecordEX reads. Colours start at channel 0 here, the reverse of the binary
// record.
void DumpFontRecord(CDumpText& dump, const textsurface::CTextSurfaceProperty& font)
{
    const int32_t colour[3] = {font.GetColour(0), font.GetColour(1), font.GetColour(2)};
    const int32_t edgeColour[3] = {font.GetEdgeColour(0), font.GetEdgeColour(1), font.GetEdgeColour(2)};
    dump.AddLine(common::Format("フォントタイプ = %d"_sj, font.GetFontType()));
    dump.AddLine(common::Format("フォントサイズ = %d"_sj, font.GetSize()));
    dump.AddLine("フォント色 = "_sj + FormatIntList(colour, 3));
    dump.AddLine(common::Format("フォント太さ = %f"_sj, font.GetWeight()));
    dump.AddLine(common::Format("フォント縁取り = %f"_sj, font.GetEdgeWeight()));
    dump.AddLine("フォント縁取り色 = "_sj + FormatIntList(edgeColour, 3));
}

textsurface::CTextSurfaceProperty LoadFontRecordEX(const common::CEXTreeReader& tree, const SFontDefaults& d)
{
    textsurface::CTextSurfaceProperty font;
    font.SetFontType(tree.GetInt("フォントタイプ"_sj, d.type));
    font.SetSize(tree.GetInt("フォントサイズ"_sj, d.size));
    // One default serves all three channels and is limited to 0..255 like a value that was read.
    auto colour = [&](const char* key, int32_t defaultValue, int32_t(&rgb)[3]) {
        for (int i = 0; i < 3; ++i) {
            rgb[i] = ClampColour(ReadEXArrayInt(tree, key, i, defaultValue));
        }
    };
    int32_t rgb[3];
    colour("フォント色"_sj, d.colour, rgb);
    font.SetColour(rgb[0], rgb[1], rgb[2]);
    font.SetWeight(tree.GetFloat("フォント太さ"_sj, d.weight));
    font.SetEdgeWeight(tree.GetFloat("フォント縁取り"_sj, d.edge));
    colour("フォント縁取り色"_sj, d.edgeColour, rgb);
    font.SetEdgeColour(rgb[0], rgb[1], rgb[2]);
    return font;
}

// True when a two-byte Shift-JIS character starts at the index, which has to lie inside the text.
// A lead byte at the very end has no partner and counts as a single byte, so callers do not step
// past the text.
bool IsLeadByteAt(const std::string& text, size_t index)
{
    // Where char is signed, 0x81 would be negative and miss both ranges without the cast.
    const auto c = static_cast<unsigned char>(text[index]);
    return ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF)) && index + 1 < text.size();
}

void MeasureControlText(const textsurface::CTextSurfaceProperty& font, const std::string& text,
                        int32_t& width, int32_t& height, int32_t characterSpacing, int32_t lineSpacing)
{
    width = 0;
    height = 0;
    if (text.empty()) {
        return;
    }
    // Sums in 64 bits: the spacings come from game data.
    const int64_t lineHeight = font.GetDrawHeight();
    int64_t lines = 1, line = 0, widest = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            widest = std::max(widest, line);
            line = 0;
            ++lines;
            continue;
        }
        const size_t length = IsLeadByteAt(text, i) ? 2 : 1;
        int32_t w = 0;
        // Spacing counts for each character, even one whose width cannot be measured.
        line += characterSpacing;
        if (textsurface::MeasureTextWidth(font, text.substr(i, length), w)) {
            line += w;
        }
        // Steps over the second byte of a pair, which would otherwise be measured as a character
        // of its own.
        i += length - 1;
    }
    // The last line has no newline to close it, so it is compared here.
    widest = std::max(widest, line);
    auto clamp = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // Takes off the spacing after the last character: three characters 8 wide with spacing 2 add
    // up to 30 and give 28.
    width = clamp(widest - characterSpacing);
    height = clamp(lines * lineHeight + (lines - 1) * lineSpacing - lineSpacing);
}

// Positions 1 to 9 number a three by three grid row by row from the top left. Position 6 gives
// column 2 and row 1, so right and middle. Other positions put the text at 0, 0, without the
// margin of 3.
void PlaceControlText(int32_t position, int32_t width, int32_t height, int32_t textWidth, int32_t textHeight,
                      int32_t& x, int32_t& y)
{
    const int64_t w = width, h = height, tw = textWidth, th = textHeight;
    int64_t px = 0, py = 0;
    if (position < 1 || position > 9) {
        x = y = 0;
        return;
    }
    switch ((position - 1) % 3) {
        case 0:
            px = 3;
            break;
        case 1:
            // Centred between margins of 3: width 100 and text 40 give (100 - 40 - 6) / 2 + 3 =
            // 30. A text wider than the control goes negative, so width 20 gives -10 and it hangs
            // over both sides.
            px = (w - tw - 6) / 2 + 3;
            break;
        default:
            px = w - tw - 3;
            break;
    }
    switch ((position - 1) / 3) {
        case 0:
            py = 3;
            break;
        case 1:
            py = (h - th - 6) / 2 + 3;
            break;
        default:
            py = h - th - 3;
            break;
    }
    x = static_cast<int32_t>(std::clamp<int64_t>(px, INT32_MIN, INT32_MAX));
    y = static_cast<int32_t>(std::clamp<int64_t>(py, INT32_MIN, INT32_MAX));
}

// Offset from the origin point to the top left corner, with the grid numbering of
// PlaceControlText. For 200 by 16, mode 5 gives -100, -8 and mode 7 gives 0, -16. A mode outside 1
// to 9 acts like mode 1, with no offset.
void GetOriginOffset(int32_t originMode, int32_t width, int32_t height, int32_t& x, int32_t& y)
{
    x = 0;
    y = 0;
    if (originMode < 1 || originMode > 9) {
        return;
    }
    switch ((originMode - 1) % 3) {
        case 1:
            x = -(width / 2);
            break;
        case 2:
            // The lowest int32 has no positive counterpart, so negating it would overflow. The
            // centred case halves first and needs no such check.
            x = width == INT32_MIN ? INT32_MAX : -width;
            break;
        default:
            break;
    }
    switch ((originMode - 1) / 3) {
        case 1:
            y = -(height / 2);
            break;
        case 2:
            y = height == INT32_MIN ? INT32_MAX : -height;
            break;
        default:
            break;
    }
}

}  // namespace partsengine
