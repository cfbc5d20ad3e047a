// How the 3-D engine attaches the drawing plug-in of a 3-D layer part to that
// part: the parts engine hands this out through the component supplier.
#pragma once

#include <cstdint>

#include "base/interface.h"
#include "graphics/sprite.h"

// Lives as long as the parts engine; its counting answers 1 and never ends it.
//
// A parts number names a part within one scene of the parts engine, and the
// engine holds more than one (the main scene, the second scene, a scene being
// read or let go, a part read alone). A plug-in is made for a layer of one of
// them, its home, and every bind and unbind of it names that home, so that a
// part of the same number in another scene is never touched.
class IDrawD3DPluginManager : public IInterface {
public:
    // The home of a plug-in made now: the scene or lone part being read or let
    // go, else the main scene. 0 names no scene.
    virtual uint64_t GetCurrentHome() = 0;
    // False when no part of the home has the number (a home that is gone has
    // none); true, changing nothing, for a part that is no 3-D layer.
    virtual bool Bind(uint64_t home, int32_t partsNumber, IDrawD3DPlugin* plugin) = 0;
    virtual bool Unbind(uint64_t home, int32_t partsNumber) = 0;
    // Takes the plug-in off every part that holds it, in every scene.
    virtual bool Remove(IDrawD3DPlugin* plugin) = 0;

protected:
    ~IDrawD3DPluginManager() = default;
};

// {E8E1172B-49C5-4DF7-8527-D0F140E344EE}
inline constexpr common::InterfaceId IID_IDrawD3DPluginManager = {
    0xE8E1172B, 0x49C5, 0x4DF7, {0x85, 0x27, 0xD0, 0xF1, 0x40, 0xE3, 0x44, 0xEE}};
