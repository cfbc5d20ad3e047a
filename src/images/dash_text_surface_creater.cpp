/*
 * Draws a horizontal bar into an enlarged glyph, grows it into weight and edge masks and composes
 * these into a new surface, returning empty as soon as a step fails.
 */
#include "images/dash_text_surface_creater.h"

#include <algorithm>
#include <cstring>

namespace textsurface {

common::CInterfacePtr<ISurface> CDashTextSurfaceCreater::Create(int32_t width, int32_t height,
                                                                const CTextSurfaceProperty& property)
{
    if (width < 1 || height < 1) {
        return {};
    }
    const int32_t weight = MarginOf(property.GetWeight(), std::max(width, height));
    const int32_t edge = MarginOf(property.GetEdgeWeight(), std::max(width, height));
    // The larger margin is kept free on both sides: with margins 4 and 6, d is 12 and a 100 x 40
    // surface leaves a cell of 88 x 28.
    const int64_t d = 2 * int64_t{std::max(weight, edge)};
    // A weight that takes the whole surface leaves no bar to draw.
    if (width <= d || height <= d) {
        return {};
    }
    const int64_t cellWidth = width - d;
    const int64_t cellHeight = height - d;
    if (!m_glyph.Resize(cellWidth * kScale, cellHeight * kScale)) {
        return {};
    }
    const int a = m_glyph.GetUsedWidth();
    const int b = m_glyph.GetUsedHeight();
    // For b = 96 the bar is 8 rows thick, from row 44 to 51, and inset by 6 at each end. Below 12
    // rows it is still one row thick.
    const int thickness = std::max(1, b / 12);
    const int first = b / 16;
    const int end = a - b / 16;
    for (int y = (b - thickness) / 2; y < (b - thickness) / 2 + thickness && y < b; ++y) {
        // In a very narrow cell the insets meet, and the length passed to memset must not become
        // negative.
        if (first < end) {
            std::memset(m_glyph.Row(y) + first, 255, static_cast<std::size_t>(end - first));
        }
    }
    if (!m_weightMask.Prepare(cellWidth, cellHeight, weight) ||
        !m_edgeMask.Prepare(cellWidth, cellHeight, edge)) {
        return {};
    }
    if (weight >= 1) {
        m_weightMask.Dilate(m_glyph, property.GetWeight());
    }
    // The edge is grown from the bar itself, not from the thickened mask.
    if (edge >= 1) {
        m_edgeMask.Dilate(m_glyph, property.GetEdgeWeight());
    }
    auto output = NewSurface(width, height);
    if (!output || !Compose(*output.Get(), property, weight, edge)) {
        return {};
    }
    return output;
}

}  // namespace textsurface
