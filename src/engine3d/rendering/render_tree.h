// The drawing side of a model material: the surface texture of each of its pictures and a child node per
// sub-material slot. Built once on the job thread with the model's mesh list, read-only afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/rendering/surface_texture.h"

namespace lumboengine {

class CGameTexture;

// What a node is built from: a material's textures and sub-materials as the model holds them.
class IRenderTreeMaterial {
public:
    // The material chooses a sub-material per face.
    virtual uint8_t GetSubMaterialFlag() const = 0;
    virtual float GetTextureFactorU() const = 0;
    virtual float GetTextureFactorV() const = 0;
    virtual int GetColourFrameCount() const = 0;
    // Null where a frame has no texture.
    virtual const CGameTexture* GetColourFrame(int index) const = 0;
    virtual const CGameTexture* GetLightMap() const = 0;
    virtual const CGameTexture* GetNormalTexture() const = 0;
    virtual int GetSubMaterialCount() const = 0;
    // Null for an emptied slot.
    virtual const IRenderTreeMaterial* GetSubMaterial(int index) const = 0;
    virtual const std::string& GetName() const = 0;

protected:
    ~IRenderTreeMaterial() = default;
};

class CRenderTree {
public:
    CRenderTree() = default;
    CRenderTree(const CRenderTree&) = delete;
    CRenderTree& operator=(const CRenderTree&) = delete;

    // Always true: pictures without a surface leave empty slots.
    bool Build(const IRenderTreeMaterial& material, CSurfaceTextureSet& set);
    // Drops the light map and the normal map and empties the colour frames.
    void Reset();

    // Frame `index`'s surface texture (null for an empty slot); frame 0's when the index is out of range;
    // null without frames.
    CSurfaceTexture* GetTexture(int index) const;
    CSurfaceTexture* GetLightMap() const { return lightMap_.get(); }
    CSurfaceTexture* GetNormalMap() const { return normalMap_.get(); }
    // This node or any node below it has a normal map.
    bool HasNormalMap() const;
    // Every surface texture of the tree has a texture holding its device resource; nothing is made here.
    bool CheckTextures() const;

    uint8_t GetSubMaterialFlag() const { return subMaterialFlag_; }
    float GetTextureFactorU() const { return factors_[0]; }
    float GetTextureFactorV() const { return factors_[1]; }
    int GetFrameCount() const { return static_cast<int>(frames_.size()); }
    // Null where the material's slot was empty.
    const CRenderTree* GetChild(int index) const;
    int GetChildCount() const { return static_cast<int>(children_.size()); }
    const std::string& GetName() const { return name_; }

private:
    uint8_t subMaterialFlag_ = 0;
    float factors_[2] = {1.0f, 1.0f};
    std::vector<std::shared_ptr<CSurfaceTexture>> frames_;
    std::shared_ptr<CSurfaceTexture> lightMap_;
    std::shared_ptr<CSurfaceTexture> normalMap_;
    std::vector<std::unique_ptr<CRenderTree>> children_;
    std::string name_;
};

}  // namespace lumboengine
