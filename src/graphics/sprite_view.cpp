/*
 * Takes a frame from its sprite lists to the screen, alone or blended with the previous one. Init
 * comes first, then Build and Draw for each frame, linked by the built flag. Whether the
 * transition is active decides in both if the previous list takes part.
 */
#include "graphics/sprite_view.h"

namespace vosket {

bool CSpriteView::Init()
{
    current_.Clear();
    previous_.Clear();
    transition_ = viewtrans::CreateTransition();
    return transition_.Get() != nullptr;
}

bool CSpriteView::Build(const common::CRect& rect, IGraphEngine* engine, bool copyFollows)
{
    // Cleared first, so a build that fails leaves Draw nothing to show.
    built_ = false;
    IViewTransition* transition = transition_.Get();
    if (transition == nullptr) {
        return true;
    }
    if (!current_.Build(rect, engine)) {
        return false;
    }
    if (!transition->IsActive()) {
        if (!copyFollows) {
            previous_.RecycleSprites();
        }
    } else if (!previous_.Build(rect, engine)) {
        return false;
    }
    built_ = true;
    return true;
}

bool CSpriteView::Draw(IGraphEngine* engine)
{
    IViewTransition* transition = transition_.Get();
    if (!built_ || transition == nullptr) {
        return true;
    }
    if (transition->IsActive()) {
        // The steps stop at the first failure, and the built flag then stays set.
        if (!transition->BeginOldScene() || !previous_.Draw(engine) || !transition->EndOldScene() ||
            !transition->BeginNewScene() || !current_.Draw(engine) || !transition->EndNewScene() ||
            !transition->Draw(engine)) {
            return false;
        }
    } else if (!engine->ClearTargetAndDepth(0, 0) || !current_.Draw(engine)) {
        return false;
    }
    built_ = false;
    return true;
}

void CSpriteView::End()
{
    current_.Clear();
    previous_.Clear();
    transition_.Reset();
    built_ = false;
}

}  // namespace vosket
