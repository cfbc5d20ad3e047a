// Sprite kind 27: the place of a 3-D scene among the 2-D parts. The sprite
// shows nothing itself; the 3-D engine's drawing plug-in, attached to its
// one-pixel engine sprite, draws at that place in the frame's order.
#pragma once

#include <cstdint>
#include <string>

#include "parts/core/parts_sprite.h"
#include "parts/sprites/sprite_surface.h"

namespace partsengine {

class C3DLayerSprite final : public common::SuicideRefCounter<CStateSprite> {
public:
    explicit C3DLayerSprite(int32_t partsNumber) : partsNumber_(partsNumber) {}
    ~C3DLayerSprite() override;
    C3DLayerSprite(const C3DLayerSprite&) = delete;
    C3DLayerSprite& operator=(const C3DLayerSprite&) = delete;

    int32_t Kind() const override { return kSpriteKind3DLayer; }
    bool IsDirty() const override { return dirty_; }
    // Builds the plug-in (the frame's draw runs this every frame).
    void ClearDirty() override;
    void QueueSprites() override { surface_.QueueSprites(); }
    void Place(const SPartsDrawState& state) override;
    void SetMipmap(bool on) override { surface_.SetMipmap(on); }
    bool HasSprite() const override { return surface_.HasEngineSprite(); }
    bool HitTest(int32_t, int32_t, const SPartsDrawState&, bool) override { return false; }
    int32_t Width() const override { return 0; }
    int32_t Height() const override { return 0; }
    void SuspendTexture() override {}
    void ResumeTexture() override {}
    void Tick(int32_t) override {}
    void Restart() override {}
    bool Save(fileimage::CFileImageMaker& maker) const override;
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser, bool textureSuspended) override;
    bool Dump(const std::string&, std::string&) const override { return true; }
    bool LoadEX(int32_t, const common::CEXTreeReader&, bool) override { return true; }
    void CollectSprites(EngineSpriteList& out) const override { out.push_back(surface_.GetEngineSprite()); }
    bool GetDrawnCorners(float (&)[8]) const override { return false; }

    // Releases the plug-in held, then asks the 3-D engine for a new one bound
    // to this part. On any failure the part stays empty, without an engine
    // sprite, and a plug-in made for it is released again.
    bool CreatePlugin();
    // False, keeping the number, when the 3-D engine refuses to let it go.
    bool ReleasePlugin();
    // The 3-D engine is about to end: the plug-in is released, or its number
    // dropped where the engine refuses (the engine takes it along).
    void GiveBackPlugin();
    // -1 while none is bound.
    int32_t GetPluginNumber() const { return plugin_; }
    int32_t GetPartsNumber() const { return partsNumber_; }

    // The plug-in manager's binding: false without an engine sprite.
    bool SetDrawPlugin(IDrawD3DPlugin* plugin) override;
    bool ClearDrawPlugin() override;
    IDrawD3DPlugin* GetDrawPlugin() const override;
    const CSpriteSurface& Surface() const { return surface_; }

private:
    void BuildDrawPlugin();

    int32_t partsNumber_;
    CSpriteSurface surface_;
    bool dirty_ = true;
    int32_t plugin_ = -1;
    // The plug-in whose failed build the player was last told of; compared,
    // never used. Cleared whenever the plug-in builds or is replaced.
    const IDrawD3DPlugin* noticed_ = nullptr;
};

}  // namespace partsengine
