/*
 * Runs one screen transition at a time: two render targets capture the new and old screens, and an
 * effect draws them together. Init makes the targets, Start the effect; the scenes can then be
 * captured and Draw called until End. The active_ flag guards the capture and draw calls, while
 * initialised_ guards Start.
 */
#include "graphics/view_transition.h"

#include "graphics/transition_type.h"

namespace viewtrans {

CDXTransition::CDXTransition() = default;

CDXTransition::~CDXTransition()
{
    // The effect goes before engine_, as its vertex buffers came from that engine.
    if (active_ && effect_ != nullptr) {
        effect_->Release();
    }
    effect_.reset();
    engine_.Reset();
    newScreen_.Reset();
    oldScreen_.Reset();
}

bool CDXTransition::Init(IGraphEngine* engine, int width, int height, int antialias)
{
    // A repeated call with the same values keeps the screens and leaves a running effect alone.
    if (initialised_ && width == width_ && height == height_ && antialias == option_) {
        return true;
    }
    // The running effect was sized for the previous screens.
    End();
    initialised_ = false;
    option_ = 0;
    // The first engine is kept; later calls do not replace it.
    if (engine_.Get() == nullptr) {
        engine_ = engine;
    }
    IGraphEngine* held = engine_.Get();
    if (held == nullptr) {
        return false;
    }
    const int samples = held->GetAntialiasLevel();
    newScreen_.Reset(held->CreateRenderTarget());
    if (newScreen_.Get() == nullptr || !newScreen_->Create(width, height, 1, 1, samples, 1)) {
        return false;
    }
    oldScreen_.Reset(held->CreateRenderTarget());
    if (oldScreen_.Get() == nullptr || !oldScreen_->Create(width, height, 1, 1, samples, 1)) {
        return false;
    }
    // Stored only after both targets exist, so a failed Init is tried afresh next time.
    width_ = width;
    height_ = height;
    option_ = antialias;
    initialised_ = true;
    return true;
}

bool CDXTransition::Start(int type)
{
    // Without a successful Init there are no screens to draw and no engine to make the effect with.
    if (active_ || effect_ != nullptr || !initialised_) {
        return false;
    }
    std::unique_ptr<CDXTransitionType> effect = MakeTransitionType(type);
    if (effect == nullptr) {
        return false;
    }
    // A failed effect never reaches effect_, so another Start is possible at once.
    if (!effect->Init(engine_.Get(), width_, height_)) {
        effect->Release();
        return false;
    }
    effect_ = std::move(effect);
    active_ = true;
    return true;
}

bool CDXTransition::End()
{
    if (!active_) {
        return false;
    }
    // The screens stay, so the next Start needs no new Init.
    const bool released = effect_ == nullptr || effect_->Release();
    effect_.reset();
    active_ = false;
    return released;
}

bool CDXTransition::BeginScene(IGraphEngine* engine, IRenderTexture* target)
{
    // Rendering begins first so that the clear, to transparent black, reaches this target.
    if (target == nullptr || !target->BeginRender()) {
        return false;
    }
    if (engine != nullptr) {
        engine->ClearTargetAndDepth(0x00000000u, 0);
    }
    return true;
}

bool CDXTransition::BeginNewScene()
{
    return active_ && BeginScene(engine_.Get(), newScreen_.Get());
}

bool CDXTransition::EndNewScene()
{
    return active_ && newScreen_.Get() != nullptr && newScreen_->EndRender();
}

bool CDXTransition::BeginOldScene()
{
    return active_ && BeginScene(engine_.Get(), oldScreen_.Get());
}

bool CDXTransition::EndOldScene()
{
    return active_ && oldScreen_.Get() != nullptr && oldScreen_->EndRender();
}

bool CDXTransition::Draw(IGraphEngine* engine)
{
    if (!active_ || effect_ == nullptr || engine == nullptr) {
        return false;
    }
    // Opaque black shows wherever the effect leaves pixels uncovered.
    if (!engine->ClearTargetAndDepth(0xFF000000u, 0)) {
        return false;
    }
    return effect_->Draw(engine, newScreen_.Get(), oldScreen_.Get(), progress_);
}

common::CInterfacePtr<IViewTransition> CreateTransition()
{
    return common::CInterfacePtr<IViewTransition>(new CDXTransition());
}

}  // namespace viewtrans
