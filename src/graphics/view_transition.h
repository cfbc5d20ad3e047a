// The screen transition the sprite view holds: it draws the previous and the current frame into targets of
// its own and blends them by progress.
#pragma once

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

// A new transition with a count of 1 for the holder; empty when none can be made.
common::CInterfacePtr<IViewTransition> CreateTransition();

}  // namespace viewtrans
