// The sprite engine's view: the current frame's list, the previous frame's snapshot and the screen
// transition that blends the two.
#pragma once

#include "base/interface_ptr.h"
#include "graphics/graph_engine_interface.h"
#include "graphics/sprite_list.h"
#include "graphics/view_transition.h"

namespace vosket {

class CSpriteView {
public:
    // Empties both lists and makes the transition; false when none could be made.
    bool Init();
    // Builds the current list, and the previous one while a transition runs; a built view is drawn once.
    // Otherwise the previous list lets go of what it shows, unless the caller copies the current list into
    // it right after the build (`copyFollows`), which makes its snapshots over.
    bool Build(const common::CRect& rect, IGraphEngine* engine, bool copyFollows = false);
    bool Draw(IGraphEngine* engine);
    void CopyCurrentToPrevious() { previous_.CopyFrom(current_); }
    // Both lists, the transition and the built flag go.
    void End();

    bool IsBuilt() const { return built_; }
    CSpriteList& Current() { return current_; }
    CSpriteList& Previous() { return previous_; }
    IViewTransition* Transition() const { return transition_.Get(); }

private:
    bool built_ = false;
    CSpriteList current_;
    CSpriteList previous_;
    common::CInterfacePtr<IViewTransition> transition_;
};

}  // namespace vosket
