/*
 * Moves the look of a text run between memory and three outside forms: a binary image, readable
 * dump lines and a keyed settings tree. Save and Load are a pair that share nothing but the order
 * of the values, so a change to one needs the same change in the other. Dump and LoadEX share
 * their key words instead, and both take colours red first, while the binary form runs blue first.
 * The highlight record's constructor works out the last character of its range.
 */
#include "parts/sprites/text_decoration.h"

#include <algorithm>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/sprites/sprite_support.h"

namespace partsengine {

namespace {

// LoadEX looks values up by these keys, and the dump lines below open with the same words, so the
// two groups must be changed together.
constexpr auto& kDecorationFontTypeKey = "フォントタイプ"_sj;
constexpr auto& kDecorationFontSizeKey = "フォントサイズ"_sj;
constexpr auto& kDecorationColourKey = "フォント色"_sj;
constexpr auto& kWeightKey = "フォント太さ"_sj;
constexpr auto& kEdgeKey = "フォント縁取り"_sj;
constexpr auto& kEdgeColourKey = "フォント縁取り色"_sj;
constexpr auto& kCharacterSpacingKey = "字間隔"_sj;
constexpr auto& kLineSpacingKey = "行間隔"_sj;

constexpr auto& kDecorationFontTypeLine = "フォントタイプ = %d"_sj;
constexpr auto& kDecorationFontSizeLine = "フォントサイズ = %d"_sj;
constexpr auto& kDecorationColourLine = "フォント色 = [%d, %d, %d]"_sj;
constexpr auto& kWeightLine = "フォント太さ = %f"_sj;
constexpr auto& kEdgeLine = "フォント縁取り = %f"_sj;
constexpr auto& kEdgeColourLine = "フォント縁取り色 = [%d, %d, %d]"_sj;
constexpr auto& kCharacterSpacingLine = "字間隔 = %d"_sj;
constexpr auto& kLineSpacingLine = "行間隔 = %d"_sj;

// Blue, green, red.
bool ReadColour(fileimage::CFileImageAnalyser& analyser, int32_t (&rgb)[3])
{
    // Fills the array from index 2 down, so the words 10, 20, 30 give rgb = {30, 20, 10}. Reading
    // stops at the first failure, and Load then returns before a half-read colour reaches the
    // property.
    return analyser.ReadInt(rgb[2]) && analyser.ReadInt(rgb[1]) && analyser.ReadInt(rgb[0]);
}

}  // namespace

// The end is summed in 64 bits and clamped, so a range near INT32_MAX cannot wrap. Start 3 with
// count 2 ends at 4; count 0 ends at 2, before its start, and so contains no character.
CTextHighlightModel::CTextHighlightModel(int32_t start, int32_t count, int32_t red, int32_t green,
                                         int32_t blue)
    : start(start),
      count(count),
      end(static_cast<int32_t>(std::clamp<int64_t>(int64_t{start} + count - 1, INT32_MIN, INT32_MAX))),
      red(red),
      green(green),
      blue(blue)
{
}

// Nothing written marks the fields or their number, so the order alone gives each word its
// meaning.
void CTextDecoration::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteInt(property.GetFontType());
    maker.WriteInt(property.GetSize());
    maker.WriteInt(property.GetColour(2));
    maker.WriteInt(property.GetColour(1));
    maker.WriteInt(property.GetColour(0));
    maker.WriteFloat(property.GetWeight());
    maker.WriteFloat(property.GetEdgeWeight());
    maker.WriteInt(property.GetEdgeColour(2));
    maker.WriteInt(property.GetEdgeColour(1));
    maker.WriteInt(property.GetEdgeColour(0));
    maker.WriteInt(characterSpacing);
    maker.WriteInt(lineSpacing);
}

// Each value is stored as soon as it has been read, which is why a failure midway leaves the
// earlier fields changed and the later ones as they were.
bool CTextDecoration::Load(fileimage::CFileImageAnalyser& analyser)
{
    int32_t type = 0, size = 0;
    if (!analyser.ReadInt(type)) {
        return false;
    }
    property.SetFontType(type);
    if (!analyser.ReadInt(size)) {
        return false;
    }
    property.SetSize(size);
    int32_t colour[3] = {};
    if (!ReadColour(analyser, colour)) {
        return false;
    }
    property.SetColour(colour[0], colour[1], colour[2]);
    float weight = 0, edge = 0;
    if (!analyser.ReadFloat(weight)) {
        return false;
    }
    property.SetWeight(weight);
    if (!analyser.ReadFloat(edge)) {
        return false;
    }
    property.SetEdgeWeight(edge);
    // The array is used again for the edge colour; a successful read replaces all three
    // components.
    if (!ReadColour(analyser, colour)) {
        return false;
    }
    property.SetEdgeColour(colour[0], colour[1], colour[2]);
    return analyser.ReadInt(characterSpacing) && analyser.ReadInt(lineSpacing);
}

bool CTextDecoration::Dump(const std::string& prefix, std::string& out) const
{
    const textsurface::CTextSurfaceProperty& p = property;
    AddDumpLine(out, prefix, common::Format(kDecorationFontTypeLine, p.GetFontType()));
    AddDumpLine(out, prefix, common::Format(kDecorationFontSizeLine, p.GetSize()));
    AddDumpLine(out, prefix,
                common::Format(kDecorationColourLine, p.GetColour(0), p.GetColour(1), p.GetColour(2)));
    AddDumpLine(out, prefix, common::Format(kWeightLine, static_cast<double>(p.GetWeight())));
    AddDumpLine(out, prefix, common::Format(kEdgeLine, static_cast<double>(p.GetEdgeWeight())));
    AddDumpLine(out, prefix,
                common::Format(kEdgeColourLine, p.GetEdgeColour(0), p.GetEdgeColour(1), p.GetEdgeColour(2)));
    AddDumpLine(out, prefix, common::Format(kCharacterSpacingLine, characterSpacing));
    AddDumpLine(out, prefix, common::Format(kLineSpacingLine, lineSpacing));
    return true;
}

// Unlike Load, this assigns every field, passing 0 as the fallback for each value, so nothing of
// the former look is kept.
void CTextDecoration::LoadEX(const common::CEXTreeReader& reader)
{
    property.SetFontType(reader.GetInt(kDecorationFontTypeKey, 0));
    property.SetSize(reader.GetInt(kDecorationFontSizeKey, 0));
    property.SetColour(ReadEXArrayInt(reader, kDecorationColourKey, 0, 0),
                       ReadEXArrayInt(reader, kDecorationColourKey, 1, 0),
                       ReadEXArrayInt(reader, kDecorationColourKey, 2, 0));
    property.SetWeight(reader.GetFloat(kWeightKey, 0.0f));
    property.SetEdgeWeight(reader.GetFloat(kEdgeKey, 0.0f));
    property.SetEdgeColour(ReadEXArrayInt(reader, kEdgeColourKey, 0, 0),
                           ReadEXArrayInt(reader, kEdgeColourKey, 1, 0),
                           ReadEXArrayInt(reader, kEdgeColourKey, 2, 0));
    characterSpacing = reader.GetInt(kCharacterSpacingKey, 0);
    lineSpacing = reader.GetInt(kLineSpacingKey, 0);
}

}  // namespace partsengine
