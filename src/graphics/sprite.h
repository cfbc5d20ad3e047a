// The sprite engine's sprite: a software surface, the four corners where it is shown, its colours, blend and
// clipping. The parts side writes the drawing fields directly every frame; the engine turns the surface into
// a texture and the corners into vertices.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "base/geometry.h"
#include "base/interface.h"
#include "base/interface_ptr.h"
#include "graphics/graph_engine_interface.h"
#include "graphics/surface.h"

// A sprite that draws itself with the GPU (a 3-D layer).
class IDrawD3DPlugin : public IInterface {
public:
    virtual bool Build() = 0;
    virtual bool Draw() = 0;

protected:
    ~IDrawD3DPlugin() = default;
};

namespace vosket {

// A corner in clip space (or mapped to view pixels).
struct SCorner {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

struct STexCoord {
    float u = 0.0f;
    float v = 0.0f;
};

// One vertex of the frame's buffer: position, texture coordinates, and w for the perspective divide.
struct SSpriteVertex {
    float x, y, z;
    float u, v;
    float w, unused;
};
static_assert(sizeof(SSpriteVertex) == 28);

// The vertex declaration of the sprite vertices: position, texture coordinates 0 and 1.
inline constexpr int kSpriteDeclaration[3] = {1, 6, 7};
// A sprite's vertices, its corners in order, and the indices of its two triangles.
inline constexpr int kQuadVertices = 4;
inline constexpr int kQuadIndices = 6;

class CSpriteTexture {
public:
    // Takes over the caller's reference to the texture.
    CSpriteTexture(common::CInterfacePtr<ITexture> texture, ISurface* surface, bool mipMap)
        : texture(std::move(texture)),
          surface(common::CInterfacePtr<ISurface>::Share(surface)),
          mipMap(mipMap)
    {
    }

    common::CInterfacePtr<ITexture> texture;
    common::CInterfacePtr<ISurface> surface;
    bool mipMap;
};

// The message shown once per process for a surface wider or higher than this.
inline constexpr int kLargeTextureSide = 2048;

class CSprite {
public:
    CSprite() = default;
    // A snapshot for the previous frame: drawing fields copied, surface, clipper and plug-in shared, no
    // texture of its own yet.
    CSprite(const CSprite& other);
    CSprite& operator=(const CSprite&) = delete;
    virtual ~CSprite() = default;

    // Makes this sprite what the copy constructor would make of `other`.
    void BecomeSnapshotOf(const CSprite& other);
    // Lets go of the surface, clipper, plug-in and texture, so a sprite kept for reuse holds nothing.
    void DropShared();

    // Replaces the surface and drops the texture; the built-from surface stays.
    void SetSurface(const common::CInterfacePtr<ISurface>& surface);
    // Suspends the texture until the owner clears the suspended flag.
    void ReleaseSurface();
    int GetWidth() const;
    int GetHeight() const;
    void SetGeometry(const SCorner corners[4], const SCorner clipperCorners[4], const STexCoord texCoords[4],
                     const common::CSize& viewSize);
    // Shows the whole surface upright at view pixel (x, y) in the given size, without a clipper.
    void PlaceAt(float x, float y, float width, float height, const common::CSize& viewSize);
    void SetAlphaClipper(std::shared_ptr<CSprite> clipper) { alphaClipper = std::move(clipper); }
    bool BuildDrawPlugin();
    void ReleaseDrawPlugin(IDrawD3DPlugin* plugin);

    // Makes the texture of a changed surface; false only when the engine could not make one.
    bool PrepareTexture(IGraphEngine* engine);
    // Writes the four corners' vertices at `out` and advances `counter` when the sprite has a texture.
    void WriteVertices(SSpriteVertex*& out, int32_t& counter, const common::CRect& listRect);
    bool SameDrawState(const CSprite& other) const;
    ITexture* Texture() const { return texture ? texture->texture.Get() : nullptr; }

    int32_t z = 0;
    int32_t alpha = 255;
    // 0 normal, 1 additive, 2 multiply, 3 screen.
    int32_t blendType = 0;
    std::shared_ptr<CSprite> alphaClipper;
    uint8_t use = 1;
    uint8_t clip = 0;
    // In view pixels: x, y, width, height.
    common::CRect clipRect;
    // Top-left, top-right, bottom-left, bottom-right.
    SCorner corners[4];
    SCorner screenCorners[4];
    SCorner clipperCorners[4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    common::CSize viewSize;
    // In texels of the surface.
    STexCoord texCoords[4];
    // Red, green, blue, and a fourth value that stays 255: the alpha is the alpha field.
    int32_t multiplyColour[4] = {255, 255, 255, 255};
    int32_t addColour[4] = {0, 0, 0, 0};
    uint8_t subtract = 0;
    float repeatCount[2] = {1.0f, 1.0f};
    // 1 linear, anything else point.
    uint8_t filter = 1;
    uint8_t repeat = 0;
    uint8_t yuv = 0;
    uint8_t mipMap = 0;
    common::CInterfacePtr<ISurface> surface;
    common::CInterfacePtr<IDrawD3DPlugin> plugin;
    // Held in the sprite itself: the frame's build and draw read it for every sprite, and a texture of its
    // own allocation was one more scattered object for each of them to fetch.
    std::optional<CSpriteTexture> texture;
    common::CInterfacePtr<ISurface> builtFrom;
    int32_t firstVertex = 0;
    uint8_t textureSuspended = 0;
};

// Asks for a sprite's memory ahead of a pass that reads it. The frame's passes walk thousands of sprites
// scattered over the heap; a sprite asked for a few places ahead arrives while the ones before it are handled
// instead of each stalling its turn. Its holder's counts, made with it, sit just before it.
inline void PrefetchSprite(const CSprite* sprite)
{
    constexpr size_t kLine = 64;
    const char* bytes = reinterpret_cast<const char*>(sprite);
    __builtin_prefetch(bytes - 16);
    for (size_t at = kLine; at < sizeof(CSprite); at += kLine) {
        __builtin_prefetch(bytes + at);
    }
}

// How many places ahead the passes over a list ask for their sprites.
inline constexpr size_t kPrefetchAhead = 6;

// Lets the 2048 message show again (tests).
void ResetLargeTextureNotice();

}  // namespace vosket
