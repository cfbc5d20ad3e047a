// Packs the small pictures of a model's materials onto a few large pages, each
// split by repeated quartering, and builds one combined surface per page.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "base/geometry.h"
#include "base/interface_ptr.h"
#include "graphics/surface.h"

class ISurfaceFactory;
class IGraph;

namespace lumboengine {

// Where a packed surface sits on its page: u' = u x scaleU + offsetU, likewise v.
struct STexturePlacement {
    float scaleU = 0.0f;
    float offsetU = 0.0f;
    float scaleV = 0.0f;
    float offsetV = 0.0f;
};

class CTexturePage {
public:
    struct SEntry {
        common::CInterfacePtr<ISurface> surface;
        common::CRect rect;
    };

    explicit CTexturePage(const common::CSize& size);

    // False for a surface whose format flags differ from the page's, one the
    // page already holds, or one that finds no room.
    bool Insert(ISurface* surface);
    // The smallest quarter (of a quarter ...) that holds w x h; nothing wider or
    // higher than half the page is placed.
    bool FindPlace(const common::CSize& needed, common::CRect& place);
    bool Contains(ISurface* surface) const;
    // Shrinks the page to the powers of two that hold what is placed and drops
    // the free areas.
    void Trim();
    // False when the page does not hold the surface.
    bool GetPlacement(ISurface* surface, STexturePlacement& placement) const;
    // A page-sized surface, cleared to 0, with every placed surface copied to
    // its place; empty when the page's surfaces carry neither colour nor alpha
    // or a step fails.
    common::CInterfacePtr<ISurface> BuildSurface(ISurfaceFactory* factory, IGraph* graph) const;

    const common::CSize& Size() const { return m_size; }
    const std::vector<common::CRect>& FreeRects() const { return m_free; }
    const std::vector<SEntry>& Entries() const { return m_entries; }

private:
    common::CSize m_size;
    // Taken from the first surface placed.
    bool m_alpha = false;
    bool m_pixels = false;
    std::vector<common::CRect> m_free;
    std::vector<SEntry> m_entries;
};

class CTexturePacker {
public:
    explicit CTexturePacker(const common::CSize& pageSize) : m_pageSize(pageSize) {}

    // On the first page that takes it, else on a new page; false when even an
    // empty page does not.
    bool Insert(ISurface* surface);
    // Trims every page holding more than one surface and drops the others:
    // a surface alone on a page gains nothing from packing.
    void Finish();
    static bool ContainsTexture(const CTexturePage& page, ISurface* surface)
    {
        return page.Contains(surface);
    }

    const std::vector<std::unique_ptr<CTexturePage>>& Pages() const { return m_pages; }

private:
    common::CSize m_pageSize;
    std::vector<std::unique_ptr<CTexturePage>> m_pages;
};

// The smallest power of two not below n; 0 for n below 1.
int32_t NextPowerOfTwo(int32_t n);

}  // namespace lumboengine
