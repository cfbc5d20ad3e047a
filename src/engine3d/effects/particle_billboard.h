// The textured quads of billboard particles: each particle's pictures and its six
// vertices, and the frame's list of quads that sorts them far to near, fills one
// vertex buffer and draws them in runs of equal picture, blend and add colour.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/interface_ptr.h"
#include "base/math3d.h"
#include "engine3d/core/texture_manager.h"
#include "engine3d/rendering/debug_line.h"
#include "graphics/graph_engine_interface.h"
#include "graphics/transition_type.h"

namespace lumboengine {

class CParticleEffect;
class CParticleQuadList;
class CRenderParam;
class IParticleResources;

inline constexpr int kQuadVertices = 6;
using SParticleVertex = viewtrans::SMeshVertex;

// What a particle hands its billboard each frame.
struct SParticleQuadSetup {
    math3d::SMatrix44 transform = math3d::SMatrix44::Identity();
    math3d::SVector3 normal;
    math3d::SVector4 colour{1.0f, 1.0f, 1.0f, 1.0f};
    float alpha = 1.0f;
    math3d::SVector4 addColour;
    bool softFogEdge = true;
    // Squared distance from the camera.
    float depth = 0.0f;
};

// The device textures of the pictures that the billboards of one effect view show: one texture per
// picture, made when the first billboard asks for it and shared by every other. A view of 20,000
// particles of one picture so holds one texture, not 20,000. It lives as long as a billboard holds it.
class CParticleTextureSet {
public:
    // The texture of each picture, in order, into `textures`; on the first that cannot be made the list
    // is emptied, the failure reported with the surface's size, and false returned.
    bool Get(const TextureSet& pictures, std::vector<common::CInterfacePtr<ITexture>>& textures,
             IGraphEngine* engine);
    // Textures made so far.
    size_t GetCount() const { return made_.size(); }

private:
    struct SMade {
        // Kept so that its address, the key, names the same picture while the texture lives.
        GameTexturePtr picture;
        common::CInterfacePtr<ITexture> texture;
    };
    std::unordered_map<const CGameTexture*, SMade> made_;
};

class CParticleBillboard {
public:
    // The emitter's pictures: "テクスチャ" in the effect's folder, then Name_01, Name_02, ... up to the
    // first one missing; each as .bmp, .tga or .png, in that order. A missing first picture is
    // reported and loading goes on. False only for an emitter index outside the effect. Their textures
    // come from `shared` (a set of the billboard's own without one).
    bool LoadPictures(const CParticleEffect& effect, int emitter, IParticleResources& resources,
                      std::shared_ptr<CParticleTextureSet> shared = nullptr);
    // Takes a texture of every picture from the set (nothing when it has them already); false,
    // reported, when one cannot be made.
    bool CreateTextures(IGraphEngine* engine);
    void Clear();
    // The picture for the age and the six vertices; appends the billboard to the list unless it has
    // no pictures.
    void Update(const SParticleQuadSetup& setup, CParticleQuadList& list, float age);
    // The quad's four edges and a cross through `point` along them.
    void DrawOutline(std::vector<SDebugLine>& lines, const math3d::SVector3& point, bool highlighted) const;

    int GetBlendType() const { return blendType_; }
    int GetCurrentPicture() const { return currentPicture_; }
    float GetDepth() const { return depth_; }
    const math3d::SVector4& GetAddColour() const { return addColour_; }
    bool GetSoftFogEdge() const { return softFogEdge_; }
    const TextureSet& GetPictures() const { return pictures_; }
    // The current picture's texture; null without one.
    ITexture* GetCurrentTexture() const;
    // What the quad list groups by: the current picture object.
    const void* GetPictureIdentity() const;
    // The six vertices of the current quad (two triangles), as the vertex buffer takes them.
    const SParticleVertex* GetVertices() const;
    // The same six vertices into `out` (6 x 88 bytes, any alignment).
    void WriteVertices(uint8_t* out) const;
    const math3d::SVector3* GetCorners() const { return corners_; }

private:
    int blendType_ = 0;
    math3d::SVector4 addColour_;
    bool softFogEdge_ = true;
    math3d::SVector3 corners_[4];
    math3d::SVector3 normal_;
    uint32_t colour_ = 0;
    int currentPicture_ = -1;
    float depth_ = 0.0f;
    TextureSet pictures_;
    std::vector<uint8_t> pictureAlpha_;
    std::vector<common::CInterfacePtr<ITexture>> textures_;
    std::shared_ptr<CParticleTextureSet> textureSet_;
    // Made and written only when asked for: the frame's vertices go straight from the corners into the
    // buffer, and a particle stays small.
    mutable std::unique_ptr<SParticleVertex[]> vertices_;
};

// A texture of each picture's surface, in order; on the first that cannot be made the list is
// emptied, the failure reported with the surface's size, and false returned.
bool CreatePictureTextures(const TextureSet& pictures, std::vector<common::CInterfacePtr<ITexture>>& textures,
                           IGraphEngine* engine);
// A texture of one picture's surface; null, reported with the surface's size, when the graph engine
// cannot make it (null without a report when there is no surface or engine).
common::CInterfacePtr<ITexture> CreatePictureTexture(const GameTexturePtr& picture, IGraphEngine* engine);

// Depth order, far first: greater is farther, and NaN counts as the farthest of all (a total order).
inline bool Farther(float a, float b)
{
    if (std::isnan(a)) {
        return !std::isnan(b);
    }
    return !std::isnan(b) && a > b;
}

// The age in frames as a picture index: clamped as a float to the int range first (NaN counts as 0,
// negative ages as 0), then taken modulo the number of pictures; -1 without pictures.
int PictureIndexForAge(float age, int pictures);

// The 32-bit vertex colour of a particle: alpha byte a = alpha x 255 clamped to 0..255. A picture with
// alpha keeps the colour's red, green and blue with a; without alpha pure white becomes a in all four
// bytes, and other colours at a below 255 are darkened by a / 256.
uint32_t ParticleVertexColour(const math3d::SVector4& colour, float alpha, bool pictureHasAlpha);

class CParticleQuadList {
public:
    void Clear()
    {
        quads_.clear();
        order_.clear();
    }
    // Lists the billboard with what the sort orders it by, as they are now.
    void Add(CParticleBillboard* billboard);
    // Far to near, stable: by depth (greater first, a NaN depth counts as farthest), then by picture,
    // blend type and add colour.
    void Sort();
    bool PrepareVertexBuffer(IGraphEngine* engine);
    bool FillVertexBuffer();
    bool Draw(CRenderParam& render, IGraphEngine* engine);
    void Release();

    const std::vector<CParticleBillboard*>& Quads() const { return quads_; }
    IVertexBuffer* GetVertexBuffer() const { return buffer_.Get(); }

private:
    struct SOrdered {
        CParticleBillboard* quad;
        uintptr_t picture;
        float depth;
        int blend;
        uint32_t position;
        math3d::SVector4 addColour;
    };

    std::vector<CParticleBillboard*> quads_;
    std::vector<SOrdered> order_;
    common::CInterfacePtr<IVertexBuffer> buffer_;
};

// The blend mode of a particle blend type, and whether the draw's constant flag is set; false for a
// type without one.
bool ParticleBlendMode(int blendType, bool textureHasAlpha, int& mode, bool& constant);

}  // namespace lumboengine
