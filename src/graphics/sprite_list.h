// One frame's sprites in drawing order, with the vertex buffers they are written into: five buffers used in
// turn, so a buffer the GPU may still read is not written over in the next frame, and each is written in
// place. A sprite is four vertices, drawn as two triangles through one index buffer of quads that every
// frame shares: the GPU transforms four vertices a sprite instead of six.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/geometry.h"
#include "base/interface_ptr.h"
#include "graphics/graph_engine_interface.h"
#include "graphics/sprite.h"

namespace vosket {

inline constexpr int kVertexBufferCount = 5;
// Sprites one frame may hold: their vertices stay far inside the largest buffer the engine makes.
inline constexpr int64_t kMaxSpritesPerFrame = 1000000;

class CSpriteList {
public:
    void Add(std::shared_ptr<CSprite> sprite) { sprites_.push_back(std::move(sprite)); }
    // Drops the sprites and the vertex buffers.
    void Clear();
    void ClearSprites() { sprites_.clear(); }
    // Empties the list, keeping the snapshots only it holds (emptied of what they share) for the next copy.
    void RecycleSprites();
    // Snapshots of another list's sprites, for the previous frame; made in recycled sprites where there are
    // any, as thousands of sprites would otherwise be made and freed every frame.
    void CopyFrom(const CSpriteList& other);

    // Makes the textures of changed surfaces and writes every sprite's vertices into the next buffer.
    bool Build(const common::CRect& rect, IGraphEngine* engine);
    bool Draw(IGraphEngine* engine);

    const std::vector<std::shared_ptr<CSprite>>& Sprites() const { return sprites_; }
    const common::CRect& Rect() const { return rect_; }
    IVertexBuffer* FrameBuffer() const { return frameBuffer_.Get(); }
    const std::vector<common::CInterfacePtr<IVertexBuffer>>& Pool() const { return pool_; }
    IIndexBuffer* QuadIndices() const { return quadIndices_.Get(); }

private:
    // Makes the quads' index buffer cover at least `quads` sprites; it is never made smaller.
    bool CoverQuads(int64_t quads, IGraphEngine* engine);
    bool BindBuffers();
    // Every sprite's texture and its clipper's, in list order; false at the first that cannot be made.
    bool PrepareTextures(IGraphEngine* engine);
    bool DrawBatch(const CSprite& first, int32_t firstVertex, int32_t count, IGraphEngine* engine);

    std::vector<common::CInterfacePtr<IVertexBuffer>> pool_;
    common::CInterfacePtr<IVertexBuffer> frameBuffer_;
    // Quad q is the triangles (4q, 4q + 1, 4q + 2) and (4q + 2, 4q + 1, 4q + 3).
    common::CInterfacePtr<IIndexBuffer> quadIndices_;
    common::CRect rect_;
    std::vector<std::shared_ptr<CSprite>> sprites_;
    std::vector<std::shared_ptr<CSprite>> spare_;
    // The frame's vertices as the build writes them, before they are handed to the frame's buffer.
    std::vector<SSpriteVertex> vertices_;
};

}  // namespace vosket
