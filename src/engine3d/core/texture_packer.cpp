/*
 * Packs small surfaces into shared pages by cutting free space into quarters. The packer offers a
 * surface to its pages in order and opens a new page when none takes it. After the last insertion,
 * Finish drops pages that gain nothing and trims the others. Placements and the page surface both
 * depend on the page size, so they should be taken after that trimming.
 */
#include "engine3d/core/texture_packer.h"

#include <algorithm>

#include "graphics/surface_factory.h"
#include "images/graph.h"

namespace lumboengine {

// Gives the smallest power of two not below n: 5 gives 8, 64 stays 64, and anything below 1 gives
// 0. The 64-bit counter lets the loop step past 2^30 without overflow.
int32_t NextPowerOfTwo(int32_t n)
{
    if (n < 1) {
        return 0;
    }
    int64_t power = 1;
    while (power < n) {
        power <<= 1;
    }
    // Above 2^30 the next power does not fit; the largest one does.
    return power > INT32_MAX ? (1 << 30) : static_cast<int32_t>(power);
}

CTexturePage::CTexturePage(const common::CSize& size) : m_size(size)
{
    m_free.emplace_back(0, 0, size.cx, size.cy);
}

bool CTexturePage::Contains(ISurface* surface) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [surface](const SEntry& entry) { return entry.surface.Get() == surface; });
}

bool CTexturePage::Insert(ISurface* surface)
{
    if (surface == nullptr) {
        return false;
    }
    // The first entry fixes whether the page has alpha and pixels, since BuildSurface creates a
    // single kind of surface for all entries.
    if (!m_entries.empty() && (surface->HasAlpha() != m_alpha || surface->HasPixels() != m_pixels)) {
        return false;
    }
    if (Contains(surface)) {
        return false;
    }
    common::CRect place;
    // Runs before the flags are set, so a surface that does not fit leaves an empty page open to
    // either kind.
    if (!FindPlace(common::CSize(surface->GetWidth(), surface->GetHeight()), place)) {
        return false;
    }
    if (m_entries.empty()) {
        m_alpha = surface->HasAlpha();
        m_pixels = surface->HasPixels();
    }
    m_entries.push_back({common::CInterfacePtr<ISurface>::Share(surface), place});
    return true;
}

// Finds the smallest free cell that fits and splits it down to the tightest quarter. A surface
// wider or higher than half the page is refused. On an empty 256 by 256 page, a 60 by 30 surface
// gets the 64 by 64 cell at 0,0, leaving three free cells of 128 and three of 64.
bool CTexturePage::FindPlace(const common::CSize& needed, common::CRect& place)
{
    const int32_t w = needed.cx;
    const int32_t h = needed.cy;
    // An empty size would halve its way down forever.
    if (w < 1 || h < 1 || w > m_size.cx / 2 || h > m_size.cy / 2) {
        return false;
    }
    std::size_t chosen = m_free.size();
    for (std::size_t i = 0; i < m_free.size(); ++i) {
        const common::CSize& size = m_free[i].size;
        if (size.cx < w || size.cy < h) {
            continue;
        }
        // All free cells come from halving both sides of the same page, so a cell smaller on one
        // side is smaller on both. Among equal cells the earliest stays chosen.
        if (chosen == m_free.size() || size.cx < m_free[chosen].size.cx || size.cy < m_free[chosen].size.cy) {
            chosen = i;
        }
    }
    if (chosen == m_free.size()) {
        return false;
    }
    // Taken as a copy, because the erase and the insertions below would invalidate a reference
    // into the vector.
    common::CRect current = m_free[chosen];
    m_free.erase(m_free.begin() + static_cast<std::ptrdiff_t>(chosen));
    // Each round keeps the upper left quarter and frees the other three. It stops once either side
    // would no longer fit, so a long, thin surface keeps a cell with unused height or width.
    while (w <= current.size.cx / 2 && h <= current.size.cy / 2) {
        const int32_t halfW = current.size.cx / 2;
        const int32_t halfH = current.size.cy / 2;
        const int32_t x = current.pos.x;
        const int32_t y = current.pos.y;
        m_free.emplace_back(x + halfW, y, halfW, halfH);
        m_free.emplace_back(x, y + halfH, halfW, halfH);
        m_free.emplace_back(x + halfW, y + halfH, halfW, halfH);
        current = common::CRect(x, y, halfW, halfH);
    }
    place = current;
    return true;
}

