/*
 * Hands out characters as rendered surfaces, keeping whole ones in a map keyed by look and text so
 * that a repeated request costs one lookup. A miss goes through the creator, then through a
 * bilinear stretch when the font pack has no exact size, and only an uncut result is stored. The
 * public methods that touch the cache, the creator or the interfaces hold m_lock while they work;
 * Evict takes no lock and relies on its caller's. The free functions forward to one global
 * manager, which must be created first and then connected by InitTextSurfaceManager before it has
 * a factory or pixel operations.
 */
#include "images/text_surface_manager.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "base/debug_output.h"
#include "base/main_system_services.h"
#include "base/path_text.h"
#include "graphics/software_surface.h"

namespace textsurface {

namespace {

std::unique_ptr<CTextSurfaceManager> g_manager;
std::unique_ptr<CDashTextSurfaceCreater> g_dash;

// A scaled side as the stretch would make it; -1 when no surface could have it.
int ScaledSide(int side, float factor)
{
    // The fraction is cut off, not rounded: a side of 33 at factor 1.5 gives 49.5 and so 49.
    const float scaled = std::trunc(static_cast<float>(side) * factor);
    // Written as a negated comparison so that a result that is not a number is refused too.
    // Checking the range as a float keeps an oversized value from reaching the integer conversion.
    if (!(scaled >= 1.0f) || scaled > static_cast<float>(surfacefactory::kMaxSurfaceSide)) {
        return -1;
    }
    return static_cast<int>(scaled);
}

}  // namespace

// Runs before a lookup, not after an insertion, so the cache may stand above the high mark until
// the next request. With surfaces of 64 x 64 pixels, 16384 bytes each, 1024 of them reach the high
// mark; 513 are erased, because 512 would still equal the low mark, and 511 stay.
void CTextSurfaceManager::Evict()
{
    if (m_usedBytes < kCacheHighWater) {
        return;
    }
    // Iterators are sorted in place of the entries, since the map itself is ordered by key.
    // Erasing one map element leaves the iterators to the others valid.
    std::vector<std::map<CTextSurfaceCacheProperty, SEntry>::iterator> order;
    order.reserve(m_cache.size());
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        order.push_back(it);
    }
    // Newest first, so the least recently used entry is at the back, where pop_back removes it
    // without moving the rest.
    std::sort(order.begin(), order.end(),
              [](const auto& a, const auto& b) { return a->second.stamp > b->second.stamp; });
    while (!order.empty() && m_usedBytes >= kCacheLowWater) {
        auto oldest = order.back();
        order.pop_back();
        m_usedBytes -= oldest->second.bytes;
        m_cache.erase(oldest);
    }
}

common::CInterfacePtr<ISurface> CTextSurfaceManager::GetTextSurface(const std::string& text,
                                                                    const CTextSurfaceProperty& property)
{
    int32_t width = 0;
    // The largest possible sides as the shown area mean that nothing is cut, so the result can be
    // cached.
    return GetTextSurface(text, property, surfacefactory::kMaxSurfaceSide, surfacefactory::kMaxSurfaceSide,
                          width);
}

