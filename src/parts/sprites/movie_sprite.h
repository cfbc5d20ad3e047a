// Sprite kind 28: a QMOV movie in a part. The player decodes ahead on its own
// thread; each Tick shows the other of two surfaces and has the player put
// the picture due now into it, so the surface being written is never the one
// whose texture the last frame used. The pictures stay packed Y, Cb, Cr; the
// engine sprite's shader option turns them into colour.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "movie/qmov_player.h"
#include "parts/core/parts_sprite.h"
#include "parts/sprites/sprite_surface.h"

namespace partsengine {

class CMovieSprite final : public common::SuicideRefCounter<CStateSprite> {
public:
    CMovieSprite() = default;
    ~CMovieSprite() override;
    CMovieSprite(const CMovieSprite&) = delete;
    CMovieSprite& operator=(const CMovieSprite&) = delete;

    int32_t Kind() const override { return kSpriteKindMovie; }
    bool IsDirty() const override { return dirty_; }
    void ClearDirty() override { dirty_ = false; }
    void QueueSprites() override { surface_.QueueSprites(); }
    void Place(const SPartsDrawState& state) override;
    void SetMipmap(bool on) override { surface_.SetMipmap(on); }
    bool HasSprite() const override { return surface_.HasEngineSprite(); }
    bool HitTest(int32_t x, int32_t y, const SPartsDrawState& state, bool pixelTest) override;
    int32_t Width() const override;
    int32_t Height() const override;
    void SuspendTexture() override { surface_.SetTextureSuspended(true); }
    void ResumeTexture() override { surface_.SetTextureSuspended(false); }
    void Tick(int32_t elapsed) override;
    void Restart() override {}
    bool Save(fileimage::CFileImageMaker& maker) const override;
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser, bool textureSuspended) override;
    bool Dump(const std::string& prefix, std::string& out) const override;
    bool LoadEX(int32_t partsVersion, const common::CEXTreeReader& reader, bool textureSuspended) override;
    void CollectSprites(EngineSpriteList& out) const override { out.push_back(surface_.GetEngineSprite()); }
    bool GetDrawnCorners(float (&corners)[8]) const override;

    // The same file again, while its player exists, starts it over at 0 and
    // fills the surface with the new colour without opening it again.
    bool Create(const std::string& fileName, int32_t soundChannel, int32_t soundGroup, int32_t red,
                int32_t green, int32_t blue);
    // Player, surfaces and engine sprite go, the values become 0. Always
    // true. (Release is the count's.)
    bool ReleaseMovie();
    // False without a player.
    bool Play(int32_t ms);
    void Stop(int32_t ms);
    // True without a player.
    bool IsEnd() const;
    // 0 without a player.
    int32_t GetLength() const;
    int32_t GetTime() const;

    const std::string& GetFileName() const { return fileName_; }
    int32_t GetSoundChannel() const { return soundChannel_; }
    int32_t GetSoundGroup() const { return soundGroup_; }
    ISurface* FirstSurface() const { return first_.Get(); }
    ISurface* SecondSurface() const { return second_.Get(); }
    const CSpriteSurface& Surface() const { return surface_; }

private:
    // The colour as packed Y, Cb, Cr over the whole target, so the shader
    // shows it as the colour it was given.
    void FillWithColour(ISurface* target) const;
    // -1 without a player or at the movie's end.
    int32_t SavedPlayTime() const;
    // After the values are stored: creates and plays from `time`, or from 0
    // to the end for a negative time.
    bool Resume(int32_t time);

    SurfaceHolder first_;
    SurfaceHolder second_;
    CSpriteSurface surface_;
    std::string fileName_;
    std::unique_ptr<qmov::CQmovPlayer> player_;
    int32_t soundChannel_ = 0;
    int32_t soundGroup_ = 0;
    int32_t colour_[3] = {0, 0, 0};
    bool dirty_ = true;
};

}  // namespace partsengine
