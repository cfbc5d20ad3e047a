// What both text creators share: the services, the work bitmaps and the last steps
// that turn a glyph and its masks into a coloured 32-bit surface.
#pragma once

#include "base/interface_ptr.h"
#include "graphics/surface_factory.h"
#include "images/graph.h"
#include "images/surface_8bpp.h"
#include "images/text_surface_property.h"

namespace textsurface {

class CTextCreaterBase {
public:
    CTextCreaterBase() = default;
    virtual ~CTextCreaterBase() = default;
    CTextCreaterBase(const CTextCreaterBase&) = delete;
    CTextCreaterBase& operator=(const CTextCreaterBase&) = delete;

    void SetSurfaceFactory(const common::CInterfacePtr<ISurfaceFactory>& factory) { m_factory = factory; }
    void SetGraph(const common::CInterfacePtr<IGraph>& graph) { m_graph = graph; }

protected:
    // Thickens into the weight mask (w > 0) and outlines into the edge mask (e > 0)
    // around a cell of cellWidth x cellHeight pixels whose glyph is in m_glyph.
    // Only their top-left cutWidth x cutHeight scaled pixels are made when they are larger.
    bool MakeMasks(int64_t cellWidth, int64_t cellHeight, int32_t w, float weight, int32_t e,
                   float edgeWeight, int64_t cutWidth = kMaxWorkArea, int64_t cutHeight = kMaxWorkArea);
    // A width x height surface with colour and alpha from the factory, empty when the
    // factory is missing or refuses the size.
    common::CInterfacePtr<ISurface> NewSurface(int64_t width, int64_t height);
    // Colours the output and gives it its shape in alpha: the text colour over the
    // glyph (or the weight mask), and with an outline (e > w) the edge colour around it.
    bool Compose(ISurface& output, const CTextSurfaceProperty& property, int32_t w, int32_t e);

    common::CInterfacePtr<ISurfaceFactory> m_factory;
    common::CInterfacePtr<IGraph> m_graph;
    CSurface8bpp m_glyph;
    CSurface8bpp m_weightMask;
    CSurface8bpp m_edgeMask;
};

}  // namespace textsurface
