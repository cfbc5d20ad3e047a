/*
 * Turns a sprite's surface into a texture and its corners into four vertices, and decides whether
 * two sprites have equal draw state. PrepareTexture has to run before WriteVertices, which needs
 * the texture's size and writes nothing without one. Between frames, builtFrom remembers the
 * surface last tried, so an unchanged sprite is not rebuilt. A snapshot shares the surface,
 * clipper and plug-in of its source but starts without a texture.
 */
#include "graphics/sprite.h"

#include <atomic>

#include "base/sjis_literal.h"
#include "base/string_util.h"
#include "base/user_notice.h"

namespace vosket {

namespace {

constexpr auto& kNoTexture = "テクスチャが存在しませんでした。"_sj;
constexpr auto& kNoTextureMade = "テクスチャを作成しません。正しいデータを使用してください。【Ｚ値：%d】"_sj;
constexpr auto& kTooLarge = "テクスチャの幅または高さが2048pxを超えています。"_sj;
constexpr auto& kTextureFailed = "テクスチャの作成に失敗しました"_sj;
constexpr auto& kPluginBuildFailed = "Direct3Dプラグインのビルドに失敗しました"_sj;

// Atomic, so that exchange lets just one caller see false even if sprites are prepared on several
// threads.
std::atomic<bool> g_largeTextureShown{false};

// Divides by w, then scales to pixels measured from the view's centre with y pointing down. In an
// 800 x 600 view the corner (1, 1, 0, 2) gives k = 0.5 and lands at (200, -150). A w of 0 uses the
// factor 1, so an all-zero clipper corner stays zero instead of dividing by zero.
SCorner MapCorner(const SCorner& corner, const common::CSize& viewSize)
{
    const float k = corner.w != 0.0f ? 1.0f / corner.w : 1.0f;
    return SCorner{corner.x * k * static_cast<float>(viewSize.cx) / 2.0f,
                   corner.y * k * (-static_cast<float>(viewSize.cy) / 2.0f), corner.z * k, corner.w};
}

}  // namespace

void ResetLargeTextureNotice()
{
    g_largeTextureShown = false;
}

CSprite::CSprite(const CSprite& other)
{
    BecomeSnapshotOf(other);
}

void CSprite::BecomeSnapshotOf(const CSprite& other)
{
    // A snapshot made over for the same sprite as last frame keeps the holders it already has: each change
    // of a holder takes its lock and a count.
    texture.reset();
    // Cleared together with the texture: a null builtFrom beside a real surface is what makes
    // PrepareTexture build one for the snapshot.
    if (builtFrom) {
        builtFrom.Reset();
    }
    if (alphaClipper != other.alphaClipper) {
        alphaClipper = other.alphaClipper;
    }
    if (surface.Get() != other.surface.Get()) {
        surface = other.surface;
    }
    if (plugin.Get() != other.plugin.Get()) {
        plugin = other.plugin;
    }
    z = other.z;
    alpha = other.alpha;
    blendType = other.blendType;
    use = other.use;
    clip = other.clip;
    clipRect = other.clipRect;
    viewSize = other.viewSize;
    subtract = other.subtract;
    filter = other.filter;
    repeat = other.repeat;
    yuv = other.yuv;
    mipMap = other.mipMap;
    for (int i = 0; i < 4; ++i) {
        corners[i] = other.corners[i];
        screenCorners[i] = other.screenCorners[i];
        // Unlike the other corners these are not carried over; a snapshot starts with none.
        clipperCorners[i] = SCorner{0, 0, 0, 0};
        texCoords[i] = other.texCoords[i];
        multiplyColour[i] = other.multiplyColour[i];
        addColour[i] = other.addColour[i];
    }
    repeatCount[0] = other.repeatCount[0];
    repeatCount[1] = other.repeatCount[1];
    firstVertex = 0;
    // A snapshot of a suspended sprite is not suspended itself and may build a texture from the
    // shared surface.
    textureSuspended = 0;
}

void CSprite::DropShared()
{
    // An empty holder is left alone: emptying it would still take its lock.
    alphaClipper.reset();
    if (surface) {
        surface.Reset();
    }
    if (plugin) {
        plugin.Reset();
    }
    texture.reset();
    if (builtFrom) {
        builtFrom.Reset();
    }
}

void CSprite::SetSurface(const common::CInterfacePtr<ISurface>& newSurface)
{
    surface = newSurface;
    texture.reset();
}

void CSprite::ReleaseSurface()
{
    // The surface itself is kept. With builtFrom empty, PrepareTexture sees it as changed once the
    // flag is back to 0 and builds again.
    builtFrom.Reset();
    texture.reset();
    textureSuspended = 1;
}

int CSprite::GetWidth() const
{
    ISurface* s = surface.Get();
    return s != nullptr ? s->GetWidth() : 0;
}

int CSprite::GetHeight() const
{
    ISurface* s = surface.Get();
    return s != nullptr ? s->GetHeight() : 0;
}

void CSprite::SetGeometry(const SCorner newCorners[4], const SCorner newClipperCorners[4],
                          const STexCoord newTexCoords[4], const common::CSize& newViewSize)
{
    viewSize = newViewSize;
    for (int i = 0; i < 4; ++i) {
        corners[i] = newCorners[i];
        texCoords[i] = newTexCoords[i];
        screenCorners[i] = MapCorner(newCorners[i], newViewSize);
        clipperCorners[i] = MapCorner(newClipperCorners[i], newViewSize);
    }
}

void CSprite::PlaceAt(float x, float y, float width, float height, const common::CSize& view)
{
    // Corners are view pixels scaled by 2 / size, y pointing up.
    const float sx = view.cx != 0 ? 2.0f / static_cast<float>(view.cx) : 0.0f;
    const float sy = view.cy != 0 ? -2.0f / static_cast<float>(view.cy) : 0.0f;
    const float right = x + width;
    const float bottom = y + height;
    // The origin is the view's top left, so visible x runs from 0 to 2 rather than -1 to 1;
    // WriteVertices takes off w to centre it. In an 800 x 600 view the pixel (400, 300) becomes
    // (1, -1).
    const SCorner placed[4] = {{x * sx, y * sy, 0.0f, 1.0f},
                               {right * sx, y * sy, 0.0f, 1.0f},
                               {x * sx, bottom * sy, 0.0f, 1.0f},
                               {right * sx, bottom * sy, 0.0f, 1.0f}};
    const SCorner noClipper[4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    const auto w = static_cast<float>(GetWidth());
    const auto h = static_cast<float>(GetHeight());
    // Taken from the surface held now, so set the surface before placing the sprite; without one
    // the coordinates are all zero.
    const STexCoord whole[4] = {{0.0f, 0.0f}, {w, 0.0f}, {0.0f, h}, {w, h}};
    SetGeometry(placed, noClipper, whole, view);
}

bool CSprite::BuildDrawPlugin()
{
    IDrawD3DPlugin* drawer = plugin.Get();
    if (drawer == nullptr) {
        return true;
    }
    if (!drawer->Build()) {
        return usernotice::Error(kPluginBuildFailed);
    }
    return true;
}

void CSprite::ReleaseDrawPlugin(IDrawD3DPlugin* drawer)
{
    // The comparison keeps a drawer that has already been replaced from dropping its successor.
    if (drawer != nullptr && plugin.Get() == drawer) {
        plugin.Reset();
    }
}

bool CSprite::PrepareTexture(IGraphEngine* engine)
{
    if (engine == nullptr) {
        return false;
    }
    if (textureSuspended != 0) {
        return true;
    }
    ISurface* current = surface.Get();
    // Returns before builtFrom is touched, so a surface without area is looked at again on the
    // next call.
    if (current != nullptr && (current->GetWidth() < 1 || current->GetHeight() < 1)) {
        return true;
    }
    const bool same = builtFrom.Get() == current;
    bool fresh = false;
    if (texture) {
        // A changed mipMap field makes the existing texture stale even though the surface is the
        // same.
        fresh = texture->mipMap == (mipMap != 0);
    } else if (same) {
        // No texture for a surface already tried: the earlier attempt failed, or there is no
        // surface at all. Stopping here keeps the messages below from repeating every frame.
        return true;
    }
    if (same && fresh) {
        return true;
    }
    // Recorded before the texture is made, so a failure is reported once and not retried until the
    // surface changes.
    builtFrom = surface;
    texture.reset();
    // Reached when a sprite loses a surface it was built from; one that never had a surface
    // returned above, because builtFrom is null too.
    if (current == nullptr) {
        usernotice::ShowMessage(kNoTexture);
        usernotice::ShowMessage(common::Format(kNoTextureMade, z));
        return true;
    }
    // The size is tested first, so a small surface does not use up the one notice. The texture is
    // still attempted after it.
    if ((current->GetWidth() > kLargeTextureSide || current->GetHeight() > kLargeTextureSide) &&
        !g_largeTextureShown.exchange(true)) {
        usernotice::ShowMessage(kTooLarge);
    }
    common::CInterfacePtr<ITexture> made(engine->GetCachedTexture(current, mipMap != 0));
    if (made.Get() == nullptr) {
        return usernotice::Error(kTextureFailed);
    }
    texture.emplace(std::move(made), current, mipMap != 0);
    return true;
}

void CSprite::WriteVertices(SSpriteVertex*& out, int32_t& counter, const common::CRect& listRect)
{
    // Also the value of the first sprite in the buffer, so it does not show by itself that
    // vertices were written; Texture() does.
    firstVertex = 0;
    ITexture* tex = Texture();
    if (tex == nullptr) {
        return;
    }
    const float tw = static_cast<float>(tex->GetWidth());
    const float th = static_cast<float>(tex->GetHeight());
    const float x0 = static_cast<float>(listRect.pos.x);
    const float y0 = static_cast<float>(listRect.pos.y);
    const float halfW = static_cast<float>(listRect.size.cx) / 2.0f;
    const float halfH = -static_cast<float>(listRect.size.cy) / 2.0f;
    const float viewHalfW = static_cast<float>(viewSize.cx) / 2.0f;
    const float viewHalfH = -static_cast<float>(viewSize.cy) / 2.0f;
    // An empty list rectangle or texture would divide by zero: such a sprite covers nothing.
    const bool degenerate = halfW == 0.0f || halfH == 0.0f || tw == 0.0f || th == 0.0f;
    SSpriteVertex corner[4];
    for (int i = 0; i < 4; ++i) {
        const SCorner& c = corners[i];
        if (degenerate) {
            // Four equal points cover no area, and a w of 1 keeps the perspective divide defined.
            corner[i] = SSpriteVertex{0, 0, 0, 0, 0, 1, 0};
            continue;
        }
        float u = texCoords[i].u / tw;
        float v = texCoords[i].v / th;
        // With a count of 3 the right edge goes from u = 1 to u = 3. In other modes the counts are
        // ignored.
        if (repeat == 1) {
            u *= repeatCount[0];
            v *= repeatCount[1];
        }
        // Moves the corner from the view into the list rectangle. With both 800 x 600 and no
        // offset, x = 1 gives 400 / 400 - 1 = 0, the centre; an offset of 80 adds 0.2. The offset
        // and the shift are multiplied by w because x and y are still to be divided by it.
        corner[i] = SSpriteVertex{(x0 * c.w + c.x * viewHalfW) / halfW - c.w,
                                  (y0 * c.w + c.y * viewHalfH) / halfH + c.w,
                                  c.z,
                                  u,
                                  v,
                                  c.w,
                                  0.0f};
    }
    for (const SSpriteVertex& v : corner) {
        *out++ = v;
    }
    // Counted in vertices, not bytes. `out` has moved by the same four, and the two must stay in
    // step for firstVertex to point at this sprite; the caller provides the room.
    firstVertex = counter;
    counter += kQuadVertices;
}

// Sprites without a texture never match, not even each other. Clippers are compared by identity,
// not by content. Corners, texture coordinates and repeat counts are left out because they are
// already in the vertices, and the fourth multiply value because alpha stands for it. A new field
// that affects drawing but not the vertices has to be added here.
bool CSprite::SameDrawState(const CSprite& other) const
{
    if (!texture || !other.texture) {
        return false;
    }
    return texture->texture.Get() == other.texture->texture.Get() &&
           texture->mipMap == other.texture->mipMap && filter == other.filter && repeat == other.repeat &&
           multiplyColour[0] == other.multiplyColour[0] && multiplyColour[1] == other.multiplyColour[1] &&
           multiplyColour[2] == other.multiplyColour[2] && addColour[0] == other.addColour[0] &&
           addColour[1] == other.addColour[1] && addColour[2] == other.addColour[2] &&
           addColour[3] == other.addColour[3] && subtract == other.subtract && blendType == other.blendType &&
           alpha == other.alpha && alphaClipper.get() == other.alphaClipper.get() && yuv == other.yuv &&
           clip == other.clip && clipRect == other.clipRect;
}

}  // namespace vosket
