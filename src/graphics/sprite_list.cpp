#include "graphics/sprite_list.h"

#include <algorithm>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "base/sjis_literal.h"
#include "base/user_notice.h"

namespace vosket {

namespace {

constexpr auto& kShaderFailed = "スプライトレンダラのシェーダ設定に失敗しました"_sj;

uint32_t Argb(int32_t a, int32_t r, int32_t g, int32_t b)
{
    auto channel = [](int32_t value) { return static_cast<uint32_t>(std::clamp(value, 0, 255)); };
    return channel(a) << 24 | channel(r) << 16 | channel(g) << 8 | channel(b);
}

}  // namespace

void CSpriteList::Clear()
{
    sprites_.clear();
    spare_.clear();
    vertices_ = {};
    frameBuffer_.Reset();
    pool_.clear();
    quadIndices_.Reset();
}

bool CSpriteList::CoverQuads(int64_t quads, IGraphEngine* engine)
{
    if (quadIndices_.Get() != nullptr && quadIndices_->GetIndexCount() >= quads * kQuadIndices) {
        return true;
    }
    // Made once for the most sprites seen; a grown list takes an eighth more room, so a count creeping up
    // frame by frame does not make the buffer again every frame.
    const int64_t made = std::min(kMaxSpritesPerFrame, quads + quads / 8);
    const bool bits32 = made * kQuadVertices > 0x10000;
    const size_t count = static_cast<size_t>(made * kQuadIndices);
    std::vector<uint8_t> bytes(count * (bits32 ? 4 : 2));
    auto fill = [&](auto* out) {
        using Index = std::remove_pointer_t<decltype(out)>;
        for (int64_t q = 0; q < made; ++q) {
            const auto first = static_cast<Index>(q * kQuadVertices);
            *out++ = first;
            *out++ = static_cast<Index>(first + 1);
            *out++ = static_cast<Index>(first + 2);
            *out++ = static_cast<Index>(first + 2);
            *out++ = static_cast<Index>(first + 1);
            *out++ = static_cast<Index>(first + 3);
        }
    };
    if (bits32) {
        fill(reinterpret_cast<uint32_t*>(bytes.data()));
    } else {
        fill(reinterpret_cast<uint16_t*>(bytes.data()));
    }
    common::CInterfacePtr<IIndexBuffer> indices(engine->CreateIndexBuffer());
    if (indices.Get() == nullptr ||
        !indices->CreateImmutable(static_cast<int>(count), bits32, bytes.data())) {
        return false;
    }
    quadIndices_ = std::move(indices);
    return true;
}

bool CSpriteList::BindBuffers()
{
    if (!frameBuffer_->Bind()) {
        return false;
    }
    // A list built empty made no indices, and draws nothing.
    return quadIndices_.Get() != nullptr ? quadIndices_->Bind() : sprites_.empty();
}

namespace {

// Another holder may still use it, and a sprite of a derived kind is no snapshot.
bool IsOwnSnapshot(const std::shared_ptr<CSprite>& sprite)
{
    const CSprite& kept = *sprite;
    return sprite.use_count() == 1 && typeid(kept) == typeid(CSprite);
}

}  // namespace

void CSpriteList::RecycleSprites()
{
    for (auto& sprite : sprites_) {
        if (IsOwnSnapshot(sprite)) {
            sprite->DropShared();
            spare_.push_back(std::move(sprite));
        }
    }
    sprites_.clear();
}

void CSpriteList::CopyFrom(const CSpriteList& other)
{
    // Recycled snapshots first, then this list's own in their order, still holding what they showed: a
    // sprite at the same place in the list as last frame mostly shows the same surface, and its snapshot
    // then keeps its holders as they are. The list's own are looked at as they are taken, in the one pass
    // that makes the snapshots: a pass of its own to sort them out fetched every one of them once more.
    std::vector<std::shared_ptr<CSprite>> own = std::move(sprites_);
    sprites_.clear();
    sprites_.reserve(other.sprites_.size());
    size_t recycled = 0;
    size_t next = 0;
    auto take = [&]() -> std::shared_ptr<CSprite> {
        if (recycled < spare_.size()) {
            return std::move(spare_[recycled++]);
        }
        while (next < own.size()) {
            std::shared_ptr<CSprite>& sprite = own[next++];
            if (IsOwnSnapshot(sprite)) {
                return std::move(sprite);
            }
        }
        return nullptr;
    };
    for (const auto& sprite : other.sprites_) {
        std::shared_ptr<CSprite> snapshot = take();
        if (!snapshot) {
            sprites_.push_back(std::make_shared<CSprite>(*sprite));
            continue;
        }
        snapshot->BecomeSnapshotOf(*sprite);
        sprites_.push_back(std::move(snapshot));
    }
    // What a frame of fewer sprites leaves over is not kept for a frame of more.
    spare_.clear();
}

bool CSpriteList::PrepareTextures(IGraphEngine* engine)
{
    for (const auto& sprite : sprites_) {
        if (!sprite->PrepareTexture(engine)) {
            return false;
        }
        if (sprite->alphaClipper && !sprite->alphaClipper->PrepareTexture(engine)) {
            return false;
        }
    }
    return true;
}

bool CSpriteList::Build(const common::CRect& rect, IGraphEngine* engine)
{
    rect_ = rect;
    if (engine == nullptr) {
        return false;
    }
    // Each sprite's texture is made in the pass that writes its vertices: a pass of its own fetched every
    // scattered sprite once more. The vertices go to the list's own copy and reach the frame's buffer only
    // when every texture was made, so a texture that cannot be made leaves the buffers as they were.
    const auto quads = static_cast<int64_t>(sprites_.size());
    int32_t written = 0;
    if (quads > kMaxSpritesPerFrame) {
        if (!PrepareTextures(engine)) {
            return false;
        }
    } else {
        if (vertices_.size() < static_cast<size_t>(quads * kQuadVertices)) {
            vertices_.resize(static_cast<size_t>(quads * kQuadVertices));
        }
        SSpriteVertex* out = vertices_.data();
        const size_t count = sprites_.size();
        for (size_t i = 0; i < count; ++i) {
            if (i + kPrefetchAhead < count) {
                PrefetchSprite(sprites_[i + kPrefetchAhead].get());
            }
            CSprite* sprite = sprites_[i].get();
            if (!sprite->PrepareTexture(engine) ||
                (sprite->alphaClipper && !sprite->alphaClipper->PrepareTexture(engine))) {
                return false;
            }
            sprite->WriteVertices(out, written, rect_);
        }
    }
    if (pool_.empty()) {
        for (int i = 0; i < kVertexBufferCount; ++i) {
            common::CInterfacePtr<IVertexBuffer> buffer(engine->CreateVertexBuffer());
            if (buffer.Get() == nullptr) {
                pool_.clear();
                return false;
            }
            pool_.push_back(std::move(buffer));
        }
    }
    frameBuffer_ = pool_.front();
    std::rotate(pool_.begin(), pool_.begin() + 1, pool_.end());
    if (sprites_.empty()) {
        return true;
    }
    const int64_t needed = quads * kQuadVertices;
    if (quads > kMaxSpritesPerFrame || !CoverQuads(quads, engine)) {
        return false;
    }
    IVertexBuffer* buffer = frameBuffer_.Get();
    if (buffer->GetVertexCount() < needed &&
        !buffer->CreateDynamic(static_cast<int>(needed), kSpriteDeclaration, 3,
                               kVertexBufferWrittenInPlace)) {
        return false;
    }
    auto* out = static_cast<SSpriteVertex*>(buffer->Lock());
    if (out == nullptr) {
        return false;
    }
    std::copy_n(vertices_.begin(), written, out);
    return buffer->Unlock();
}

bool CSpriteList::Draw(IGraphEngine* engine)
{
    IVertexBuffer* buffer = frameBuffer_.Get();
    if (buffer == nullptr || !buffer->IsWritten()) {
        return true;
    }
    if (!BindBuffers()) {
        return false;
    }
    const CSprite* batch = nullptr;
    int32_t batchFirst = 0;
    int32_t batchCount = 0;
    const size_t count = sprites_.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kPrefetchAhead < count) {
            PrefetchSprite(sprites_[i + kPrefetchAhead].get());
        }
        const CSprite* sprite = sprites_[i].get();
        if (IDrawD3DPlugin* drawer = sprite->plugin.Get()) {
            if (batch != nullptr) {
                DrawBatch(*batch, batchFirst, batchCount, engine);
                batch = nullptr;
            }
            if (!drawer->Draw() || !BindBuffers()) {
                return false;
            }
            continue;
        }
        if (batch != nullptr && sprite->SameDrawState(*batch)) {
            ++batchCount;
            continue;
        }
        if (batch != nullptr) {
            DrawBatch(*batch, batchFirst, batchCount, engine);
        }
        batch = sprite;
        batchFirst = sprite->firstVertex;
        batchCount = 1;
    }
    if (batch != nullptr) {
        DrawBatch(*batch, batchFirst, batchCount, engine);
    }
    engine->ResetPipeline();
    return true;
}

