// The text surface manager: every character the engine shows is one small surface
// rendered once per look and kept in a cache bounded by memory. The main thread and
// the construction worker both call it; one lock serialises them.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "base/interface_ptr.h"
#include "base/thread.h"
#include "graphics/surface.h"
#include "graphics/surface_factory.h"
#include "images/dash_text_surface_creater.h"
#include "images/graph.h"
#include "images/text_surface_creater.h"
#include "images/text_surface_property.h"

namespace textsurface {

// Trimming starts once the cached surfaces reach the high mark and frees the least
// recently used ones until they are below the low mark.
inline constexpr int64_t kCacheHighWater = 16777216;
inline constexpr int64_t kCacheLowWater = 8388608;

class CTextSurfaceManager {
public:
    CTextSurfaceManager() = default;
    virtual ~CTextSurfaceManager() = default;
    CTextSurfaceManager(const CTextSurfaceManager&) = delete;
    CTextSurfaceManager& operator=(const CTextSurfaceManager&) = delete;

    // Shared with the cache; empty when rendering fails.
    common::CInterfacePtr<ISurface> GetTextSurface(const std::string& text,
                                                   const CTextSurfaceProperty& property);
    // For a caller that shows at most shownWidth x shownHeight pixels of the character, counted from
    // its surface's top-left corner: neither the drawing nor a stretch makes more than that (a cut
    // surface is not cached, its key names the whole character). Always writes the whole character's
    // width.
    common::CInterfacePtr<ISurface> GetTextSurface(const std::string& text,
                                                   const CTextSurfaceProperty& property, int32_t shownWidth,
                                                   int32_t shownHeight, int32_t& width);
    // Always writes the width; false when it is an estimate.
    bool MeasureTextWidth(const CTextSurfaceProperty& property, const std::string& text, int32_t& width);
    // Under this manager's lock, since the dash creator's buffers serve one call at a time too.
    common::CInterfacePtr<ISurface> CreateTextCanvas(CDashTextSurfaceCreater& dash, int32_t width,
                                                     int32_t height, const CTextSurfaceProperty& property);

    void SetFontPackPath(const std::string& path);
    void SetSurfaceFactory(const common::CInterfacePtr<ISurfaceFactory>& factory);
    void SetGraph(const common::CInterfacePtr<IGraph>& graph);
    // Releases every cached surface and starts the stamps again.
    void Clear();

    int64_t GetUsedBytes();
    std::size_t GetCachedCount();

protected:
    // Tests start the use stamps near their old 32-bit limit.
    void SetStampCounter(int64_t stamp);

private:
    struct SEntry {
        common::CInterfacePtr<ISurface> surface;
        int64_t stamp = 0;
        int64_t bytes = 0;
    };

    void Evict();

    thread::CCriticalSection m_lock;
    std::map<CTextSurfaceCacheProperty, SEntry> m_cache;
    // 64 bits: a long run of a game passes 2^31 stamps, and the order would invert.
    int64_t m_usedBytes = 0;
    int64_t m_stampCounter = 0;
    CTextSurfaceCreater m_creater;
    common::CInterfacePtr<ISurfaceFactory> m_factory;
    common::CInterfacePtr<IGraph> m_graph;
};

// The process-wide manager and its dash creator, made by the component list before
// any worker thread runs and destroyed after they have stopped.
bool CreateTextSurfaceManager();
// Connects the manager to the start-up settings (the font pack's name), asked of the
// main system's interface lookup, to the surface factory and to the pixel operations;
// false when one is missing.
bool InitTextSurfaceManager();
void DestroyTextSurfaceManager();
void DestroyDashTextSurfaceCreater();

common::CInterfacePtr<ISurface> GetTextSurface(const std::string& text, const CTextSurfaceProperty& property);
common::CInterfacePtr<ISurface> GetTextSurface(const std::string& text, const CTextSurfaceProperty& property,
                                               int32_t shownWidth, int32_t shownHeight, int32_t& width);
bool MeasureTextWidth(const CTextSurfaceProperty& property, const std::string& text, int32_t& width);
common::CInterfacePtr<ISurface> CreateTextCanvas(int32_t width, int32_t height,
                                                 const CTextSurfaceProperty& property);
void SetFontPackPath(const std::string& path);
void SetSurfaceFactory(const common::CInterfacePtr<ISurfaceFactory>& factory);
void SetGraph(const common::CInterfacePtr<IGraph>& graph);

}  // namespace textsurface
