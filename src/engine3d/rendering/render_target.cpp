/*
 * Runs full-screen passes through off-screen targets and mixes their results into the frame. A
 * pass switches depth off, sets the blend mode, prepares a shader, binds its sources and draws a
 * quad; the steps are chained, so the first one that fails makes the pass answer false. The depth
 * blur takes the frame from its target through the blur buffer and mixes both by the Z map. The
 * post filter goes from the Z map to its own target, then through the blur buffer, and is laid
 * over the frame last. Targets and quads must therefore be made by the update methods before a
 * pass runs, and Run must precede Composite.
 */
#include "engine3d/rendering/render_target.h"

#include <cstring>

#include "base/sjis_literal.h"
#include "engine3d/core/engine_error.h"

namespace lumboengine {

namespace {

// Stage 0 of every filter pass.
constexpr int kFilterStage = 0;
constexpr int kFilterPoint = 0;
constexpr int kFilterLinear = 1;
constexpr int kClamp = 1;
// The target kind of colour pictures.
constexpr int kColourKind = 1;

// Copied byte for byte into the vertex buffer, so the field order is the buffer's layout. The
// assertion below catches a changed size, but not swapped fields.
struct SQuadVertex {
    float position[4];
    uint32_t colour;
    float uv[2];
};
static_assert(sizeof(SQuadVertex) == CScreenQuad::kVertexSize);

// The filter quads all lie at one fixed depth: the test could cut them against the scene, and
// writing would overwrite its depth.
bool StopDepth(IGraphEngine* engine)
{
    return engine->SetDepthTest(false) && engine->SetDepthWrite(false);
}

}  // namespace

// ---- CRenderTarget

bool CRenderTarget::Create(int width, int height, int kind, int format, int flag, IGraphEngine* engine)
{
    // The old target goes first, so a failed creation leaves an empty holder with zero sizes
    // rather than a stale one.
    Release();
    if (engine != nullptr) {
        texture_.Reset(engine->CreateRenderTarget());
    }
    if (!texture_ || !texture_->Create(width, height, 1, kind, format, flag)) {
        texture_.Reset();
        return ReportEngineError(
            "レンダーターゲットの作成に失敗しました\\nビデオカードが対応していない可能性があります"_sj);
    }
    // These are the values asked for, not read back from the texture; the update methods compare
    // against them to decide whether to make the target again.
    width_ = width;
    height_ = height;
    kind_ = kind;
    format_ = format;
    flag_ = flag;
    created_ = true;
    return true;
}

void CRenderTarget::Release()
{
    texture_.Reset();
    width_ = height_ = kind_ = format_ = flag_ = 0;
    created_ = false;
}

bool CRenderTarget::Begin()
{
    return texture_ && texture_->BeginRender();
}

bool CRenderTarget::End()
{
    return !texture_ || texture_->EndRender();
}

bool CRenderTarget::BindTexture()
{
    return texture_ && texture_->Bind(kFilterStage, kFilterLinear, 0, kClamp);
}

bool CRenderTarget::UnbindTexture()
{
    return texture_ && texture_->UnbindStage(kFilterStage);
}

// ---- CScreenQuad

bool CScreenQuad::Create(float x, float y, IGraphEngine* engine, float width, float height)
{
    // Colour and extent are not reset here, so values set before Create go into the first fill and
    // survive making the quad again.
    Release();
    x_ = x;
    y_ = y;
    width_ = width;
    height_ = height;
    if (engine == nullptr) {
        return false;
    }
    vertices_.Reset(engine->CreateVertexBuffer());
    static const int kCodes[] = {0, 4, 6};
    if (!vertices_ || !vertices_->CreateDynamic(4, kCodes, 3, 0)) {
        vertices_.Reset();
        return false;
    }
    // Unlike a failed creation, a failed fill keeps the buffer, and Refill fills it later if it
    // still counts as unwritten.
    return Fill();
}

// Changes only the stored values. The buffer keeps its old coordinates until the next fill, which
// comes from Create or from a Refill that finds the contents lost.
void CScreenQuad::SetExtent(float u, float v)
{
    u_ = u;
    v_ = v;
}

std::vector<uint8_t> CScreenQuad::Vertices() const
{
    // In strip order, vertices 0-1-2 and 1-2-3 form the two triangles of the rectangle. A quad at
    // (0, 0) of 640 x 480 with extent 1, 1 ends at (640, 480) with texture coordinates (1, 1).
    const float corners[4][4] = {{x_, y_, 0.0f, 0.0f},
                                 {x_ + width_, y_, u_, 0.0f},
                                 {x_, y_ + height_, 0.0f, v_},
                                 {x_ + width_, y_ + height_, u_, v_}};
    std::vector<uint8_t> bytes(4 * kVertexSize);
    for (int i = 0; i < 4; ++i) {
        // The position is already in target pixels; depth 0.5 lies inside the 0 to 1 range and w
        // of 1 leaves the coordinates unscaled.
        const SQuadVertex vertex{
            {corners[i][0], corners[i][1], 0.5f, 1.0f}, colour_, {corners[i][2], corners[i][3]}};
        std::memcpy(bytes.data() + i * kVertexSize, &vertex, kVertexSize);
    }
    return bytes;
}

bool CScreenQuad::Fill()
{
    void* data = vertices_ ? vertices_->Lock() : nullptr;
    if (data == nullptr) {
        return false;
    }
    const std::vector<uint8_t> bytes = Vertices();
    std::memcpy(data, bytes.data(), bytes.size());
    return vertices_->Unlock();
}

bool CScreenQuad::Refill()
{
    if (!vertices_) {
        return false;
    }
    return vertices_->IsWritten() || Fill();
}

bool CScreenQuad::Draw()
{
    return vertices_ && vertices_->Bind() && vertices_->DrawTriangleStrip();
}

void CScreenQuad::Release()
{
    vertices_.Reset();
}

// ---- CBlurBuffer

bool CBlurBuffer::Create(int kind, int width, int height, int samples, IGraphEngine* engine, bool filter1,
                         bool filter2)
{
    Release();
    filter1_ = filter1;
    filter2_ = filter2;
    samples_ = samples;
    // Both targets have one size, so the same quad covers either of them.
    if (!first_.Create(width, height, kind, 0, 0, engine) ||
        !second_.Create(width, height, kind, 0, 0, engine)) {
        // The first target may exist when the second fails, so everything is released together.
        Release();
        return ReportEngineError(
            "CBlurBuffer::Create()\nレンダーターゲットテクスチャの作成に失敗しました\n"_sj
            "ビデオカードがこのテクスチャフォーマットに対応していない可能性があります"_sj);
    }
    if (!quad_.Create(0.0f, 0.0f, engine, static_cast<float>(width), static_cast<float>(height))) {
        Release();
        return false;
    }
    return true;
}

void CBlurBuffer::Release()
{
    first_.Release();
    second_.Release();
    quad_.Release();
}

// The first target must be ended before it is bound as the source of the second pass, as a texture
// cannot be read while it is drawn into. The width and height go to the shader only; the quad
// keeps the size given to Create. The post filter passes the Z map's size here.
bool CBlurBuffer::Draw(IGraphEngine* engine, ITexture* source, int width, int height)
{
    if (engine == nullptr || source == nullptr || !IsCreated()) {
        return false;
    }
    if (!StopDepth(engine) || !engine->SetBlendMode(0)) {
        return false;
    }
    // Along x, from the source into the first target.
    if (!engine->PrepareShadeOff(filter1_, filter2_, samples_, true, width, height) || !first_.Begin() ||
        !source->Bind(kFilterStage, kFilterLinear, 0, kClamp) || !quad_.Draw() || !first_.End() ||
        !engine->EndShaders()) {
        return false;
    }
    // Along y, from the first target into the second.
    return engine->PrepareShadeOff(filter1_, filter2_, samples_, false, width, height) &&
           first_.BindTexture() && second_.Begin() && quad_.Draw() && second_.End() &&
           second_.UnbindTexture() && engine->EndShaders();
}

// ---- CDepthBlur

bool CDepthBlur::UpdateTarget(int width, int height, int format, IGraphEngine* engine)
{
    // The kind and flag are constants of this class and need no comparison. With the same size and
    // format the existing target is kept; going from 800 x 600 to 1024 x 768 makes a new one.
    if (target_.IsCreated() && target_.GetWidth() == width && target_.GetHeight() == height &&
        target_.GetFormat() == format) {
        return true;
    }
    return target_.Create(width, height, kColourKind, format, 1, engine);
}

bool CDepthBlur::UpdateBuffer(int width, int height, IGraphEngine* engine)
{
    if (blur_.IsCreated() && blur_.GetWidth() == width && blur_.GetHeight() == height) {
        return true;
    }
    return blur_.Create(kColourKind, width, height, kSamples, engine, false, true);
}

void CDepthBlur::Release()
{
    target_.Release();
    blur_.Release();
}

bool CDepthBlur::Composite(IGraphEngine* engine, IRenderTexture* zMap, float farPlane,
                           const SBlurSettings& settings)
{
    IRenderTexture* sharp = target_.GetTexture();
    // The sharp texture is null until UpdateTarget has succeeded, and the blur fails until
    // UpdateBuffer has.
    if (engine == nullptr || sharp == nullptr || zMap == nullptr ||
        !blur_.Draw(engine, sharp, blur_.GetWidth(), blur_.GetHeight())) {
        return false;
    }
    IRenderTexture* blurred = blur_.GetTexture();
    // Stage 0 is the sharp frame, stage 1 the blurred one, stage 2 the Z map. Point sampling keeps
    // the sharp picture exact and stops depths of neighbouring pixels from being averaged at
    // edges. The third setting is scaled from thousandths: 250 becomes 0.25.
    return StopDepth(engine) && engine->SetBlendMode(0) && sharp->Bind(0, kFilterPoint, 0, kClamp) &&
           blurred->Bind(1, kFilterLinear, 0, kClamp) && zMap->Bind(2, kFilterPoint, 0, kClamp) &&
           engine->PrepareDepthOfField(farPlane, settings.values[0], settings.values[1],
                                       settings.values[2] * 0.001f, static_cast<float>(blur_.GetWidth()),
                                       static_cast<float>(blur_.GetHeight())) &&
           blur_.GetQuad().Draw() && engine->EndShaders();
}

// ---- CPostFilter

bool CPostFilter::Update(int x, int y, int width, int height, IGraphEngine* engine)
{
    const int rect[4] = {x, y, width, height};
    // The position counts as well as the size, since the quad holds both: moving from (0, 0) to
    // (0, 40) at the same size rebuilds everything.
    if (created_ && std::memcmp(rect, rect_, sizeof rect) == 0) {
        return true;
    }
    // Also drops the cover quad and the viewport, which Composite makes again when it needs them.
    Release();
    if (!quad_.Create(static_cast<float>(x), static_cast<float>(y), engine, static_cast<float>(width),
                      static_cast<float>(height)) ||
        !target_.Create(width, height, kColourKind, 0, 0, engine) ||
        !blur_.Create(kColourKind, width, height, kSamples, engine, false, true)) {
        Release();
        return false;
    }
    // Stored only after everything was made. After a failure the rectangle is zero and the created
    // flag false, so the next call tries again.
    std::memcpy(rect_, rect, sizeof rect);
    created_ = true;
    return true;
}

void CPostFilter::Release()
{
    quad_.Release();
    cover_.Release();
    target_.Release();
    blur_.Release();
    viewport_.Reset();
    std::memset(rect_, 0, sizeof rect_);
    created_ = false;
}

bool CPostFilter::Run(IGraphEngine* engine, const SPostFilterValues& values, IRenderTexture* zMap,
                      int zMapWidth, int zMapHeight)
{
    if (engine == nullptr || zMap == nullptr || !created_) {
        return false;
    }
    const float* f = values.filter;
    // The occlusion is drawn with the blur buffer's quad because that one starts at (0, 0), as the
    // target does; the filter's own quad carries the rectangle's x and y and would be shifted by
    // them. The target is ended before the blur reads it.
    return StopDepth(engine) && engine->SetBlendMode(0) &&
           engine->PrepareSSAO(values.projectionWidth, values.projectionHeight, values.fov, values.nearPlane,
                               values.farPlane, f[0], f[1], f[2], f[3], f[4], f[5], zMapWidth, zMapHeight) &&
           target_.Begin() && zMap->Bind(0, kFilterPoint, 0, kClamp) && blur_.GetQuad().Draw() &&
           target_.End() && engine->EndShaders() &&
           blur_.Draw(engine, target_.GetTexture(), zMapWidth, zMapHeight);
}

bool CPostFilter::Composite(IGraphEngine* engine, uint32_t colour, bool displayMode5, bool atOrigin)
{
    IRenderTexture* result = blur_.GetTexture();
    if (engine == nullptr || result == nullptr || !created_) {
        return false;
    }
    // Made on first use and kept until Release; only its rectangle is set again on each call.
    if (!viewport_) {
        viewport_.Reset(engine->CreateViewport());
        if (!viewport_) {
            return false;
        }
    }
    // The sprite shader places pixels of the view's size across the viewport: a quad of that size covers
    // the viewport whole, so the result lies texel for pixel over the layer.
    const float viewWidth = static_cast<float>(engine->GetViewWidth());
    const float viewHeight = static_cast<float>(engine->GetViewHeight());
    // Comparing floats exactly works here, as the stored sizes came from the same integer
    // conversion.
    if (!cover_.IsCreated() || cover_.GetWidth() != viewWidth || cover_.GetHeight() != viewHeight) {
        if (!cover_.Create(0.0f, 0.0f, engine, viewWidth, viewHeight)) {
            return false;
        }
    }
    if (!cover_.Refill()) {
        return false;
    }
    // The top byte is forced to FF so that the multiply colour leaves the result's alpha unscaled:
    // 0x00203040 becomes 0xFF203040.
    const uint32_t multiply = displayMode5 ? CScreenQuad::kOpaqueWhite : (0xFF000000u | (colour & 0xFFFFFFu));
    viewport_->Set(atOrigin ? 0 : rect_[0], atOrigin ? 0 : rect_[1], rect_[2], rect_[3], 0.0f, 1.0f);
    // The result's alpha is how occluded each pixel is: it must reach the blend, which shades the frame
    // towards the colour by it (or, in display mode 5, shows what light is left).
    if (!StopDepth(engine) || !result->Bind(0, kFilterPoint, 0, kClamp) ||
        !engine->SetTransformedShader(true, true, false, true, false, multiply) || !viewport_->Apply()) {
        // Applying the viewport is the last step of the chain, so when an earlier one fails the
        // old viewport is still in place and needs no restoring.
        return false;
    }
    // The outcome is held back so that the viewport is restored even when the blend mode or the
    // draw fails.
    const bool drawn = engine->SetBlendMode(displayMode5 ? 6 : 1) && cover_.Draw();
    return viewport_->Restore() && drawn;
}

}  // namespace lumboengine
