/*
 * Normalises and orders the looks of characters so that they can serve as keys of the surface
 * cache. The setters clamp colours and replace weights that are not numbers, and the two orderings
 * build on those cleaned values. The margin arithmetic gives the height of a cell.
 */
#include "images/text_surface_property.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "base/sjis_literal.h"

namespace textsurface {

namespace {

int32_t ClampColour(int32_t value)
{
    return std::clamp<int32_t>(value, 0, 255);
}

float Number(float value)
{
    // A value that is not a number is neither below nor above another, so it would seem equal to
    // each weight and break the map's ordering.
    return std::isnan(value) ? 0.0f : value;
}

}  // namespace

CTextSurfaceProperty::CTextSurfaceProperty(int32_t fontType, int32_t size, int32_t red, int32_t green,
                                           int32_t blue, float weight, float edgeWeight, int32_t edgeRed,
                                           int32_t edgeGreen, int32_t edgeBlue)
    : m_fontType(fontType), m_size(size)
{
    // Going through the setters gives constructed and later changed properties the same limits.
    SetColour(red, green, blue);
    SetEdgeColour(edgeRed, edgeGreen, edgeBlue);
    SetWeight(weight);
    SetEdgeWeight(edgeWeight);
}

void CTextSurfaceProperty::SetColour(int32_t red, int32_t green, int32_t blue)
{
    m_colour[0] = ClampColour(red);
    m_colour[1] = ClampColour(green);
    m_colour[2] = ClampColour(blue);
    m_colour[3] = 255;
}

void CTextSurfaceProperty::SetEdgeColour(int32_t red, int32_t green, int32_t blue)
{
    m_edgeColour[0] = ClampColour(red);
    m_edgeColour[1] = ClampColour(green);
    m_edgeColour[2] = ClampColour(blue);
    m_edgeColour[3] = 255;
}

void CTextSurfaceProperty::SetWeight(float weight)
{
    m_weight = Number(weight);
}

void CTextSurfaceProperty::SetEdgeWeight(float edgeWeight)
{
    m_edgeWeight = Number(edgeWeight);
}

// Windows takes a leading @ as the face for vertical writing. Unlisted types below the external
// base get the default face.
const char* CTextSurfaceProperty::GetFontName(int32_t fontType)
{
    if (fontType >= kExternalFontBase) {
        return "外部フォント"_sj;
    }
    switch (fontType) {
        case 1:
            return "ＭＳ 明朝"_sj;
        case 2:
            return "@ＭＳ ゴシック"_sj;
        case 3:
            return "@ＭＳ 明朝"_sj;
        default:
            return "ＭＳ ゴシック"_sj;
    }
}

int32_t MarginOf(float weight, int32_t limit)
{
    // The negated test also catches a weight that is not a number.
    if (!(weight > 0.0f) || limit < 1) {
        return 0;
    }
    // Tested before the conversion, so a huge weight never reaches the integer cast. A weight of
    // 1.2 with limit 16 passes on and gives 2.
    if (weight >= static_cast<float>(limit)) {
        return limit;
    }
    return std::min(static_cast<int32_t>(std::ceil(weight)), limit);
}

int32_t CTextSurfaceProperty::GetDrawHeight() const
{
    const int64_t margin = std::max(MarginOf(m_weight, m_size), MarginOf(m_edgeWeight, m_size));
    // An odd size is made even. Size 15 with margins 2 and 3 gives 15 + 1 + 6 = 22.
    const int64_t height = int64_t{m_size} + (m_size & 1) + 2 * margin;
    return static_cast<int32_t>(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX));
}

bool CTextSurfaceProperty::operator<(const CTextSurfaceProperty& other) const
{
    auto tie = [](const CTextSurfaceProperty& p) {
        // Each field that changes the drawing must be listed, or two different looks would share
        // one cached surface.
        return std::tie(p.m_fontType, p.m_size, p.m_colour[0], p.m_colour[1], p.m_colour[2], p.m_colour[3],
                        p.m_weight, p.m_edgeWeight, p.m_edgeColour[0], p.m_edgeColour[1], p.m_edgeColour[2],
                        p.m_edgeColour[3]);
    };
    return tie(*this) < tie(other);
}

bool CTextSurfaceCacheProperty::operator<(const CTextSurfaceCacheProperty& other) const
{
    if (m_property < other.m_property) {
        return true;
    }
    if (other.m_property < m_property) {
        return false;
    }
    return m_text < other.m_text;
}

bool IsLeadByte(uint8_t byte)
{
    // The gap between the ranges holds the single-byte half-width katakana.
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xEF);
}

}  // namespace textsurface
