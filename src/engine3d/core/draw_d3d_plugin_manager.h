// How the 3-D engine attaches the drawing plug-in of a 3-D layer part to that
// part: the parts engine hands this out through the component supplier.
#pragma once

#include <cstdint>

#include "base/interface.h"
#include "graphics/sprite.h"

// Lives as long as the parts engine; its counting answers 1 and never ends it.
class IDrawD3DPluginManager : public IInterface {
public:
    // False when no part has the number; true, changing nothing, for a part
    // that is no 3-D layer.
    virtual bool Bind(int32_t partsNumber, IDrawD3DPlugin* plugin) = 0;
    virtual bool Unbind(int32_t partsNumber) = 0;
    // Takes the plug-in off every part that holds it.
    virtual bool Remove(IDrawD3DPlugin* plugin) = 0;

protected:
    ~IDrawD3DPluginManager() = default;
};

// {E8E1172B-49C5-4DF7-8527-D0F140E344EE}
inline constexpr common::InterfaceId IID_IDrawD3DPluginManager = {
    0xE8E1172B, 0x49C5, 0x4DF7, {0x85, 0x27, 0xD0, 0xF1, 0x40, 0xE3, 0x44, 0xEE}};
