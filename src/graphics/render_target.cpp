// Render targets: textures the engine draws into, samples from and reads back.
#include <vector>

#include "graphics/graph_engine.h"

namespace graphengined3d11 {

namespace {

// Maps a format kind to the device format and its bytes per pixel; kind 2, for example, has four
// 16-bit channels, so 8 bytes. An unknown kind leaves both outputs untouched, so they may be used
// only after true.
bool FormatOfKind(int kind, platform::gpu::Format& format, int& bytesPerPixel)
{
    switch (kind) {
        case 1:
            format = platform::gpu::Format::RGBA8;
            bytesPerPixel = 4;
            return true;
        case 2:
            format = platform::gpu::Format::RGBA16F;
            bytesPerPixel = 8;
            return true;
        case 3:
            format = platform::gpu::Format::RG16F;
            bytesPerPixel = 4;
            return true;
        case 4:
            format = platform::gpu::Format::R32F;
            bytesPerPixel = 4;
            return true;
        default:
            return false;
    }
}

}  // namespace

CRenderTarget::~CRenderTarget()
{
    ReleaseDeviceObjects();
}

// At count 1 the engine's render target collection is told; at 0 the object deletes itself, so it
// must live on the heap and must not be touched after this call.
void CRenderTarget::OnCountChanged(int32_t count)
{
    if (count == 1 && engine_ != nullptr) {
        engine_->RenderTargets().MarkReleased(this);
    } else if (count == 0) {
        delete this;
    }
}

void CRenderTarget::ReleaseDeviceObjects()
{
    // Rendering ends first because EndRender still needs the target for the resolve and the
    // viewport for its restore.
    if (rendering_) {
        EndRender();
    }
    // Without an engine or device EndRender returns early and leaves the flag set.
    rendering_ = false;
    if (target_ != 0 && engine_ != nullptr && engine_->Device() != nullptr) {
        engine_->Device()->Destroy(target_);
    }
    target_ = 0;
    viewport_.Reset();
}

void CRenderTarget::ReleaseTexture()
{
    ReleaseDeviceObjects();
    // A zero width marks the target as not created, so a later Recreate succeeds without making a
    // texture.
    width_ = height_ = levels_ = formatKind_ = multisampleKind_ = flag_ = 0;
    samples_ = 1;
    memory_ = 0;
}

bool CRenderTarget::Create(int width, int height, int levels, int formatKind, int multisampleKind, int flag)
{
    // The old texture goes before the arguments are checked, so a refused call leaves no target;
    // the old sizes and kinds stay, and Recreate can try them again.
    ReleaseDeviceObjects();
    platform::gpu::Format format;
    int bytesPerPixel = 0;
    if (!FormatOfKind(formatKind, format, bytesPerPixel) || engine_ == nullptr ||
        engine_->Device() == nullptr) {
        return false;
    }
    const int most = engine_->MaxTextureSize();
    if (width < 1 || height < 1 || width > most || height > most) {
        return false;
    }
    platform::gpu::IDevice* device = engine_->Device();
    int samples = SamplesForLevel(multisampleKind);
    // Steps down to a count the device supports: from 4 it asks about 4, 3 and 2, and takes 1
    // without asking.
    while (samples > 1 && !device->SupportsSamples(format, samples)) {
        --samples;
    }
    target_ = device->CreateRenderTarget(width, height, format, samples);
    if (target_ == 0) {
        return false;
    }
    viewport_.Reset(engine_->CreateViewport());
    viewport_->Set(0, 0, width, height, 0.0f, 1.0f);
    width_ = width;
    height_ = height;
    // Levels and flag take no part in the device call; they are kept so that Recreate can pass the
    // same arguments.
    levels_ = levels;
    formatKind_ = formatKind;
    multisampleKind_ = multisampleKind;
    flag_ = flag;
    samples_ = samples;
    // Widened to 64 bits before multiplying. A nonzero multisample kind counts four times,
    // whatever sample count was granted: 1024 x 512 of kind 2 gives 1024 * 512 * 8 * 4 = 16777216
    // bytes.
    memory_ = static_cast<int64_t>(width) * height * bytesPerPixel * (multisampleKind != 0 ? 4 : 1);
    return true;
}

bool CRenderTarget::Recreate()
{
    if (width_ <= 0) {
        return true;
    }
    return Create(width_, height_, levels_, formatKind_, multisampleKind_, flag_);
}

bool CRenderTarget::BeginRender()
{
    if (rendering_ || target_ == 0 || engine_ == nullptr || engine_->Device() == nullptr) {
        return false;
    }
    // Read before binding, or it would name this target itself; refusing a nested begin protects
    // it in the same way.
    previousTarget_ = engine_->Device()->GetRenderTarget();
    if (!engine_->BindTarget(target_)) {
        return false;
    }
    if (!viewport_->Apply()) {
        engine_->BindTarget(previousTarget_);
        return false;
    }
    rendering_ = true;
    return true;
}

bool CRenderTarget::EndRender()
{
    if (!rendering_ || engine_ == nullptr || engine_->Device() == nullptr) {
        return false;
    }
    rendering_ = false;
    if (!engine_->BindTarget(previousTarget_)) {
        return false;
    }
    if (viewport_ && !viewport_->Restore()) {
        return false;
    }
    // Resolves after the previous target is bound again, and only if more than one sample was
    // granted.
    return samples_ <= 1 || engine_->Device()->Resolve(target_);
}

bool CRenderTarget::UnbindStage(int stage)
{
    return engine_ != nullptr && engine_->BindTexture(stage, 0);
}

bool CRenderTarget::Bind(int stage, int filter, int, int clamp)
{
    if (target_ == 0 || engine_ == nullptr || !engine_->BindTexture(stage, target_)) {
        return false;
    }
    return engine_->SelectSampler(stage, filter, clamp != 0);
}

bool CRenderTarget::ReadBack(ISurface* surface)
{
    // Only four-byte RGBA pixels have the surface's layout; wider formats would overrun its rows.
    if (target_ == 0 || surface == nullptr || formatKind_ != 1 || engine_ == nullptr ||
        engine_->Device() == nullptr) {
        return false;
    }
    if (surface->GetWidth() != width_ || surface->GetHeight() != height_ ||
        surface->GetBitsPerPixel() != 32 || surface->GetPitch() < width_ * 4) {
        return false;
    }
    uint8_t* pixels = surface->GetPixelAddress(0, 0);
    if (pixels == nullptr) {
        return false;
    }
    return engine_->Device()->ReadBack(target_, pixels, surface->GetPitch());
}

}  // namespace graphengined3d11
