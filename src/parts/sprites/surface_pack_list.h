// Many small surfaces (the glyphs of one text run) packed into a few square
// pages, so that they share a surface and its texture. Each page is cut by a
// binary tree of rectangles; every packed surface sits one pixel inside its
// rectangle, whose frame repeats the surface's edge pixels so that filtering
// at a glyph's edge never reaches its neighbour.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/geometry.h"
#include "base/interface_ptr.h"
#include "graphics/surface.h"
#include "graphics/surface_factory.h"
#include "images/graph.h"

namespace partsengine {

using PackedSurface = common::CInterfacePtr<ISurface>;

class CSurfacePackNode {
public:
    explicit CSurfacePackNode(const common::CRect& rect);
    // A node made for the surface, which it places at once.
    CSurfacePackNode(const common::CRect& rect, const PackedSurface& surface);

    // Refuses when occupied or too small; a split node asks its first child, then its second.
    bool Insert(const PackedSurface& surface);
    // Takes the surface, splitting off what is left over; the caller has checked the fit.
    void Place(const PackedSurface& surface);
    void CopyInto(ISurface* page, IGraph& graph) const;
    // Raises width and height to cover every occupied leaf, frame included.
    void GrowExtent(int32_t& width, int32_t& height) const;
    bool IsEmptyLeaf() const { return !surface_ && !first_; }
    // The top-left pixel of the first placement of that very surface object met in tree order.
    bool FindPosition(const ISurface* surface, common::CPoint& position) const;

    const common::CRect& Rect() const { return rect_; }
    void SetSize(int32_t width, int32_t height) { rect_.size = common::CSize(width, height); }

private:
    common::CRect rect_;
    PackedSurface surface_;
    std::unique_ptr<CSurfacePackNode> first_;
    std::unique_ptr<CSurfacePackNode> second_;
};

class CSurfacePackPage {
public:
    explicit CSurfacePackPage(int32_t pageSize) : pageSize_(pageSize) {}

    // A page keeps surfaces of one kind: with an alpha map or without.
    bool Insert(const PackedSurface& surface);
    // Makes the page's surface only as large as its occupied rectangles reach.
    bool Build(ISurfaceFactory& factory, IGraph& graph);

    const CSurfacePackNode* Root() const { return root_.get(); }
    const PackedSurface& Surface() const { return packed_; }
    bool HasAlphaMap() const { return alphaMap_; }

private:
    int32_t pageSize_;
    std::unique_ptr<CSurfacePackNode> root_;
    bool alphaMap_ = false;
    PackedSurface packed_;
};

class CSurfacePackList {
public:
    explicit CSurfacePackList(int32_t pageSize) : pageSize_(pageSize) {}
    virtual ~CSurfacePackList() = default;

    // Places every surface, largest first, then builds every page; false at the
    // first surface that fits no page or the first page that cannot be made.
    bool Pack(const std::vector<PackedSurface>& surfaces, ISurfaceFactory* factory, IGraph* graph);
    bool AddSurface(const PackedSurface& surface);

    const std::vector<std::unique_ptr<CSurfacePackPage>>& Pages() const { return pages_; }
    // The page holding the surface and where; false when none does.
    bool Find(const ISurface* surface, PackedSurface& page, common::CPoint& position) const;

private:
    int32_t pageSize_;
    std::vector<std::unique_ptr<CSurfacePackPage>> pages_;
};

}  // namespace partsengine