common::CInterfacePtr<ISurface> CTextSurfaceManager::GetTextSurface(const std::string& text,
                                                                    const CTextSurfaceProperty& property,
                                                                    int32_t shownWidth, int32_t shownHeight,
                                                                    int32_t& width)
{
    width = 0;
    thread::CCriticalLock lock(m_lock);
    // Must come before the find below: trimming afterwards could erase the very entry that `found`
    // points to.
    Evict();
    CTextSurfaceCacheProperty key(property, text);
    auto found = m_cache.find(key);
    if (found != m_cache.end()) {
        // A hit renews the stamp, which is what makes the eviction order least recently used and
        // not oldest made. The surface's own width is the full width here, because cut surfaces
        // are not stored.
        found->second.stamp = m_stampCounter++;
        width = found->second.surface->GetWidth();
        return found->second.surface;
    }

    const int32_t size = property.GetSize();
    CTextSurfaceProperty rendering = property;
    float factor = 1.0f;
    // Multiplied in 64 bits so that a huge size cannot overflow; the range test below then makes
    // the narrowing to 32 bits exact.
    const int64_t wanted = int64_t{kScale} * size;
    if (property.IsExternalFont() && wanted >= 1 && wanted <= INT32_MAX && m_creater.OpenFontPack()) {
        const int32_t nearest = m_creater.GetFontPack().GetNearestSize(
            property.GetFontType() - kExternalFontBase, static_cast<int32_t>(wanted));
        // Without a usable size the cell is drawn blank at the size asked for.
        if (nearest >= 1) {
            // The creator multiplies by kScale itself, so the pack's size is divided by it here.
            // For size 20 the wanted size is 80; if the nearest is 64, the character is rendered
            // at 16 and stretched by 80 / 64 = 1.25.
            rendering.SetSize(nearest / kScale);
            factor = static_cast<float>(wanted) / static_cast<float>(nearest);
        }
    }
    // A character that is stretched afterwards is rendered whole, at the pack's size, and cut as it is
    // stretched; one drawn at the size asked for is cut as it is drawn.
    const bool stretched = factor != 1.0f;
    int32_t sourceWidth = 0;
    bool whole = true;
    common::CInterfacePtr<ISurface> surface =
        m_creater.Render(rendering, text, stretched ? surfacefactory::kMaxSurfaceSide : shownWidth,
                         stretched ? surfacefactory::kMaxSurfaceSide : shownHeight, sourceWidth, whole);
    if (!surface) {
        return {};
    }
    // Drawn at its final size, the character needs no stretch, and its full width is known even if
    // the surface was cut. A cut one is returned before the caching below, or a later caller
    // showing more would be given only the corner.
    if (!stretched) {
        width = sourceWidth;
        if (!whole) {
            return surface;
        }
    }
    const int sourceHeight = surface->GetHeight();
    const int scaledWidth = ScaledSide(sourceWidth, factor);
    const int scaledHeight = ScaledSide(sourceHeight, factor);
    // Truncation can leave both sides unchanged despite a factor, as 10 x 1.05 gives 10, and then
    // the surface is kept as it is. An unusable side comes back as -1, differs from the source and
    // ends in the empty return.
    if (scaledWidth != sourceWidth || scaledHeight != sourceHeight) {
        ISurfaceFactory* factory = m_factory.Get();
        IGraph* graph = m_graph.Get();
        if (factory == nullptr || graph == nullptr || scaledWidth < 1 || scaledHeight < 1) {
            return {};
        }
        // A size far above the pack's would stretch a cell towards the largest surface there is, seconds of
        // work for the few pixels a caller shows: only the shown corner is made, from the source pixels
        // that land there.
        const int cutWidth = std::clamp(shownWidth, 1, scaledWidth);
        const int cutHeight = std::clamp(shownHeight, 1, scaledHeight);
        whole = cutWidth == scaledWidth && cutHeight == scaledHeight;
        // Rounded up so that a partly covered source pixel is included. With a source 16 wide, a
        // scaled width of 40 and a cut of 11, the exact share is 4.4 pixels and (176 + 39) / 40
        // gives 5.
        const int64_t fromWidth = (int64_t{cutWidth} * sourceWidth + scaledWidth - 1) / scaledWidth;
        const int64_t fromHeight = (int64_t{cutHeight} * sourceHeight + scaledHeight - 1) / scaledHeight;
        common::CInterfacePtr<ISurface> scaled(factory->CreateSurface(cutWidth, cutHeight, 32));
        if (!scaled) {
            return {};
        }
        graph->StretchBilinear(scaled.Get(), 0.0f, 0.0f, static_cast<float>(cutWidth),
                               static_cast<float>(cutHeight), surface.Get(), 0.0f, 0.0f,
                               static_cast<float>(fromWidth), static_cast<float>(fromHeight));
        surface = std::move(scaled);
    }
    // The full scaled width, even when the surface holds only a corner of it.
    width = scaledWidth;
    if (!whole) {
        return surface;
    }
    SEntry entry;
    entry.surface = surface;
    entry.stamp = m_stampCounter++;
    // Four bytes for each pixel of a 32-bit surface. The figure is stored so that Evict subtracts
    // exactly what was added here.
    entry.bytes = int64_t{surface->GetWidth()} * surface->GetHeight() * 4;
    m_usedBytes += entry.bytes;
    // The lookup missed under this same lock, so the key is new and the bytes just added belong to
    // an entry that is really inserted.
    m_cache.emplace(std::move(key), std::move(entry));
    return surface;
}

bool CTextSurfaceManager::MeasureTextWidth(const CTextSurfaceProperty& property, const std::string& text,
                                           int32_t& width)
{
    thread::CCriticalLock lock(m_lock);
    return m_creater.Measure(property, text, width);
}

common::CInterfacePtr<ISurface> CTextSurfaceManager::CreateTextCanvas(CDashTextSurfaceCreater& dash,
                                                                      int32_t width, int32_t height,
                                                                      const CTextSurfaceProperty& property)
{
    thread::CCriticalLock lock(m_lock);
    return dash.Create(width, height, property);
}

void CTextSurfaceManager::SetFontPackPath(const std::string& path)
{
    thread::CCriticalLock lock(m_lock);
    m_creater.SetFontPackPath(path);
}

