// Sprite kind 24: a picture built from a list of drawing steps, at once or on the construction worker.
#pragma once

#include <cstdint>
#include <string>

#include "base/interface.h"
#include "parts/construction/construction_process.h"
#include "parts/core/parts_sprite.h"
#include "parts/sprites/sprite_surface.h"

namespace partsengine {

class CConstructionWorker;

class CConstructionSprite final : public common::SuicideRefCounter<CStateSprite> {
public:
    // The worker is the parts engine's and outlives its sprites; without one nothing is built.
    explicit CConstructionSprite(CConstructionWorker* worker) : worker_(worker) {}

    int32_t Kind() const override { return kSpriteKindConstruction; }
    bool IsDirty() const override { return dirty_; }
    void ClearDirty() override { dirty_ = false; }
    void QueueSprites() override;
    void Place(const SPartsDrawState& state) override;
    void SetMipmap(bool on) override;
    bool HasSprite() const override { return surface_.HasEngineSprite(); }
    bool HitTest(int32_t x, int32_t y, const SPartsDrawState& state, bool pixelTest) override;
    int32_t Width() const override;
    int32_t Height() const override;
    void SuspendTexture() override;
    void ResumeTexture() override;
    void Tick(int32_t) override {}
    void Restart() override {}
    bool Save(fileimage::CFileImageMaker& maker) const override;
    // False at the first value the data does not hold whole; the steps read so far stay and nothing is
    // built.
    bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser, bool textureSuspended) override;
    bool Dump(const std::string& prefix, std::string& out) const override;
    bool LoadEX(int32_t partsVersion, const common::CEXTreeReader& reader, bool textureSuspended) override;
    void CollectSprites(EngineSpriteList& out) const override;
    bool GetDrawnCorners(float (&corners)[8]) const override;

    // The step list; none of these builds.
    void ClearSteps() { steps_.Clear(); }
    bool AddCreateSurface(int32_t width, int32_t height);
    bool AddCreatePixelOnlySurface(int32_t width, int32_t height);
    // False, with the list left empty, when the CG does not exist.
    bool AddCreateCGSurface(const std::string& name);
    bool AddFill(int32_t width, int32_t height, int32_t r, int32_t g, int32_t b);
    bool AddBlendFill(int32_t width, int32_t height, int32_t r, int32_t g, int32_t b);
    bool AddFillWithAlpha(int32_t width, int32_t height, int32_t r, int32_t g, int32_t b, int32_t a);
    bool AddGradation(int32_t width, int32_t height, int32_t r1, int32_t g1, int32_t b1, int32_t r2,
                      int32_t g2, int32_t b2);
    bool AddDrawRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t r, int32_t g, int32_t b);
    // False, with the list unchanged, when the CG does not exist.
    bool AddCGStep(const std::string& name, int32_t width, int32_t height, int32_t sourceWidth,
                   int32_t sourceHeight);
    bool AddDrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g, int32_t b);
    bool AddAlphaGradationV(int32_t y, int32_t width, int32_t height, int32_t alpha1, int32_t alpha2);
    bool AddAlphaGradationH(int32_t x, int32_t width, int32_t height, int32_t alpha1, int32_t alpha2);
    bool AddText(int32_t x, int32_t y, const std::string& text,
                 const textsurface::CTextSurfaceProperty& property, int32_t characterSpacing,
                 int32_t lineSpacing);
    void AddStep(const CConstructionProcess& step) { steps_.Add(step); }
    int32_t GetStepCount() const { return static_cast<int32_t>(steps_.Size()); }
    // A default step (command -1) outside the list.
    CConstructionProcess GetStep(int32_t index) const;
    const CConstructionProcessList& GetSteps() const { return steps_; }
    // Nothing changes when any value is negative.
    void SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height);
    // x, y, width, height.
    const int32_t (&GetSurfaceArea() const)[4] { return area_; }

    // An empty list keeps what is shown and answers true. A partly built picture is shown and the
    // answer is false.
    bool Build();
    // Shows the worker's proxy, empty until its job has run; false when the worker cannot run.
    bool BuildAsync();

    // The drawing surface, for the parts view and for tests.
    CSpriteSurface& GetSurface() { return surface_; }

private:
    void Show(const SurfaceHolder& surface);

    CConstructionWorker* worker_;
    CSpriteSurface surface_;
    CConstructionProcessList steps_;
    int32_t area_[4] = {0, 0, 0, 0};
    bool dirty_ = true;
    bool drawn_ = false;
};

// Low-level parts objects make kind 24 from now on with this worker, the parts engine's one, and the
// engine's busy test asks it; null takes both back. The owner of the worker installs it when the worker
// is made and takes it back before destroying it.
void InstallConstructionSprites(CConstructionWorker* worker);
// The installed worker has a job queued or running; false without one.
bool IsConstructionWorkerBusy();

}  // namespace partsengine
