// The sprite engine's drawer in the graph engine: each frame it draws the built view.
#pragma once

#include "base/interface.h"
#include "base/interface_ptr.h"
#include "graphics/graph_engine_interface.h"

namespace vosket {

class CSpriteEngine;

class CGraphPlugin final : public common::SuicideRefCounter<IGraphPlugin> {
public:
    explicit CGraphPlugin(CSpriteEngine* engine) : spriteEngine_(engine) {}

    // Shares the graph engine when it has none yet, initialises it and joins its drawers.
    bool Register(IGraphEngine* engine);
    bool Prepare() override { return true; }
    bool Draw() override;
    // Empties both lists, drops the transition and leaves the graph engine.
    bool End() override;
    bool WantsFrame() override { return true; }

    IGraphEngine* GraphEngine() const { return graphEngine_.Get(); }

private:
    CSpriteEngine* spriteEngine_;
    common::CInterfacePtr<IGraphEngine> graphEngine_;
};

}  // namespace vosket
