/*
 * Draws a whole number as a row of separate glyph surfaces. NumeralGlyphs turns the value into
 * glyph indexes from left to right, and Layout makes one surface for each index, from numbered
 * CGs, from cuts of one strip or from text, depending on type_. Place then walks a pen along the
 * row and clips each glyph to the surface area. Setters that change the look store their value and
 * run Layout again, while the surface area only matters to placing and size. Load and LoadEX go
 * through the same setters, after setting textureSuspended_ so that the new glyphs take it over.
 */
#include "parts/sprites/numeral_sprite.h"

#include <algorithm>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "parts/core/draw_state.h"
#include "parts/core/projection.h"
#include "parts/sprites/cg_sprite.h"
#include "parts/sprites/sprite_support.h"

namespace partsengine {

namespace {

constexpr auto& kNumeralNameKey = "ＣＧ名"_sj;
constexpr auto& kTypeKey = "表示タイプ"_sj;
constexpr auto& kWidthsKey = "幅リスト"_sj;
constexpr auto& kValueKey = "数値"_sj;
constexpr auto& kCommaKey = "コンマ表示"_sj;
constexpr auto& kSpaceKey = "字間隔"_sj;
constexpr auto& kNumeralFontTypeKey = "フォントタイプ"_sj;
constexpr auto& kNumeralFontSizeKey = "フォントサイズ"_sj;
constexpr auto& kFontColourKey = "フォント色"_sj;
constexpr auto& kFontWeightKey = "フォント太さ"_sj;
constexpr auto& kFontEdgeKey = "フォント縁取り"_sj;
constexpr auto& kFontEdgeColourKey = "フォント縁取り色"_sj;
constexpr auto& kFullWidthKey = "全角"_sj;
constexpr auto& kDigitsKey = "桁数"_sj;
constexpr auto& kZeroPaddingKey = "ゼロパディング"_sj;

// The labels repeat the keys above, which LoadEX reads, so the two lists must be changed together.
constexpr auto& kTypeLine = "表示タイプ = %d"_sj;
constexpr auto& kWidthsLine = "幅リスト = [%s]"_sj;
constexpr auto& kValueLine = "数値 = %d"_sj;
constexpr auto& kCommaLine = "コンマ表示 = %d"_sj;
constexpr auto& kSpaceLine = "字間隔 = %d"_sj;
constexpr auto& kNumeralFontTypeLine = "フォントタイプ = %d"_sj;
constexpr auto& kNumeralFontSizeLine = "フォントサイズ = %d"_sj;
constexpr auto& kFontColourLine = "フォント色 = [%d, %d, %d]"_sj;
constexpr auto& kFontWeightLine = "フォント太さ = %f"_sj;
constexpr auto& kFontEdgeLine = "フォント縁取り = %f"_sj;
constexpr auto& kFontEdgeColourLine = "フォント縁取り色 = [%d, %d, %d]"_sj;
constexpr auto& kFullWidthLine = "全角 = %d"_sj;
constexpr auto& kDigitsLine = "桁数 = %d"_sj;
constexpr auto& kZeroPaddingLine = "ゼロパディング = %d"_sj;

// The position is the glyph index: each digit stands at its own value, followed by the minus sign
// and the comma. The full-width table must keep the same order.
const char* const kHalfWidthGlyphs[kNumeralGlyphCount] = {"0", "1", "2", "3", "4", "5",
                                                          "6", "7", "8", "9", "-", ","};
const char* const kFullWidthGlyphs[kNumeralGlyphCount] = {"０"_sj, "１"_sj, "２"_sj, "３"_sj,
                                                          "４"_sj, "５"_sj, "６"_sj, "７"_sj,
                                                          "８"_sj, "９"_sj, "－"_sj, "，"_sj};

// A strip cut of glyphs this tall takes the strip's whole height.
constexpr int32_t kStripCutHeight = 65535;

}  // namespace

// Builds the row from the units upwards and reverses it at the end, because both padding and comma
// places are counted from the right. With -1234, commas on and a count of 6, the digits are 4 3 2
// 1 0 0 and the result reads -001,234.
std::vector<int32_t> NumeralGlyphs(int32_t value, int32_t digitCount, bool commas)
{
    std::vector<int32_t> digits;
    // Negated in 64 bits, since -2147483648 has no positive counterpart in 32 bits.
    int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
    // The body runs at least once, so 0 gives one digit and the row is never empty.
    do {
        digits.push_back(static_cast<int32_t>(magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    // The count is a minimum: a longer number keeps all its digits, and a count of 0 or less adds
    // nothing.
    const int32_t count = std::min(digitCount, kMaxNumeralDigits);
    while (count > 0 && static_cast<int32_t>(digits.size()) < count) {
        digits.push_back(0);
    }
    std::vector<int32_t> glyphs;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in before digits 3, 6 and 9 counted from the units, so it always has a
        // digit on its left. Padding zeros count as digits here.
        if (commas && i != 0 && i % 3 == 0) {
            glyphs.push_back(kNumeralCommaGlyph);
        }
        glyphs.push_back(digits[i]);
    }
    // Added last to come first after the reversal. The sign is not part of the digit count.
    if (value < 0) {
        glyphs.push_back(kNumeralMinusGlyph);
    }
    std::reverse(glyphs.begin(), glyphs.end());
    return glyphs;
}

// Throws the whole row away and builds it anew, so references to earlier glyph surfaces do not
// survive it. glyphs_ and glyphIndexes_ stay the same length, which the loop over leading zeros
// depends on.
void CNumeralSprite::Layout()
{
    glyphs_.clear();
    layoutWidth_ = 0;
    layoutHeight_ = 0;
    glyphIndexes_ = NumeralGlyphs(value_, digitCount_, commas_);
    const char* const* texts = fullWidth_ ? kFullWidthGlyphs : kHalfWidthGlyphs;
    int64_t width = 0;
    // By reference, so an index replaced by 0 is also seen as 0 when leading zeros are looked for
    // below.
    for (int32_t& g : glyphIndexes_) {
        if (g >= kNumeralGlyphCount) {
            g = 0;
        }
        auto surface = std::make_unique<CSpriteSurface>();
        // Told before anything is loaded or drawn, because SuspendTexture only reached the glyphs
        // that existed when it was called.
        if (textureSuspended_) {
            surface->SetTextureSuspended(true);
        }
        switch (type_) {
            case 0: {
                std::string glyphName;
                // Without a usable name the surface stays empty but is still added, to keep the
                // two lists in step.
                if (NumberedCGName(name_, g, glyphName)) {
                    surface->LoadCG(glyphName, true);
                }
                break;
            }
            case 1: {
                // The cut starts after the widths of all lower glyphs: with widths 20, 18, 20
                // glyph 2 starts at 38 and is 20 wide. The sum is 64-bit because the widths can
                // come from loaded data.
                int64_t offset = 0;
                for (int32_t i = 0; i < g; ++i) {
                    offset += widths_[static_cast<size_t>(i)];
                }
                surface->LoadCGRegion(name_, common::CRect(SaturateToInt32(offset), 0,
                                                           widths_[static_cast<size_t>(g)], kStripCutHeight));
                break;
            }
            default:
                surface->SetTextProperty(property_);
                surface->DrawText(texts[g]);
                break;
        }
        width += surface->Width();
        layoutHeight_ = std::max(layoutHeight_, surface->Height());
        glyphs_.push_back(std::move(surface));
    }
    if (!glyphs_.empty()) {
        // Spacing lies between glyphs only: three glyphs of 20 with a spacing of 2 give 64, not
        // 66. A negative spacing makes the row narrower.
        width += static_cast<int64_t>(glyphs_.size() - 1) * charSpace_;
    }
    layoutWidth_ = SaturateToInt32(width);
    // Zeros and commas at the front are hidden or shown by zeroPadding_, up to the first other
    // glyph. They keep their place and width: 42 padded to five digits without zero padding shows
    // only the last two glyphs, at the right end of a row five glyphs wide.
    for (size_t i = 0; i < glyphs_.size(); ++i) {
        const int32_t g = glyphIndexes_[i];
        if (g != 0 && g != kNumeralCommaGlyph) {
            break;
        }
        if (glyphs_[i]->HasEngineSprite()) {
            glyphs_[i]->SetShown(zeroPadding_);
        }
    }
    // The last glyph is shown again because the loop hides it when the value is 0, which would
    // leave nothing to see.
    if (!glyphs_.empty() && glyphs_.back()->HasEngineSprite()) {
        glyphs_.back()->SetShown(true);
    }
    dirty_ = true;
}

void CNumeralSprite::QueueSprites()
{
    for (auto& glyph : glyphs_) {
        glyph->QueueSprites();
    }
}

void CNumeralSprite::Place(const SPartsDrawState& state)
{
    const common::CRect a = GetEffectiveSurfaceArea(layoutWidth_, layoutHeight_, area_);
    const int64_t ax = a.pos.x, ay = a.pos.y, aw = a.size.cx, ah = a.size.cy;
    // The origin offset comes from the whole area and is the same for each glyph, so the row moves
    // as one piece.
    const float dx = static_cast<float>(OriginOffsetX(state.originMode, a.size.cx));
    const float dy = static_cast<float>(OriginOffsetY(state.originMode, a.size.cy));
    float pen = 0;
    for (auto& glyph : glyphs_) {
        const int64_t gw = glyph->Width();
        const int64_t gh = glyph->Height();
        const int64_t penInt = SaturateToInt(pen);
        const int64_t left = std::max(penInt, ax);
        // The part of the glyph that still fits. With an area from 0 to 50, glyphs of 20 and a
        // spacing of 2, the pens are 0, 22 and 44; the third glyph is cut to 6, and a fourth at 52
        // gets -2 and is hidden.
        const int64_t sw = std::min(aw - left, gw);
        const int64_t sh = std::min(ah - ay, gh);
        // A fresh copy for each glyph, so one glyph's translation does not add to the next one's.
        SPartsDrawState own = state;
        own.transform.Translate(own.GetProjection(), pen + dx, dy);
        // The display area is relative to the glyph itself, so the pen is taken off the left edge
        // again.
        own.displayArea = {SaturateToInt32(left - penInt), SaturateToInt32(ay), SaturateToInt32(sw),
                           SaturateToInt32(sh)};
        own.visible = state.visible && sw > 0;
        // The row's origin offset is already in the translation, so the caller's mode must not be
        // applied again to each glyph.
        own.originMode = 1;
        glyph->Place(own);
        // The pen moves by the clipped width, not by the full width of the glyph.
        pen += static_cast<float>(charSpace_) + static_cast<float>(sw);
    }
}

void CNumeralSprite::SetMipmap(bool on)
{
    for (auto& glyph : glyphs_) {
        glyph->SetMipmap(on);
    }
}

bool CNumeralSprite::HitTest(int32_t x, int32_t y, const SPartsDrawState& state, bool pixelTest)
{
    // Places the glyphs for this state first, then asks them one by one, so a gap between glyphs
    // is not a hit.
    Place(state);
    for (auto& glyph : glyphs_) {
        if (glyph->HitTest(x, y, pixelTest)) {
            return true;
        }
    }
    return false;
}

// The size is that of the effective surface area, which need not be the laid out row.
int32_t CNumeralSprite::Width() const
{
    return GetEffectiveSurfaceArea(layoutWidth_, layoutHeight_, area_).size.cx;
}

int32_t CNumeralSprite::Height() const
{
    return GetEffectiveSurfaceArea(layoutWidth_, layoutHeight_, area_).size.cy;
}

void CNumeralSprite::SuspendTexture()
{
    // Kept as a member as well, for the glyphs that a later Layout creates.
    textureSuspended_ = true;
    for (auto& glyph : glyphs_) {
        glyph->SetTextureSuspended(true);
    }
}

void CNumeralSprite::ResumeTexture()
{
    textureSuspended_ = false;
    for (auto& glyph : glyphs_) {
        glyph->SetTextureSuspended(false);
    }
}

void CNumeralSprite::SetCG(const std::string& name)
{
    if (name == name_ && type_ == 0) {
        return;
    }
    name_ = name;
    type_ = 0;
    Layout();
}

void CNumeralSprite::SetCGStrip(const std::string& name, const std::vector<int32_t>& widths)
{
    if (name == name_ && type_ == 1 && widths == widths_) {
        return;
    }
    name_ = name;
    widths_ = widths;
    // Layout reads a width for any glyph index, so a short list is filled up with 0 and a longer
    // one loses its tail.
    widths_.resize(kNumeralGlyphCount, 0);
    type_ = 1;
    Layout();
}

void CNumeralSprite::SetTextProperty(const textsurface::CTextSurfaceProperty& property)
{
    if (type_ == 2 && property == property_) {
        return;
    }
    property_ = property;
    type_ = 2;
    Layout();
}

void CNumeralSprite::SetDisplayType(int32_t type)
{
    if (type < 0 || type > 2 || type == type_) {
        return;
    }
    type_ = static_cast<uint8_t>(type);
    Layout();
}

// Lays out even when the value is the same. The loaders count on this: their other setters may all
// return early, yet the row is still built with the current texture state.
void CNumeralSprite::SetValue(int32_t value)
{
    value_ = value;
    Layout();
}

void CNumeralSprite::SetFullWidth(bool on)
{
    if (on != fullWidth_) {
        fullWidth_ = on;
        Layout();
    }
}

void CNumeralSprite::SetCommaDisplay(bool on)
{
    if (on != commas_) {
        commas_ = on;
        Layout();
    }
}

void CNumeralSprite::SetZeroPadding(bool on)
{
    if (on != zeroPadding_) {
        zeroPadding_ = on;
        Layout();
    }
}

void CNumeralSprite::SetCharSpace(int32_t space)
{
    if (space != charSpace_) {
        charSpace_ = space;
        Layout();
    }
}

void CNumeralSprite::SetDigitCount(int32_t count)
{
    // Everything below 1 becomes 0, meaning no padding. Comparing the bounded value keeps a change
    // from -1 to 0 from building the row again.
    const int32_t bounded = count < 1 ? 0 : std::min(count, kMaxNumeralDigits);
    if (bounded != digitCount_) {
        digitCount_ = bounded;
        Layout();
    }
}

// No Layout is needed, since the glyphs do not depend on the area; Place, Width and Height read it
// each time.
void CNumeralSprite::SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const common::CRect area(x, y, width, height);
    if (area == area_) {
        return;
    }
    area_ = area;
    dirty_ = true;
}

bool CNumeralSprite::Save(fileimage::CFileImageMaker& maker) const
{
    // Load reads the fields in this order, the widths behind their count. All fields are written
    // whatever the type is.
    maker.WriteString(name_);
    maker.WriteChar(static_cast<int8_t>(type_));
    maker.WriteInt(static_cast<int32_t>(widths_.size()));
    for (int32_t width : widths_) {
        maker.WriteInt(width);
    }
    maker.WriteInt(value_);
    maker.WriteBool(commas_);
    maker.WriteInt(charSpace_);
    maker.WriteInt(property_.GetFontType());
    maker.WriteInt(property_.GetSize());
    // Colours go out from channel 2 down to 0, here and for the edge; Load fills its arrays in the
    // same reversed order.
    for (int channel = 2; channel >= 0; --channel) {
        maker.WriteInt(property_.GetColour(channel));
    }
    maker.WriteFloat(property_.GetWeight());
    maker.WriteFloat(property_.GetEdgeWeight());
    for (int channel = 2; channel >= 0; --channel) {
        maker.WriteInt(property_.GetEdgeColour(channel));
    }
    maker.WriteBool(fullWidth_);
    maker.WriteInt(digitCount_);
    maker.WriteBool(zeroPadding_);
    WriteArea(maker, area_);
    return true;
}

bool CNumeralSprite::Load(int32_t version, fileimage::CFileImageAnalyser& analyser, bool textureSuspended)
{
    // Set before any setter runs, because each Layout hands it to the glyphs it makes.
    textureSuspended_ = textureSuspended;
    std::string name;
    uint8_t type = 0;
    int32_t count = 0;
    if (!analyser.ReadString(name) || !ReadSmallField(version, analyser, type) || !analyser.ReadInt(count)) {
        return false;
    }
    // The count is the data's word: no more widths than bytes for them.
    if (count < 0 || static_cast<size_t>(count) > analyser.GetRemaining() / 4) {
        return false;
    }
    std::vector<int32_t> widths(static_cast<size_t>(count));
    for (int32_t& width : widths) {
        if (!analyser.ReadInt(width)) {
            return false;
        }
    }
    int32_t value = 0, space = 0, fontType = 0, fontSize = 0, digits = 0;
    int32_t colour[3] = {}, edgeColour[3] = {};
    float weight = 0, edge = 0;
    bool commas = false, fullWidth = false, zeroPadding = false;
    common::CRect area;
    // Everything is read into locals before the first setter is called, so data that ends early
    // leaves the number and its look as they were.
    if (!analyser.ReadInt(value) || !analyser.ReadBool(commas) || !analyser.ReadInt(space) ||
        !analyser.ReadInt(fontType) || !analyser.ReadInt(fontSize) || !analyser.ReadInt(colour[2]) ||
        !analyser.ReadInt(colour[1]) || !analyser.ReadInt(colour[0]) || !analyser.ReadFloat(weight) ||
        !analyser.ReadFloat(edge) || !analyser.ReadInt(edgeColour[2]) || !analyser.ReadInt(edgeColour[1]) ||
        !analyser.ReadInt(edgeColour[0]) || !analyser.ReadBool(fullWidth) || !analyser.ReadInt(digits) ||
        !analyser.ReadBool(zeroPadding) || !ReadArea(analyser, area)) {
        return false;
    }
    SetSurfaceArea(area.pos.x, area.pos.y, area.size.cx, area.size.cy);
    // Only the values that belong to the type are applied. For types 0 and 1 the font values and
    // the full-width flag are read just to move past them.
    switch (type) {
        case 0:
            SetCG(name);
            break;
        case 1:
            SetCGStrip(name, widths);
            break;
        case 2:
            SetTextProperty(textsurface::CTextSurfaceProperty(fontType, fontSize, colour[0], colour[1],
                                                              colour[2], weight, edge, edgeColour[0],
                                                              edgeColour[1], edgeColour[2]));
            SetFullWidth(fullWidth);
            break;
        default:
            return false;
    }
    // Comes after the type's own setter so that the row built here already uses the loaded source.
    // The setters after it lay out again only where their value differs.
    SetValue(value);
    SetCommaDisplay(commas);
    SetCharSpace(space);
    SetDigitCount(digits);
    SetZeroPadding(zeroPadding);
    return true;
}

bool CNumeralSprite::Dump(const std::string& prefix, std::string& out) const
{
    AddDumpLine(out, prefix, DumpStringLine(kNumeralNameKey, name_));
    AddDumpLine(out, prefix, common::Format(kTypeLine, type_));
    if (!widths_.empty()) {
        std::string list;
        for (int32_t width : widths_) {
            // Each width brings its own separator, so 20 and 18 are written as [20, 18, ].
            list += common::Format("%d, ", width);
        }
        AddDumpLine(out, prefix, common::Format(kWidthsLine, list));
    }
    AddDumpLine(out, prefix, common::Format(kValueLine, value_));
    AddDumpLine(out, prefix, common::Format(kCommaLine, commas_ ? 1 : 0));
    AddDumpLine(out, prefix, common::Format(kSpaceLine, charSpace_));
    AddDumpLine(out, prefix, common::Format(kNumeralFontTypeLine, property_.GetFontType()));
    AddDumpLine(out, prefix, common::Format(kNumeralFontSizeLine, property_.GetSize()));
    AddDumpLine(out, prefix,
                common::Format(kFontColourLine, property_.GetColour(0), property_.GetColour(1),
                               property_.GetColour(2)));
    AddDumpLine(out, prefix, common::Format(kFontWeightLine, property_.GetWeight()));
    AddDumpLine(out, prefix, common::Format(kFontEdgeLine, property_.GetEdgeWeight()));
    AddDumpLine(out, prefix,
                common::Format(kFontEdgeColourLine, property_.GetEdgeColour(0), property_.GetEdgeColour(1),
                               property_.GetEdgeColour(2)));
    AddDumpLine(out, prefix, common::Format(kFullWidthLine, fullWidth_ ? 1 : 0));
    AddDumpLine(out, prefix, common::Format(kDigitsLine, digitCount_));
    AddDumpLine(out, prefix, common::Format(kZeroPaddingLine, zeroPadding_ ? 1 : 0));
    AddDumpLine(out, prefix, DumpAreaLine(area_));
    return true;
}

bool CNumeralSprite::LoadEX(int32_t, const common::CEXTreeReader& reader, bool textureSuspended)
{
    textureSuspended_ = textureSuspended;
    const std::string name = reader.GetString(kNumeralNameKey, "");
    // Cut to a byte, as type_ is stored: 256 counts as 0, and -1 becomes 255 and matches no case.
    switch (reader.GetInt(kTypeKey, 0) & 0xFF) {
        case 0:
            SetCG(name);
            break;
        case 1: {
            const int32_t size = common::CEXArrayReader(reader.GetArray(kWidthsKey)).GetSize();
            // Only the first twelve are ever kept.
            std::vector<int32_t> widths(static_cast<size_t>(std::clamp(size, 0, kNumeralGlyphCount)));
            for (size_t i = 0; i < widths.size(); ++i) {
                widths[i] = ReadEXArrayInt(reader, kWidthsKey, static_cast<int32_t>(i), 0);
            }
            SetCGStrip(name, widths);
            break;
        }
        case 2:
            SetTextProperty(textsurface::CTextSurfaceProperty(
                reader.GetInt(kNumeralFontTypeKey, 0), reader.GetInt(kNumeralFontSizeKey, 0),
                ReadEXArrayInt(reader, kFontColourKey, 0, 0), ReadEXArrayInt(reader, kFontColourKey, 1, 0),
                ReadEXArrayInt(reader, kFontColourKey, 2, 0), reader.GetFloat(kFontWeightKey, 0.0f),
                reader.GetFloat(kFontEdgeKey, 0.0f), ReadEXArrayInt(reader, kFontEdgeColourKey, 0, 0),
                ReadEXArrayInt(reader, kFontEdgeColourKey, 1, 0),
                ReadEXArrayInt(reader, kFontEdgeColourKey, 2, 0)));
            SetFullWidth(reader.GetInt(kFullWidthKey, 0) == 1);
            break;
        default:
            // An unknown type keeps the present one and the remaining values are still applied,
            // whereas Load gives up.
            break;
    }
    const common::CRect area = ReadEXArea(reader);
    SetSurfaceArea(area.pos.x, area.pos.y, area.size.cx, area.size.cy);
    SetValue(reader.GetInt(kValueKey, 0));
    // Only exactly 1 switches a flag on; a missing key or another number means off.
    SetCommaDisplay(reader.GetInt(kCommaKey, 0) == 1);
    SetCharSpace(reader.GetInt(kSpaceKey, 0));
    SetDigitCount(reader.GetInt(kDigitsKey, 0));
    SetZeroPadding(reader.GetInt(kZeroPaddingKey, 0) == 1);
    return true;
}

void CNumeralSprite::CollectSprites(EngineSpriteList& out) const
{
    for (const auto& glyph : glyphs_) {
        out.push_back(glyph->GetEngineSprite());
    }
}

bool CNumeralSprite::GetDrawnCorners(float (&corners)[8]) const
{
    // Both ends must have an engine sprite, as the result is put together from the two. Hidden
    // leading glyphs count too, so the corners span the full row and not just the visible digits.
    if (glyphs_.empty() || !glyphs_.front()->HasEngineSprite() || !glyphs_.back()->HasEngineSprite()) {
        return false;
    }
    float first[8], last[8];
    DrawnCornersOf(*glyphs_.front(), first);
    DrawnCornersOf(*glyphs_.back(), last);
    // The row's left edge from the first glyph, its right edge from the last.
    const int from[4] = {0, 1, 0, 1};
    // Corner i lies at floats 2i and 2i + 1, so corners 0 and 2 come from the first glyph and 1
    // and 3 from the last. With a single glyph both are the same and its own corners come out.
    for (int i = 0; i < 4; ++i) {
        const float* source = from[i] == 0 ? first : last;
        corners[i * 2] = source[i * 2];
        corners[i * 2 + 1] = source[i * 2 + 1];
    }
    return true;
}

}  // namespace partsengine