void CTexturePage::Trim()
{
    if (!m_entries.empty()) {
        int32_t right = 0;
        int32_t bottom = 0;
        for (const SEntry& entry : m_entries) {
            right = std::max(right, entry.rect.pos.x + entry.rect.size.cx);
            bottom = std::max(bottom, entry.rect.pos.y + entry.rect.size.cy);
        }
        // Measured from whole cells, not the surfaces in them: two 64 by 64 cells side by side
        // shrink a 256 page to 128 by 64. The minimum keeps a page whose side is not a power of
        // two from growing.
        m_size.cx = std::min(m_size.cx, NextPowerOfTwo(right));
        m_size.cy = std::min(m_size.cy, NextPowerOfTwo(bottom));
    }
    // With no free cells left, FindPlace refuses every later insertion, so the trimmed size stays
    // valid.
    m_free.clear();
}

bool CTexturePage::GetPlacement(ISurface* surface, STexturePlacement& placement) const
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [surface](const SEntry& entry) {
        return entry.surface.Get() == surface;
    });
    if (found == m_entries.end()) {
        return false;
    }
    const float width = static_cast<float>(m_size.cx);
    const float height = static_cast<float>(m_size.cy);
    // The scale uses the surface's own size, not its cell: 60 pixels at x 64 on a page 128 wide
    // give scale 0.46875 and offset 0.5.
    placement.scaleU = static_cast<float>(surface->GetWidth()) / width;
    placement.offsetU = static_cast<float>(found->rect.pos.x) / width;
    placement.scaleV = static_cast<float>(surface->GetHeight()) / height;
    placement.offsetV = static_cast<float>(found->rect.pos.y) / height;
    return true;
}

common::CInterfacePtr<ISurface> CTexturePage::BuildSurface(ISurfaceFactory* factory, IGraph* graph) const
{
    if (factory == nullptr || graph == nullptr) {
        return {};
    }
    ISurface* made = nullptr;
    if (m_alpha && m_pixels) {
        made = factory->CreateSurface(m_size.cx, m_size.cy, 32);
    } else if (m_alpha) {
        made = factory->CreateAlphaSurface(m_size.cx, m_size.cy);
    } else if (m_pixels) {
        made = factory->CreatePixelSurface(m_size.cx, m_size.cy, 32);
    }
    common::CInterfacePtr<ISurface> page(made);
    if (!page) {
        return {};
    }
    // Cells can be larger than their surfaces, so the whole page is zeroed before the copies;
    // otherwise the uncovered parts would have no defined content.
    graph->Fill(page.Get(), 0, 0, m_size.cx, m_size.cy, 0, 0, 0, 0);
    for (const SEntry& entry : m_entries) {
        ISurface* source = entry.surface.Get();
        graph->Copy(page.Get(), entry.rect.pos.x, entry.rect.pos.y, source, 0, 0, source->GetWidth(),
                    source->GetHeight());
    }
    return page;
}

bool CTexturePacker::Insert(ISurface* surface)
{
    for (const auto& page : m_pages) {
        if (page->Insert(surface)) {
            return true;
        }
    }
    // The new page joins the list only after it has accepted the surface, so one that is too large
    // leaves the packer unchanged.
    auto page = std::make_unique<CTexturePage>(m_pageSize);
    if (!page->Insert(surface)) {
        return false;
    }
    m_pages.push_back(std::move(page));
    return true;
}

void CTexturePacker::Finish()
{
    // A page with a single entry saves nothing over the surface itself, so it goes, and that
    // surface then has no placement in the packer.
    std::erase_if(m_pages,
                  [](const std::unique_ptr<CTexturePage>& page) { return page->Entries().size() <= 1; });
    for (const auto& page : m_pages) {
        page->Trim();
    }
}

}  // namespace lumboengine