void CTextSurfaceManager::SetSurfaceFactory(const common::CInterfacePtr<ISurfaceFactory>& factory)
{
    thread::CCriticalLock lock(m_lock);
    m_creater.SetSurfaceFactory(factory);
    // Kept here as well as in the creator, because the stretch makes its target surface itself.
    m_factory = factory;
}

void CTextSurfaceManager::SetGraph(const common::CInterfacePtr<IGraph>& graph)
{
    thread::CCriticalLock lock(m_lock);
    m_creater.SetGraph(graph);
    m_graph = graph;
}

void CTextSurfaceManager::Clear()
{
    thread::CCriticalLock lock(m_lock);
    m_cache.clear();
    // The total has to fall to zero together with the map, or Evict would trim on account of
    // surfaces that are gone.
    m_usedBytes = 0;
    m_stampCounter = 0;
}

int64_t CTextSurfaceManager::GetUsedBytes()
{
    thread::CCriticalLock lock(m_lock);
    return m_usedBytes;
}

std::size_t CTextSurfaceManager::GetCachedCount()
{
    thread::CCriticalLock lock(m_lock);
    return m_cache.size();
}

void CTextSurfaceManager::SetStampCounter(int64_t stamp)
{
    thread::CCriticalLock lock(m_lock);
    m_stampCounter = stamp;
}

bool CreateTextSurfaceManager()
{
    // The old pair goes first, so a repeated call starts with an empty cache and unconnected
    // objects.
    DestroyDashTextSurfaceCreater();
    DestroyTextSurfaceManager();
    g_manager = std::make_unique<CTextSurfaceManager>();
    g_dash = std::make_unique<CDashTextSurfaceCreater>();
    return true;
}

bool InitTextSurfaceManager()
{
    if (!g_manager || !g_dash) {
        return false;
    }
    auto* settings = static_cast<IRyn0Ini2*>(common::QueryProvidedInterface(IID_IRyn0Ini2));
    if (settings == nullptr) {
        return false;
    }
    // All services are fetched and tested before the first setter runs, so a failure leaves
    // neither object half connected.
    common::CInterfacePtr<ISurfaceFactory> factory = surfacefactory::GetSurfaceFactory();
    if (!factory) {
        return false;
    }
    common::CInterfacePtr<IGraph> pixels = graph::GetGraph();
    if (!pixels) {
        return false;
    }
    const char* codeName = settings->GetCodeName();
    // The pack is named after the code file: a code name of Game.abc, less its extension, gives
    // GameFont.fnl.
    g_manager->SetFontPackPath(common::RemoveExtension(codeName != nullptr ? codeName : "") + "Font.fnl");
    g_manager->SetSurfaceFactory(factory);
    g_manager->SetGraph(pixels);
    g_dash->SetSurfaceFactory(factory);
    g_dash->SetGraph(pixels);
    return true;
}

void DestroyTextSurfaceManager()
{
    g_manager.reset();
}

void DestroyDashTextSurfaceCreater()
{
    g_dash.reset();
}

common::CInterfacePtr<ISurface> GetTextSurface(const std::string& text, const CTextSurfaceProperty& property)
{
    return g_manager ? g_manager->GetTextSurface(text, property) : common::CInterfacePtr<ISurface>();
}

common::CInterfacePtr<ISurface> GetTextSurface(const std::string& text, const CTextSurfaceProperty& property,
                                               int32_t shownWidth, int32_t shownHeight, int32_t& width)
{
    // Set here as well, since without a manager nothing else would write it.
    width = 0;
    return g_manager ? g_manager->GetTextSurface(text, property, shownWidth, shownHeight, width)
                     : common::CInterfacePtr<ISurface>();
}

bool MeasureTextWidth(const CTextSurfaceProperty& property, const std::string& text, int32_t& width)
{
    if (!g_manager) {
        // Before the component exists: a creator without a pack still knows the cells.
        return CTextSurfaceCreater().Measure(property, text, width);
    }
    return g_manager->MeasureTextWidth(property, text, width);
}

common::CInterfacePtr<ISurface> CreateTextCanvas(int32_t width, int32_t height,
                                                 const CTextSurfaceProperty& property)
{
    // Both are needed: the dash creator draws, and the manager lends its lock.
    if (!g_manager || !g_dash) {
        return {};
    }
    return g_manager->CreateTextCanvas(*g_dash, width, height, property);
}

void SetFontPackPath(const std::string& path)
{
    if (g_manager) {
        g_manager->SetFontPackPath(path);
    }
}

void SetSurfaceFactory(const common::CInterfacePtr<ISurfaceFactory>& factory)
{
    if (g_manager) {
        g_manager->SetSurfaceFactory(factory);
    }
}

void SetGraph(const common::CInterfacePtr<IGraph>& graph)
{
    if (g_manager) {
        g_manager->SetGraph(graph);
    }
}

}  // namespace textsurface