bool CSpriteList::DrawBatch(const CSprite& first, int32_t firstVertex, int32_t count, IGraphEngine* engine)
{
    ISurface* surface = first.surface.Get();
    ITexture* texture = first.Texture();
    if (surface == nullptr || texture == nullptr) {
        return false;
    }
    if (!texture->Bind(0, first.filter == 1 ? 1 : 0, 0, first.repeat == 1 ? 0 : 1)) {
        return false;
    }
    float clipperRect[4] = {};
    float clipperSize[2] = {};
    const CSprite* clipper = first.alphaClipper.get();
    ITexture* clipperTexture = clipper != nullptr ? clipper->Texture() : nullptr;
    const bool useClipper = clipperTexture != nullptr;
    if (useClipper) {
        clipperTexture->Bind(1, 0, 0, 1);
        clipperRect[0] = static_cast<float>(rect_.pos.x) + clipper->screenCorners[0].x;
        clipperRect[1] = static_cast<float>(rect_.pos.y) + clipper->screenCorners[0].y;
        clipperRect[2] = clipperRect[0] + static_cast<float>(clipper->GetWidth()) * clipper->repeatCount[0];
        clipperRect[3] = clipperRect[1] + static_cast<float>(clipper->GetHeight()) * clipper->repeatCount[1];
        clipperSize[0] = static_cast<float>(clipperTexture->GetWidth()) * clipper->repeatCount[0];
        clipperSize[1] = static_cast<float>(clipperTexture->GetHeight()) * clipper->repeatCount[1];
    }
    const float clipRect[4] = {static_cast<float>(first.clipRect.pos.x),
                               static_cast<float>(first.clipRect.pos.y),
                               static_cast<float>(first.clipRect.pos.x + first.clipRect.size.cx),
                               static_cast<float>(first.clipRect.pos.y + first.clipRect.size.cy)};
    const uint32_t multiply =
        Argb(first.alpha, first.multiplyColour[0], first.multiplyColour[1], first.multiplyColour[2]);
    const uint32_t add = Argb(first.addColour[3], first.addColour[0], first.addColour[1], first.addColour[2]);
    if (!engine->SetSpriteShader(1, true, first.blendType, surface->HasAlpha(), multiply, add,
                                 first.subtract != 0, first.yuv != 0, useClipper, clipperRect, clipperSize, 0,
                                 first.clip != 0, clipRect, rect_.size.cx, rect_.size.cy)) {
        return usernotice::Error(kShaderFailed);
    }
    // The indices name vertices the draw reaches only through them: a batch past what was written is refused
    // here, as the device cannot see it.
    const int64_t firstQuad = firstVertex / kQuadVertices;
    if (firstVertex < 0 || (firstQuad + count) * kQuadVertices > frameBuffer_->GetVertexCount()) {
        return false;
    }
    return frameBuffer_->DrawIndexedTriangles(0, 0, 0, static_cast<int>(firstQuad * kQuadIndices), 2 * count);
}

}  // namespace vosket
