// Scaffolding until the transition effects exist: a transition that never runs, so the view always draws
// its current frame alone.
#include "graphics/view_transition.h"

namespace viewtrans {

namespace {

class CIdleTransition final : public common::SuicideRefCounter<IViewTransition> {
public:
    bool Init(IGraphEngine*, int, int, int) override { return true; }
    bool Start(int) override { return false; }
    bool End() override { return false; }
    bool BeginNewScene() override { return false; }
    bool EndNewScene() override { return false; }
    bool BeginOldScene() override { return false; }
    bool EndOldScene() override { return false; }
    bool Draw(IGraphEngine*) override { return false; }
    bool IsActive() override { return false; }
    void SetProgress(float) override {}
};

}  // namespace

common::CInterfacePtr<IViewTransition> CreateTransition()
{
    return common::CInterfacePtr<IViewTransition>(new CIdleTransition());
}

}  // namespace viewtrans
