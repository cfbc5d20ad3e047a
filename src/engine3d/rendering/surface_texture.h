// Device textures of surfaces that meshes show: one per surface, shared between the renderer's set and the
// material texture nodes that use it, made by the renderer on the main thread.
#pragma once

#include <cstddef>
#include <map>
#include <memory>

#include "base/interface_ptr.h"
#include "base/thread.h"
#include "graphics/graph_engine_interface.h"

namespace lumboengine {

class CSurfaceTexture {
public:
    // Holds the surface, so that the set's key stays the same surface for the entry's whole life.
    explicit CSurfaceTexture(ISurface* surface);

    // Null until the renderer has made the texture.
    ITexture* GetTexture() const { return texture_.Get(); }
    ISurface* GetSurface() const { return surface_.Get(); }
    // A texture exists and holds its device resource.
    bool IsReady() const;
    // Makes a new texture from the surface.
    bool Make(IGraphEngine* engine);

private:
    common::CInterfacePtr<ISurface> surface_;
    common::CInterfacePtr<ITexture> texture_;
};

// The renderer's surface textures by surface. Texture nodes of instances loading on the job thread ask it
// for entries while the main thread draws; every operation takes the set's lock.
class CSurfaceTextureSet {
public:
    // The surface's entry, made empty on first request; none for no surface.
    std::shared_ptr<CSurfaceTexture> Get(ISurface* surface);
    // Drops every entry no texture node holds any more.
    void BeginFrame();
    // Makes the textures that are missing or lost, only the first of them when `onePerFrame`; false at the
    // first that cannot be made.
    bool Update(IGraphEngine* engine, bool onePerFrame);
    // Every entry has a texture holding its device resource.
    bool AllReady();
    void Clear();
    std::size_t GetCount();

private:
    thread::CCriticalSection section_;
    std::map<ISurface*, std::shared_ptr<CSurfaceTexture>> entries_;
};

}  // namespace lumboengine
