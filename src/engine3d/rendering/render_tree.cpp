/*
 * Mirrors a material and its sub-materials as a tree of nodes that share ownership of their
 * surface textures, which come from the set passed in. Build fills a node and recurses into the
 * sub-materials; the queries then walk the same tree. Null entries are kept for frames without a
 * surface and for absent sub-materials, so indexes match the material's own.
 */
#include "engine3d/rendering/render_tree.h"

#include "engine3d/core/texture_manager.h"

namespace lumboengine {

namespace {

// The surface texture of the surface a game texture draws from; none when it has no surface.
std::shared_ptr<CSurfaceTexture> SurfaceTextureOf(const CGameTexture* texture, CSurfaceTextureSet& set)
{
    if (texture == nullptr) {
        return nullptr;
    }
    const common::CInterfacePtr<ISurface> surface = texture->GetDrawSurface();
    return surface ? set.Get(surface.Get()) : nullptr;
}

// An absent texture counts as ready; otherwise a material without a light map could not pass
// CheckTextures.
bool Ready(const std::shared_ptr<CSurfaceTexture>& entry)
{
    return entry == nullptr || entry->IsReady();
}

}  // namespace

// The sub-materials must form a finite tree, since the recursion ends only where a material has
// none.
bool CRenderTree::Build(const IRenderTreeMaterial& material, CSurfaceTextureSet& set)
{
    Reset();
    // Reset leaves the children alone, so a rebuild has to clear them itself.
    children_.clear();
    subMaterialFlag_ = material.GetSubMaterialFlag();
    factors_[0] = material.GetTextureFactorU();
    factors_[1] = material.GetTextureFactorV();
    const int frames = material.GetColourFrameCount();
    // A negative count would turn into a huge size in the cast, so it is treated as no frames.
    frames_.resize(frames > 0 ? static_cast<size_t>(frames) : 0);
    for (size_t i = 0; i < frames_.size(); ++i) {
        frames_[i] = SurfaceTextureOf(material.GetColourFrame(static_cast<int>(i)), set);
    }
    lightMap_ = SurfaceTextureOf(material.GetLightMap(), set);
    normalMap_ = SurfaceTextureOf(material.GetNormalTexture(), set);
    for (int i = 0; i < material.GetSubMaterialCount(); ++i) {
        const IRenderTreeMaterial* sub = material.GetSubMaterial(i);
        std::unique_ptr<CRenderTree> child;
        if (sub != nullptr) {
            child = std::make_unique<CRenderTree>();
            child->Build(*sub, set);
        }
        // Pushed even when null: for sub-materials A, none, B, the child for B stays at index 2.
        children_.push_back(std::move(child));
    }
    name_ = material.GetName();
    return true;
}

void CRenderTree::Reset()
{
    lightMap_.reset();
    normalMap_.reset();
    frames_.clear();
}

CSurfaceTexture* CRenderTree::GetTexture(int index) const
{
    if (frames_.empty()) {
        return nullptr;
    }
    // An index out of range falls back to the first frame: with 3 frames, index 5 gives frame 0.
    // The answer can still be null when that frame has no surface.
    if (index < 0 || static_cast<size_t>(index) >= frames_.size()) {
        index = 0;
    }
    return frames_[static_cast<size_t>(index)].get();
}

bool CRenderTree::HasNormalMap() const
{
    if (normalMap_ != nullptr) {
        return true;
    }
    for (const auto& child : children_) {
        if (child != nullptr && child->HasNormalMap()) {
            return true;
        }
    }
    return false;
}

// Walks depth first and stops at the first texture that is not ready.
bool CRenderTree::CheckTextures() const
{
    for (const auto& frame : frames_) {
        if (!Ready(frame)) {
            return false;
        }
    }
    if (!Ready(lightMap_) || !Ready(normalMap_)) {
        return false;
    }
    for (const auto& child : children_) {
        if (child != nullptr && !child->CheckTextures()) {
            return false;
        }
    }
    return true;
}

const CRenderTree* CRenderTree::GetChild(int index) const
{
    // Null means either an index out of range or an absent sub-material.
    if (index < 0 || static_cast<size_t>(index) >= children_.size()) {
        return nullptr;
    }
    return children_[static_cast<size_t>(index)].get();
}

}  // namespace lumboengine
