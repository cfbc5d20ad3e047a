// Sprite kind 26: a flat animation in one state slot of a plain part. It
// loads flats through the flat manager, at once or in the background, plays
// them with its own player and hands their pictures to the sprite engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "parts/animation/flat_pending_load.h"
#include "parts/animation/flat_settings.h"
#include "parts/animation/flat_time_line_player.h"
#include "parts/core/parts_sprite.h"

namespace partsengine {

class CFlatManager;
class CLLParts;

class CFlatSprite final : public common::SuicideRefCounter<CStateSprite> {
public:
    // The owner gives the part whose placement the flat's camera redoes; the
    // cue maker makes the sounds of sound layers (the sound engine's by default).
    CFlatSprite(CLLParts* owner, CFlatManager& manager, FlatSoundCueMaker soundMaker = {});
    ~CFlatSprite() override;
    CFlatSprite(const CFlatSprite&) = delete;
    CFlatSprite& operator=(const CFlatSprite&) = delete;

    int32_t Kind() const override { return kSpriteKindFlat; }
    bool IsDirty() const override { return m_dirty; }
    void ClearDirty() override;
    void QueueSprites() override;
    void Place(const SPartsDrawState& state) override;
    void SetMipmap(bool) override {}
    bool HasSprite() const override;
    bool HitTest(int32_t x, int32_t y, const SPartsDrawState& state, bool pixelTest) override;
    int32_t Width() const override;
    int32_t Height() const override;
    void SuspendTexture() override { Hide(); }
    void ResumeTexture() override { Show(); }
    void Tick(int32_t elapsed) override;
    void Restart() override;
    bool Save(fileimage::CFileImageMaker& maker) const override;
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser, bool textureSuspended) override;
    bool Dump(const std::string& prefix, std::string& out) const override;
    bool LoadEX(int32_t partsVersion, const common::CEXTreeReader& reader, bool textureSuspended) override;
    void CollectSprites(EngineSpriteList& out) const override;
    bool GetDrawnCorners(float (&corners)[8]) const override;

    void Show();
    void Hide();

    // The same name changes nothing; an empty name empties the sprite; a flat
    // that does not load keeps the old one and writes the debug line.
    bool SetFlatName(const std::string& name);
    // The old flat stays until the first Tick after the load has finished.
    bool SetFlatNameAsync(const std::string& name);
    const std::string& GetFlatName() const { return m_name; }
    bool IsLoading() const { return m_pending.IsLoading(); }
    // Run by the flat manager's worker.
    bool LoadInBackground();
    // The background load's flat, once it has arrived; main thread.
    void TakeLoadedFlat();

    // Stored only when all four are 0 or more.
    void SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height);
    const common::CRect& GetSurfaceArea() const { return m_area; }
    void SetStartSeek(int32_t frame) { m_startSeek = frame; }
    int32_t GetStartSeek() const { return m_startSeek; }
    void SetHold(bool hold) { m_player.hold = hold; }
    bool IsHeld() const { return m_player.hold; }
    void SeekFrame(int32_t frame);
    bool SeekToEnd();
    int32_t GetLabelFrame(const std::string& label) const;
    void SeekLabel(const std::string& label);
    int32_t GetCurrentFrame() const;
    int32_t GetEndFrame() const;
    bool IsAtEnd() const;
    void SetSpeed(float speed) { m_settings.speed = speed; }
    float GetSpeed() const { return m_settings.speed; }
    int32_t GetFlatFPS() const;
    int32_t GetViewWidth() const;
    int32_t GetViewHeight() const;
    int32_t GetTextureCount() const;
    std::vector<std::string> GetTextureNames() const;
    int32_t GetSoundCount() const;
    std::vector<std::string> GetSoundNames() const;
    std::string GetInfoText();
    void SetLayerFlagByName(const std::string& name, bool flag);
    bool GetLayerFlagByName(const std::string& name) const;

    void AddCGNamePair(const std::string& name, const std::string& replacement);
    void RemoveCGNamePair(const std::string& name);
    void ClearCGNamePairs();
    std::string GetCGNamePairReplacement(const std::string& name) const;
    void AddSoundNamePair(const std::string& name, const std::string& replacement);
    void RemoveSoundNamePair(const std::string& name);
    void ClearSoundNamePairs();
    std::string GetSoundNamePairReplacement(const std::string& name) const;

    CFlatPlayer& Player() { return m_player; }
    const SFlatSettings& Settings() const { return m_settings; }

private:
    void StoreCGPair(const std::string& name, const std::string& replacement);
    void StoreSoundPair(const std::string& name, const std::string& replacement);
    void ApplyAllSoundNames();

    std::string m_name;
    bool m_dirty = true;
    common::CRect m_area;
    SFlatSettings m_settings;
    CFlatManager& m_manager;
    FlatSoundCueMaker m_soundMaker;
    CFlatPlayer m_player;
    CFlatPendingLoad m_pending;
    int32_t m_startSeek = 0;
    CLLParts* m_owner;
};

// Makes kind 26 in every state slot from the flats of this manager, and counts
// its worker in the engine's busy state; null takes both back.
void InstallFlatSprites(CFlatManager* manager);
// The manager installed for the flat sprites; null while none is.
CFlatManager* GetFlatSpriteManager();

}  // namespace partsengine
