/*
 * Grows the thickened and outlined masks from the drawn glyph, then turns them into colour and
 * alpha. m_glyph must be filled before MakeMasks, and Compose must get the same w and e, because a
 * mask whose margin is 0 is not rebuilt and keeps what an earlier character left in it. Colour is
 * laid first and coverage last, as Downsample changes alpha bytes alone.
 */
#include "images/text_creater_base.h"

#include <algorithm>

#include "graphics/software_surface.h"

namespace textsurface {

bool CTextCreaterBase::MakeMasks(int64_t cellWidth, int64_t cellHeight, int32_t w, float weight, int32_t e,
                                 float edgeWeight, int64_t cutWidth, int64_t cutHeight)
{
    if (w > 0) {
        if (!m_weightMask.Prepare(cellWidth, cellHeight, w, cutWidth, cutHeight)) {
            return false;
        }
        // Capping the disc at the whole-pixel margin keeps it inside the mask: a weight of 2.5
        // with w = 2 is drawn as 2.
        m_weightMask.Dilate(m_glyph, std::min(weight, static_cast<float>(w)));
    }
    if (e > 0) {
        if (!m_edgeMask.Prepare(cellWidth, cellHeight, e, cutWidth, cutHeight)) {
            return false;
        }
        m_edgeMask.Dilate(m_glyph, std::min(edgeWeight, static_cast<float>(e)));
    }
    return true;
}

common::CInterfacePtr<ISurface> CTextCreaterBase::NewSurface(int64_t width, int64_t height)
{
    ISurfaceFactory* factory = m_factory.Get();
    if (factory == nullptr || width < 1 || height < 1 || width > surfacefactory::kMaxSurfaceSide ||
        height > surfacefactory::kMaxSurfaceSide) {
        return {};
    }
    return common::CInterfacePtr<ISurface>(
        factory->CreateSurface(static_cast<int>(width), static_cast<int>(height), 32));
}

bool CTextCreaterBase::Compose(ISurface& output, const CTextSurfaceProperty& property, int32_t w, int32_t e)
{
    IGraph* graph = m_graph.Get();
    if (graph == nullptr) {
        return false;
    }
    const int width = output.GetWidth();
    const int height = output.GetHeight();
    // An outline no wider than the thickening would be hidden behind it, so that case takes the
    // single-colour path.
    if (e > 0 && e > w) {
        graph->Fill(&output, 0, 0, width, height, property.GetEdgeColour(0), property.GetEdgeColour(1),
                    property.GetEdgeColour(2), 0);
        const CSurface8bpp& source = w > 0 ? m_weightMask : m_glyph;
        const int textWidth = source.GetUsedWidth() / kScale;
        const int textHeight = source.GetUsedHeight() / kScale;
        auto text = NewSurface(textWidth, textHeight);
        if (!text) {
            return false;
        }
        Downsample(*text.Get(), source);
        // The cell starts e pixels into the edge mask and w pixels into the text, so e = 3 and w =
        // 1 put the text at (2, 2).
        const int inset = e - w;
        graph->BlendColourByAlpha(&output, inset, inset, text.Get(), 0, 0, std::min(textWidth, width - inset),
                                  std::min(textHeight, height - inset), property.GetColour(0),
                                  property.GetColour(1), property.GetColour(2));
        // The output takes its alpha from the edge mask, under the text too; the text's own alpha
        // has only steered the colour blend.
        Downsample(output, m_edgeMask);
        return true;
    }
    graph->Fill(&output, 0, 0, width, height, property.GetColour(0), property.GetColour(1),
                property.GetColour(2), 0);
    Downsample(output, w > 0 ? m_weightMask : m_glyph);
    return true;
}

}  // namespace textsurface
