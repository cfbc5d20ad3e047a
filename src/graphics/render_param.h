// The parameters of one 3-D pass: camera, matrices, the scene's switches, the light block and the shadow
// map it samples.
#pragma once

#include <vector>

#include "base/math3d.h"
#include "graphics/mesh_param_interface.h"

namespace lumboengine {

class CRenderShadowParam final : public IRenderShadowParam {
public:
    CRenderShadowParam() : matrix_(math3d::SMatrix44::Identity()) {}
    const float* GetMatrix() override { return matrix_.m; }
    float GetBias() override { return bias_; }
    float GetLightDirectionX() override { return direction_[0]; }
    float GetLightDirectionY() override { return direction_[1]; }
    float GetLightDirectionZ() override { return direction_[2]; }
    float GetSplit() override { return split_; }

    void SetMatrix(const math3d::SMatrix44& matrix) { matrix_ = matrix; }

private:
    math3d::SMatrix44 matrix_;
    float bias_ = 0.0f;
    float direction_[3] = {};
    float split_ = 0.0f;
};

class CRenderParam final : public IRenderParam {
public:
    static constexpr int kLightValueCount = 41;

    CRenderParam();

    float GetCameraX() override { return camera_[0]; }
    float GetCameraY() override { return camera_[1]; }
    float GetCameraZ() override { return camera_[2]; }
    const float* GetViewMatrix() override { return view_.m; }
    float GetNearPlane() override { return near_; }
    float GetFarPlane() override { return far_; }
    const float* GetProjectionMatrix() override { return projection_.m; }
    int GetTextureFilter() override { return textureFilter_; }
    IRenderShadowParam* GetShadowParam() override { return &shadow_; }
    int GetFogValue() override { return fogValue_; }
    int GetZMapWidth() override { return zMapWidth_; }
    int GetZMapHeight() override { return zMapHeight_; }
    IRenderTexture* GetZMapTexture() override { return zMap_; }
    int GetLightingSwitch() override { return lightingSwitch_; }
    int GetLightMapSwitch() override { return lightMapSwitch_; }
    int GetSpecularSwitch() override { return specularSwitch_; }
    int GetSoftFogSwitch() override { return softFogSwitch_; }
    float GetSoftFogScale() override { return softFogScale_; }
    bool IsEdgePass() override { return edgePass_ != 0; }
    float GetSceneValue1() override { return sceneValues_[0]; }
    float GetSceneValue2() override { return sceneValues_[1]; }
    float GetEdgeColorR() override { return edgeColour_[0]; }
    float GetEdgeColorG() override { return edgeColour_[1]; }
    float GetEdgeColorB() override { return edgeColour_[2]; }
    int GetScreenWidth() override { return screenWidth_; }
    int GetScreenHeight() override { return screenHeight_; }
    float GetLightValue(int index) override;
    bool IsShadowMapReady() override { return shadowMapsReady_ != 0; }
    float GetShadowStrength() override { return shadowStrength_; }
    int GetDisplayMode() override { return displayMode_; }

    void SetCamera(float x, float y, float z);
    void SetViewMatrix(const math3d::SMatrix44& matrix) { view_ = matrix; }
    void SetPlanes(float nearPlane, float farPlane);
    void SetProjectionMatrix(const math3d::SMatrix44& matrix) { projection_ = matrix; }
    void SetTextureFilter(int filter) { textureFilter_ = filter; }
    void SetShadow(const CRenderShadowParam& shadow) { shadow_ = shadow; }
    void SetZMap(IRenderTexture* texture, int width, int height);
    void SetLightingSwitch(int value) { lightingSwitch_ = value; }
    void SetScreenSize(int width, int height);
    // The light parameter block; more than 41 values are cut.
    void SetLightValues(const std::vector<float>& values);
    void SetShadowMapsReady(bool ready) { shadowMapsReady_ = ready ? 1 : 0; }

private:
    float camera_[3] = {};
    math3d::SMatrix44 view_;
    float near_ = 0.0f;
    float far_ = 0.0f;
    math3d::SMatrix44 projection_;
    int textureFilter_ = 1;
    CRenderShadowParam shadow_;
    int fogValue_ = 0;
    IRenderTexture* zMap_ = nullptr;
    int zMapWidth_ = 1;
    int zMapHeight_ = 1;
    int lightingSwitch_ = 1;
    int lightMapSwitch_ = 0;
    int specularSwitch_ = 0;
    int softFogSwitch_ = 0;
    float softFogScale_ = 0.0f;
    uint8_t edgePass_ = 0;
    float sceneValues_[2] = {0.02f, 0.0f};
    float edgeColour_[4] = {};
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    std::vector<float> lightValues_;
    uint8_t shadowMapsReady_ = 0;
    float shadowStrength_ = 0.5f;
    int displayMode_ = 0;
};

}  // namespace lumboengine
