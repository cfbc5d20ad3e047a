/*
 * Builds a tree of materials from the nodes of a parsed model file and fills it with textures.
 * FromNode makes the tree and LoadTextures then walks it, parent before children, asking the
 * texture source for each image. The normal map check, the texture collection and the text report
 * recurse the same way over what has been loaded, so they find no textures before that step.
 * Removing a sub-material leaves an empty slot, which is why these walks skip nulls.
 */
#include "engine3d/models/poly_material.h"

#include "base/path_text.h"
#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "engine3d/core/engine_error.h"
#include "engine3d/core/resource_manager.h"

using namespace sjis::literals;

namespace lumboengine {

bool CTextureManagerSource::LoadFrames(TextureSet& frames, const std::string& name, const std::string& second)
{
    return LoadTextureSet(frames, name, second, manager_);
}

GameTexturePtr CTextureManagerSource::GetTexture(const std::string& name, const std::string& second)
{
    return manager_.GetTexture(name, second);
}

GameTexturePtr CTextureManagerSource::GetNormalTexture(const std::string& name, const std::string& second)
{
    return manager_.GetNormalTexture(name, second);
}

GameTexturePtr CTextureManagerSource::MakeTexture(ISurface* surface, const std::string& name)
{
    auto texture = std::make_shared<CGameTexture>();
    texture->SetLevel(manager_.GetLevel());
    // On failure the new texture is dropped and the caller gets null, so a texture that is
    // returned has accepted its surface.
    if (!texture->SetSurface(manager_.GetResourceManager(), surface, name)) {
        return {};
    }
    return texture;
}

ISurfaceFactory* CTextureManagerSource::GetSurfaceFactory()
{
    return manager_.GetResourceManager().GetSurfaceFactory().Get();
}

IGraph* CTextureManagerSource::GetGraph()
{
    return manager_.GetResourceManager().GetGraph().Get();
}

SPolyMaterial::SPolyMaterial(std::string name, bool subMaterialFlag, std::vector<SPolTextureEntry> entries)
    : name(std::move(name)), subMaterialFlag(subMaterialFlag ? 1 : 0), entries(std::move(entries))
{
    // The parameter was moved from above, so the member has to be searched. The match is
    // case-sensitive and may be anywhere: "leaf(sprite)" gives 1, "leaf(Sprite)" gives 0.
    sprite = this->name.find("(sprite)") != std::string::npos ? 1 : 0;
}

std::unique_ptr<SPolyMaterial> SPolyMaterial::FromNode(const SPolMaterialNode& node)
{
    std::vector<SPolTextureEntry> named;
    // Dropping unnamed entries here lets the lookups take the first match. With colour entries ""
    // and "a.bmp", both the name and the factors come from "a.bmp".
    for (const SPolTextureEntry& entry : node.textures) {
        if (!entry.name.empty()) {
            named.push_back(entry);
        }
    }
    auto material = std::make_unique<SPolyMaterial>(node.name, node.subMaterial != 0, std::move(named));
    for (const auto& child : node.children) {
        material->subMaterials.push_back(FromNode(*child));
    }
    return material;
}

bool SPolyMaterial::LoadTextures(const std::string& folder, IPolyTextureSource& textures)
{
    // Old textures are released first, so a second load keeps nothing from the first. After a
    // failure the tree may be partly filled.
    normalTexture.reset();
    lightMap.reset();
    frames.clear();

    // An empty name must stay empty: the folder alone would pass the checks below as a texture to
    // load.
    const auto pathOf = [&folder](const std::string& file) {
        return file.empty() ? std::string() : common::AddSeparator(folder) + file;
    };
    if (!textures.LoadFrames(frames, pathOf(GetTextureName(kTextureColour)),
                             pathOf(GetTextureName(kTextureColourSecond)))) {
        return false;
    }
    if (const std::string light = pathOf(GetTextureName(kTextureLightMap)); !light.empty()) {
        lightMap = textures.GetTexture(light, std::string());
        if (!lightMap) {
            return ReportEngineError(
                common::Format("ライトマップテクスチャ【 %s 】\nの読み込みに失敗しました"_sj, light));
        }
    }
    // The second normal name is read only when there is a first one; alone it is ignored.
    if (const std::string normal = pathOf(GetTextureName(kTextureNormal)); !normal.empty()) {
        const std::string second = pathOf(GetTextureName(kTextureNormalSecond));
        normalTexture = textures.GetNormalTexture(normal, second);
        if (!normalTexture) {
            return ReportEngineError(
                second.empty() ? common::Format("法線テクスチャ【 %s 】\nの読み込みに失敗しました"_sj, normal)
                               : common::Format("法線テクスチャ【 %s / %s 】\nの読み込みに失敗しました"_sj,
                                                normal, second));
        }
    }
    for (const auto& sub : subMaterials) {
        if (sub && !sub->LoadTextures(folder, textures)) {
            return false;
        }
    }
    return true;
}

std::string SPolyMaterial::GetTextureName(int32_t kind) const
{
    for (const SPolTextureEntry& entry : entries) {
        if (entry.kind == kind) {
            return entry.name;
        }
    }
    return {};
}

std::pair<float, float> SPolyMaterial::GetTextureFactors() const
{
    for (const SPolTextureEntry& entry : entries) {
        if (entry.kind == kTextureColour) {
            return {entry.uFactor, entry.vFactor};
        }
    }
    return {1.0f, 1.0f};
}

bool SPolyMaterial::HasNormalTexture() const
{
    // Tests the loaded texture, not the entry that names it.
    if (normalTexture) {
        return true;
    }
    for (const auto& sub : subMaterials) {
        if (sub && sub->HasNormalTexture()) {
            return true;
        }
    }
    return false;
}

bool SPolyMaterial::RemoveSubMaterial(const SPolyMaterial* material)
{
    for (auto& sub : subMaterials) {
        if (!sub) {
            continue;
        }
        if (sub.get() == material) {
            // The slot is emptied, not erased, so later sub-materials keep their positions. The
            // material is destroyed here, and the caller's pointer is dead once this returns true.
            sub.reset();
            return true;
        }
        if (sub->RemoveSubMaterial(material)) {
            return true;
        }
    }
    return false;
}

// Adds to the set without clearing it, so one set can gather several materials and a shared
// texture counts once. The pointers own nothing.
void SPolyMaterial::CollectTextures(std::set<CGameTexture*>& textures) const
{
    for (const GameTexturePtr& frame : frames) {
        if (frame) {
            textures.insert(frame.get());
        }
    }
    if (lightMap) {
        textures.insert(lightMap.get());
    }
    if (normalTexture) {
        textures.insert(normalTexture.get());
    }
    for (const auto& sub : subMaterials) {
        if (sub) {
            sub->CollectTextures(textures);
        }
    }
}

std::string FormatTextureKey(const CGameTexture* texture)
{
    const CGameTexture::SurfacePtr surface = texture ? texture->GetSurface() : CGameTexture::SurfacePtr();
    if (!surface) {
        // Four line ends, as many as a filled key has, keep the report's line count fixed.
        return "\n\n\n\n";
    }
    return common::Format("%d\n%d\n%d\n%s\n", surface->GetWidth(), surface->GetHeight(),
                          surface->HasAlpha() ? 1 : 0, texture->GetName());
}

std::string SPolyMaterial::GetTextureInfo(int depth) const
{
    // One '>' per level goes before the name, so a child of a depth 0 material starts with ">".
    // The depth must not be negative.
    std::string text(static_cast<size_t>(depth), '>');
    text += common::Format("%s\n", name);
    // Only frame 0 stands for the animation. Each material takes 13 lines: its name and three keys
    // of four.
    text += FormatTextureKey(frames.empty() ? nullptr : frames[0].get());
    text += FormatTextureKey(lightMap.get());
    text += FormatTextureKey(normalTexture.get());
    for (const auto& sub : subMaterials) {
        if (sub) {
            text += sub->GetTextureInfo(depth + 1);
        }
    }
    return text;
}

}  // namespace lumboengine
