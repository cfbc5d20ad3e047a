// The screen transition the sprite view holds: it draws the previous and the current frame into targets of
// its own and blends them by progress.
#pragma once

#include <memory>

#include "base/interface.h"
#include "base/interface_ptr.h"
#include "graphics/graph_engine_interface.h"

class IViewTransition : public IInterface {
public:
    virtual bool Init(IGraphEngine* engine, int width, int height, int antialias) = 0;
    // False for a type the transition cannot run.
    virtual bool Start(int type) = 0;
    virtual bool End() = 0;
    virtual bool BeginNewScene() = 0;
    virtual bool EndNewScene() = 0;
    virtual bool BeginOldScene() = 0;
    virtual bool EndOldScene() = 0;
    virtual bool Draw(IGraphEngine* engine) = 0;
    virtual bool IsActive() = 0;
    virtual void SetProgress(float progress) = 0;

protected:
    ~IViewTransition() = default;
};

namespace viewtrans {

class CDXTransitionType;

// The sprite view's transition: two captured screens and the effect of the running type.
class CDXTransition final : public common::SuicideRefCounter<IViewTransition> {
public:
    CDXTransition();
    ~CDXTransition() override;

    // Returns at once when already made for that size and option; otherwise ends a running transition and
    // makes both screens anew. The first engine given is kept for good.
    bool Init(IGraphEngine* engine, int width, int height, int antialias) override;
    // False while running, before a successful Init, and for a refused type.
    bool Start(int type) override;
    bool End() override;
    bool BeginNewScene() override;
    bool EndNewScene() override;
    bool BeginOldScene() override;
    bool EndOldScene() override;
    // Clears the current target to opaque black and draws the effect over it.
    bool Draw(IGraphEngine* engine) override;
    bool IsActive() override { return active_; }
    // Kept as given; the effects bring it within 0 to 1 when they draw.
    void SetProgress(float progress) override { progress_ = progress; }

    float GetProgress() const { return progress_; }
    bool IsInitialised() const { return initialised_; }
    // The running effect, or null.
    CDXTransitionType* Effect() const { return effect_.get(); }
    IRenderTexture* NewScreen() const { return newScreen_.Get(); }
    IRenderTexture* OldScreen() const { return oldScreen_.Get(); }

private:
    static bool BeginScene(IGraphEngine* engine, IRenderTexture* target);

    bool initialised_ = false;
    int option_ = 0;
    common::CInterfacePtr<IRenderTexture> newScreen_;
    common::CInterfacePtr<IRenderTexture> oldScreen_;
    bool active_ = false;
    std::unique_ptr<CDXTransitionType> effect_;
    float progress_ = 0.0f;
    int width_ = 0;
    int height_ = 0;
    common::CInterfacePtr<IGraphEngine> engine_;
};

// A new transition with a count of 1 for the holder; empty when none can be made.
common::CInterfacePtr<IViewTransition> CreateTransition();

}  // namespace viewtrans
