// The parts engine's side of the 3-D layers: the 3-D engine attaches the
// drawing plug-in it made for a 3-D layer part to that part's sprite, takes
// it off again, or takes a plug-in off every part that holds it.
#pragma once

#include <cstdint>

#include "engine3d/core/draw_d3d_plugin_manager.h"

namespace partsengine {

// Forwards to the parts engine of the component list (its layer plug-in
// members), and answers false while there is none. It lives with the parts
// engine, so counting never ends it.
class CDrawD3DPluginManager final : public IDrawD3DPluginManager {
public:
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }
    uint64_t GetCurrentHome() override;
    bool Bind(uint64_t home, int32_t partsNumber, IDrawD3DPlugin* plugin) override;
    bool Unbind(uint64_t home, int32_t partsNumber) override;
    bool Remove(IDrawD3DPlugin* plugin) override;
};

CDrawD3DPluginManager& GetDrawD3DPluginManager();

}  // namespace partsengine
