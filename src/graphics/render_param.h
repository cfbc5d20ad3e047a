// The parameters of one 3-D pass: camera, matrices, the scene's switches, the light block and the shadow
// map it samples, with the mesh drawer every mesh draw of the pass goes through.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/math3d.h"
#include "graphics/mesh_param_interface.h"

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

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
    void SetBias(float bias) { bias_ = bias; }
    void SetLightDirection(float x, float y, float z);
    void SetSplit(float split) { split_ = split; }

private:
    math3d::SMatrix44 matrix_;
    float bias_ = 0.0f;
    float direction_[3] = {};
    float split_ = 0.0f;
};

// Two shading values of the scene and its edge colour, kept and saved together by the scene.
struct SSceneRenderValues {
    float value1 = 0.02f;
    float value2 = 0.0f;
    float edgeColour[4] = {};

    // Six little-endian 32-bit values: the two values, then the edge colour.
    void Save(fileimage::CFileImageMaker& maker) const;
    // False at the first value that does not fit; what was read before it stays.
    bool Load(fileimage::CFileImageAnalyser& analyser);
};

class CRenderParam;

// What a pass's mesh draws go through: it chooses the shader of each draw and binds its textures; the
// caller issues the draw call with its own buffers.
class IMeshDrawer {
public:
    virtual bool DrawMesh(IDrawParam& draw, CRenderParam& render) = 0;
    // Ends the engine's mesh drawing; false only when that fails.
    virtual bool EndDraw() = 0;
    virtual ~IMeshDrawer() = default;
};

class CRenderParam final : public IRenderParam {
public:
    static constexpr int kLightValueCount = 41;

    CRenderParam();
    CRenderParam(const CRenderParam&) = delete;
    CRenderParam& operator=(const CRenderParam&) = delete;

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
    float GetSceneValue1() override { return sceneValues_.value1; }
    float GetSceneValue2() override { return sceneValues_.value2; }
    float GetEdgeColorR() override { return sceneValues_.edgeColour[0]; }
    float GetEdgeColorG() override { return sceneValues_.edgeColour[1]; }
    float GetEdgeColorB() override { return sceneValues_.edgeColour[2]; }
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
    void SetFogValue(int value) { fogValue_ = value; }
    void SetZMap(IRenderTexture* texture, int width, int height);
    void SetLightingSwitch(int value) { lightingSwitch_ = value; }
    void SetLightMapSwitch(int value) { lightMapSwitch_ = value; }
    void SetSpecularSwitch(int value) { specularSwitch_ = value; }
    void SetSoftFogSwitch(int value) { softFogSwitch_ = value; }
    void SetSoftFogScale(float scale) { softFogScale_ = scale; }
    void SetEdgePass(bool on) { edgePass_ = on ? 1 : 0; }
    // All four edge colour values are kept; the fourth has no getter.
    void SetSceneValues(const SSceneRenderValues& values) { sceneValues_ = values; }
    const SSceneRenderValues& GetSceneValues() const { return sceneValues_; }
    void SetScreenSize(int width, int height);
    // The scene's light parameter block: 41 values kept alive by the reference; a null block drops it.
    void SetLightBlock(const float* values, std::shared_ptr<const void> reference);
    // A copy of the values as the light block; more than 41 are cut, missing ones read 0.
    void SetLightValues(const std::vector<float>& values);
    void SetShadowMapsReady(bool ready) { shadowMapsReady_ = ready ? 1 : 0; }
    void SetShadowStrength(float strength) { shadowStrength_ = strength; }
    // Modes 0-4 as they are; mode 5 (the post filter's own view) shades as 0; any other mode is ignored.
    void SetDisplayMode(int mode);

    // Hands the draw with this set to the mesh drawer; false without one.
    bool DrawMesh(IDrawParam& draw);
    // Replaces the mesh drawer by a new `Drawer` over the engine; true when one exists afterwards.
    template <class Drawer, class Engine>
    bool CreateMeshDrawer(Engine* engine)
    {
        meshDrawer_.reset();
        meshDrawer_ = std::make_unique<Drawer>(engine);
        return meshDrawer_ != nullptr;
    }
    void SetMeshDrawer(std::unique_ptr<IMeshDrawer> drawer) { meshDrawer_ = std::move(drawer); }
    IMeshDrawer* GetMeshDrawer() { return meshDrawer_.get(); }
    // Ends the engine's mesh drawing when there is a mesh drawer; false only when that fails.
    bool EndMeshDraw();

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
    SSceneRenderValues sceneValues_;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    const float* lightValues_ = nullptr;
    std::shared_ptr<const void> lightReference_;
    uint8_t shadowMapsReady_ = 0;
    float shadowStrength_ = 0.5f;
    int displayMode_ = 0;
    std::unique_ptr<IMeshDrawer> meshDrawer_;
};

}  // namespace lumboengine
