/*
 * Packs many surfaces into a few larger pages, each laid out by a tree that splits rectangles.
 * Pack sorts the surfaces by their larger side, offers each to the existing pages in turn and
 * opens a new page when none accepts it. Only then is each page trimmed to the area in use,
 * created and drawn, so insertions belong before the build, which shrinks the root. Afterwards
 * Find tells which page holds a surface and where.
 */
#include "parts/sprites/surface_pack_list.h"

#include <algorithm>

namespace partsengine {

namespace {

// The frame around a packed surface, one pixel on each side.
constexpr int64_t kFrame = 2;

// Sort key of Pack, which drops empty holders first because this dereferences them.
int32_t LargerSide(const PackedSurface& surface)
{
    return std::max(surface->GetWidth(), surface->GetHeight());
}

}  // namespace

CSurfacePackNode::CSurfacePackNode(const common::CRect& rect) : rect_(rect) {}

CSurfacePackNode::CSurfacePackNode(const common::CRect& rect, const PackedSurface& surface) : rect_(rect)
{
    Place(surface);
}

// A node is a free leaf, a filled leaf or a split with two children. A split tries the first
// child, then the second; both are created together, so testing first_ covers both.
bool CSurfacePackNode::Insert(const PackedSurface& surface)
{
    if (surface_ || !surface) {
        return false;
    }
    // 64 bits: a surface as wide as the int range must not wrap into a fit.
    if (rect_.size.cx < surface->GetWidth() + kFrame || rect_.size.cy < surface->GetHeight() + kFrame) {
        return false;
    }
    if (!first_) {
        Place(surface);
        return true;
    }
    return first_->Insert(surface) || second_->Insert(surface);
}

// The framed surface must already fit, as Insert checks. A 30 by 20 surface needs 32 by 22; in a
// 100 by 100 node it takes a row 100 by 22, which the child's constructor splits again into 32 by
// 22 and a free 68 by 22.
void CSurfacePackNode::Place(const PackedSurface& surface)
{
    if (!surface) {
        return;
    }
    const int32_t w = static_cast<int32_t>(surface->GetWidth() + kFrame);
    const int32_t h = static_cast<int32_t>(surface->GetHeight() + kFrame);
    const int32_t x = rect_.pos.x, y = rect_.pos.y;
    const int32_t nodeW = rect_.size.cx, nodeH = rect_.size.cy;
    // Only an exact fit stores the surface, so a filled leaf is the surface plus its frame. Past
    // this test the split side has space left over, so the second child is not empty.
    if (nodeW == w && nodeH == h) {
        surface_ = surface;
        return;
    }
    // Equal leftovers split across the height: a full-width row first.
    if (nodeH - h < nodeW - w) {
        first_ = std::make_unique<CSurfacePackNode>(common::CRect(x, y, w, nodeH), surface);
        second_ = std::make_unique<CSurfacePackNode>(common::CRect(x + w, y, nodeW - w, nodeH));
    } else {
        first_ = std::make_unique<CSurfacePackNode>(common::CRect(x, y, nodeW, h), surface);
        second_ = std::make_unique<CSurfacePackNode>(common::CRect(x, y + h, nodeW, nodeH - h));
    }
}

// Draws the surface one pixel inside its rectangle and repeats its edges and corners in the frame,
// so that sampling just past an edge meets the surface's own colour instead of a neighbour's.
void CSurfacePackNode::CopyInto(ISurface* page, IGraph& graph) const
{
    if (!surface_) {
        if (first_) {
            first_->CopyInto(page, graph);
            second_->CopyInto(page, graph);
        }
        return;
    }
    ISurface* source = surface_.Get();
    const int w = source->GetWidth();
    const int h = source->GetHeight();
    // A surface without pixels has no edge to repeat.
    if (w < 1 || h < 1) {
        return;
    }
    const int x = rect_.pos.x, y = rect_.pos.y;
    const int right = x + rect_.size.cx - 1;
    const int bottom = y + rect_.size.cy - 1;
    graph.Copy(page, x + 1, y + 1, source, 0, 0, w, h);
    graph.Copy(page, x + 1, y, source, 0, 0, w, 1);
    graph.Copy(page, x + 1, bottom, source, 0, h - 1, w, 1);
    graph.Copy(page, x, y + 1, source, 0, 0, 1, h);
    graph.Copy(page, right, y + 1, source, w - 1, 0, 1, h);
    graph.Copy(page, x, y, source, 0, 0, 1, 1);
    graph.Copy(page, right, y, source, w - 1, 0, 1, 1);
    graph.Copy(page, x, bottom, source, 0, h - 1, 1, 1);
    graph.Copy(page, right, bottom, source, w - 1, h - 1, 1, 1);
}

// Width and height only grow, so the caller starts them at 0. Free leaves add nothing.
void CSurfacePackNode::GrowExtent(int32_t& width, int32_t& height) const
{
    if (surface_) {
        width = std::max(width, rect_.pos.x + rect_.size.cx);
        height = std::max(height, rect_.pos.y + rect_.size.cy);
    } else if (first_) {
        first_->GrowExtent(width, height);
        second_->GrowExtent(width, height);
    }
}

// Compares by pointer and reports the position inside the frame; position is unchanged when
// nothing matches.
bool CSurfacePackNode::FindPosition(const ISurface* surface, common::CPoint& position) const
{
    if (surface_) {
        if (surface_.Get() != surface) {
            return false;
        }
        position = common::CPoint(rect_.pos.x + 1, rect_.pos.y + 1);
        return true;
    }
    return first_ && (first_->FindPosition(surface, position) || second_->FindPosition(surface, position));
}

// The first surface decides whether the page has alpha, and later ones of the other kind are
// refused.
bool CSurfacePackPage::Insert(const PackedSurface& surface)
{
    if (!surface) {
        return false;
    }
    if (root_) {
        return surface->HasAlpha() == alphaMap_ && root_->Insert(surface);
    }
    // Kept only on success, so a refused surface leaves the page empty.
    auto root = std::make_unique<CSurfacePackNode>(common::CRect(0, 0, pageSize_, pageSize_));
    if (!root->Insert(surface)) {
        return false;
    }
    root_ = std::move(root);
    alphaMap_ = surface->HasAlpha();
    return true;
}

bool CSurfacePackPage::Build(ISurfaceFactory& factory, IGraph& graph)
{
    packed_.Reset();
    if (!root_ || root_->IsEmptyLeaf()) {
        return true;
    }
    int32_t width = 0, height = 0;
    root_->GrowExtent(width, height);
    // The root now matches the page surface about to be created.
    root_->SetSize(width, height);
    packed_ = PackedSurface(alphaMap_ ? factory.CreateSurface(width, height, 32)
                                      : factory.CreatePixelSurface(width, height, 32));
    if (!packed_) {
        return false;
    }
    root_->CopyInto(packed_.Get(), graph);
    return true;
}

bool CSurfacePackList::Pack(const std::vector<PackedSurface>& surfaces, ISurfaceFactory* factory,
                            IGraph* graph)
{
    std::vector<PackedSurface> sorted;
    sorted.reserve(surfaces.size());
    for (const PackedSurface& surface : surfaces) {
        if (surface) {
            sorted.push_back(surface);
        }
    }
    // Stable, so that equal sides keep the caller's order and a layout is the same every time.
    std::stable_sort(sorted.begin(), sorted.end(), [](const PackedSurface& a, const PackedSurface& b) {
        return LargerSide(a) > LargerSide(b);
    });
    // Stops at the first surface too large for a page, leaving earlier ones in their pages; a page
    // of 256 takes sides up to 254.
    for (const PackedSurface& surface : sorted) {
        if (!AddSurface(surface)) {
            return false;
        }
    }
    if (pages_.empty()) {
        return true;
    }
    if (factory == nullptr || graph == nullptr) {
        return false;
    }
    for (const auto& page : pages_) {
        if (!page->Build(*factory, *graph)) {
            return false;
        }
    }
    return true;
}

bool CSurfacePackList::AddSurface(const PackedSurface& surface)
{
    for (const auto& page : pages_) {
        if (page->Insert(surface)) {
            return true;
        }
    }
    auto page = std::make_unique<CSurfacePackPage>(pageSize_);
    if (!page->Insert(surface)) {
        return false;
    }
    pages_.push_back(std::move(page));
    return true;
}

bool CSurfacePackList::Find(const ISurface* surface, PackedSurface& page, common::CPoint& position) const
{
    for (const auto& candidate : pages_) {
        if (candidate->Root() != nullptr && candidate->Root()->FindPosition(surface, position)) {
            page = candidate->Surface();
            return true;
        }
    }
    return false;
}

}  // namespace partsengine
