/*
 * Holds the state of one render pass and hands its mesh draws to the drawer. The drawer gets the
 * object itself with each draw, so it reads whatever the setters have stored by then. The light
 * block and the Z map texture are held by pointer, not copied.
 */
#include "graphics/render_param.h"

#include <algorithm>

#include "base/file_image.h"

namespace lumboengine {

void CRenderShadowParam::SetLightDirection(float x, float y, float z)
{
    direction_[0] = x;
    direction_[1] = y;
    direction_[2] = z;
}

void SSceneRenderValues::Save(fileimage::CFileImageMaker& maker) const
{
    maker.WriteFloat(value1);
    maker.WriteFloat(value2);
    for (float channel : edgeColour) {
        maker.WriteFloat(channel);
    }
}

bool SSceneRenderValues::Load(fileimage::CFileImageAnalyser& analyser)
{
    if (!analyser.ReadFloat(value1) || !analyser.ReadFloat(value2)) {
        return false;
    }
    // The colour is taken whole or not at all.
    if (analyser.GetRemaining() < sizeof edgeColour) {
        // With 20 bytes left at the start, both values are read and the remaining 12 are too few
        // for the colour's 16, so it stays as it was.
        return false;
    }
    for (float& channel : edgeColour) {
        analyser.ReadFloat(channel);
    }
    return true;
}

CRenderParam::CRenderParam()
    : view_(math3d::SMatrix44::Identity()), projection_(math3d::SMatrix44::Identity())
{
}

float CRenderParam::GetLightValue(int index)
{
    if (lightValues_ == nullptr || index < 0 || index >= kLightValueCount) {
        return 0.0f;
    }
    return lightValues_[index];
}

void CRenderParam::SetCamera(float x, float y, float z)
{
    camera_[0] = x;
    camera_[1] = y;
    camera_[2] = z;
}

void CRenderParam::SetPlanes(float nearPlane, float farPlane)
{
    near_ = nearPlane;
    far_ = farPlane;
}

void CRenderParam::SetZMap(IRenderTexture* texture, int width, int height)
{
    zMap_ = texture;
    zMapWidth_ = width;
    zMapHeight_ = height;
}

void CRenderParam::SetScreenSize(int width, int height)
{
    screenWidth_ = width;
    screenHeight_ = height;
}

// Unless the reference owns the block, the caller must keep the values alive until another block
// is set.
void CRenderParam::SetLightBlock(const float* values, std::shared_ptr<const void> reference)
{
    lightValues_ = values;
    lightReference_ = values != nullptr ? std::move(reference) : nullptr;
}

void CRenderParam::SetLightValues(const std::vector<float>& values)
{
    auto block = std::make_shared<std::array<float, kLightValueCount>>();
    block->fill(0.0f);
    std::copy_n(values.begin(), std::min<size_t>(values.size(), kLightValueCount), block->begin());
    // Passing the block as its own reference keeps the array alive after this function returns.
    SetLightBlock(block->data(), block);
}

void CRenderParam::SetDisplayMode(int mode)
{
    if (mode < 0 || mode > 5) {
        return;
    }
    displayMode_ = mode == 5 ? 0 : mode;
}

bool CRenderParam::DrawMesh(IDrawParam& draw)
{
    return meshDrawer_ != nullptr && meshDrawer_->DrawMesh(draw, *this);
}

bool CRenderParam::EndMeshDraw()
{
    // No drawer counts as success here, whereas DrawMesh fails without one.
    return meshDrawer_ == nullptr || meshDrawer_->EndDraw();
}

}  // namespace lumboengine
