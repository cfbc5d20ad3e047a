#include "graphics/render_param.h"

namespace lumboengine {

CRenderParam::CRenderParam()
    : view_(math3d::SMatrix44::Identity()), projection_(math3d::SMatrix44::Identity())
{
}

float CRenderParam::GetLightValue(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= lightValues_.size()) {
        return 0.0f;
    }
    return lightValues_[static_cast<size_t>(index)];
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

void CRenderParam::SetLightValues(const std::vector<float>& values)
{
    lightValues_.assign(values.begin(),
                        values.size() > kLightValueCount ? values.begin() + kLightValueCount : values.end());
}

}  // namespace lumboengine
