// The materials of a loaded model: which colour texture (with its numbered
// animation frames), light map and normal map a mesh draws with, and where
// the textures come from.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine3d/core/texture_manager.h"
#include "engine3d/models/pol_file.h"

class ISurface;
class ISurfaceFactory;
class IGraph;

namespace lumboengine {

// What the texture kinds of a material entry are for.
inline constexpr int32_t kTextureColour = 1;
inline constexpr int32_t kTextureColourSecond = 6;
inline constexpr int32_t kTextureLightMap = 7;
inline constexpr int32_t kTextureNormal = 8;
inline constexpr int32_t kTextureNormalSecond = 11;

// Where model textures come from: the engine's texture manager, or a stand-in.
class IPolyTextureSource {
public:
    virtual ~IPolyTextureSource() = default;
    // Frame 0 of the name and every numbered frame after it; a frame 0 that
    // does not load is reported and gives false.
    virtual bool LoadFrames(TextureSet& frames, const std::string& name, const std::string& second) = 0;
    virtual GameTexturePtr GetTexture(const std::string& name, const std::string& second) = 0;
    virtual GameTexturePtr GetNormalTexture(const std::string& name, const std::string& second) = 0;
    // A texture over a surface made here (a combined page), named as given.
    virtual GameTexturePtr MakeTexture(ISurface* surface, const std::string& name) = 0;
    virtual ISurfaceFactory* GetSurfaceFactory() = 0;
    virtual IGraph* GetGraph() = 0;
};

// The engine's source: the texture manager and its resource manager.
class CTextureManagerSource final : public IPolyTextureSource {
public:
    explicit CTextureManagerSource(CTextureManager& manager) : manager_(manager) {}
    bool LoadFrames(TextureSet& frames, const std::string& name, const std::string& second) override;
    GameTexturePtr GetTexture(const std::string& name, const std::string& second) override;
    GameTexturePtr GetNormalTexture(const std::string& name, const std::string& second) override;
    GameTexturePtr MakeTexture(ISurface* surface, const std::string& name) override;
    ISurfaceFactory* GetSurfaceFactory() override;
    IGraph* GetGraph() override;

private:
    CTextureManager& manager_;
};

struct SPolyMaterial {
    SPolyMaterial(std::string name, bool subMaterialFlag, std::vector<SPolTextureEntry> entries);

    // Made from a reader's node and its children; entries without a name are dropped.
    static std::unique_ptr<SPolyMaterial> FromNode(const SPolMaterialNode& node);

    // This material's textures, then its sub-materials'; false (after the
    // message) at the first texture that does not load.
    bool LoadTextures(const std::string& folder, IPolyTextureSource& textures);
    // The first entry of that kind; "" when none.
    std::string GetTextureName(int32_t kind) const;
    // The factors of the first colour entry; (1, 1) without one.
    std::pair<float, float> GetTextureFactors() const;
    bool HasNormalTexture() const;
    // Empties the slot holding it, at any depth; false when not found.
    bool RemoveSubMaterial(const SPolyMaterial* material);
    // Frames, light map and normal texture of this material and its sub-materials.
    void CollectTextures(std::set<CGameTexture*>& textures) const;
    std::string GetTextureInfo(int depth) const;
    bool HasSubMaterials() const { return !subMaterials.empty(); }

    std::string name;
    uint8_t subMaterialFlag = 0;
    std::vector<SPolTextureEntry> entries;
    TextureSet frames;
    GameTexturePtr lightMap;
    GameTexturePtr normalTexture;
    uint8_t sprite = 0;
    std::vector<std::unique_ptr<SPolyMaterial>> subMaterials;
};

// "%d\n%d\n%d\n%s\n": width, height, 1 when the surface has alpha, name;
// "\n\n\n\n" without a texture.
std::string FormatTextureKey(const CGameTexture* texture);

}  // namespace lumboengine
