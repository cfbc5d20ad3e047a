// The parameters of one mesh draw as the 3-D renderer fills them: a plain value made for one draw.
#pragma once

#include <cstdint>
#include <vector>

#include "base/math3d.h"
#include "graphics/mesh_param_interface.h"

namespace lumboengine {

// The setters fill the value and the IDrawParam getters read it back, with no check that the
// fields agree with each other. Textures and matrix lists are borrowed pointers and must outlive
// the draw; the world matrix and the instance matrices are held by value.
class CDrawParam final : public IDrawParam {
public:
    CDrawParam();
    // A copy gets its own instance matrices but points to the same textures and matrix lists as
    // the original.
    CDrawParam(const CDrawParam& other) = default;
    CDrawParam& operator=(const CDrawParam& other) = default;

    // The pointer leads into this object, so it is valid only while the object lives and shows
    // later changes by SetWorldMatrix.
    const float* GetWorldMatrix() override { return world_.m; }
    IMatrixList* GetMatrixList() override { return matrixList_; }
    IMatrixIndexList* GetMatrixIndexList() override { return matrixIndexList_; }
    uint8_t GetSkinning() override { return skinning_; }
    bool GetLighting() override { return lighting_; }
    bool GetReceiveShadow() override { return receiveShadow_; }
    float GetShadowStrength() override { return shadowStrength_; }
    bool GetDepthOnly() override { return depthOnly_; }
    float GetColorR() override { return colour_[0]; }
    float GetColorG() override { return colour_[1]; }
    float GetColorB() override { return colour_[2]; }
    float GetColorA() override { return colour_[3]; }
    float GetAddColorR() override { return addColour_[0]; }
    float GetAddColorG() override { return addColour_[1]; }
    float GetAddColorB() override { return addColour_[2]; }
    float GetAddColorA() override { return addColour_[3]; }
    // Kept apart from the alpha of the multiply colour: SetAlpha does not touch colour_[3], and
    // SetColour does not touch this value.
    float GetAlpha() override { return alpha_; }
    bool GetSkyDome() override { return skyDome_; }
    ITexture* GetTexture() override { return textures_[kColour]; }
    ITexture* GetLappingTexture() override { return textures_[kLapping]; }
    ITexture* GetNormalTexture() override { return textures_[kNormal]; }
    ITexture* GetLappingNormalTexture() override { return textures_[kLappingNormal]; }
    ITexture* GetSpareTexture1() override { return textures_[kSpare1]; }
    ITexture* GetSpareTexture2() override { return textures_[kSpare2]; }
    ITexture* GetSubTexture() override { return textures_[kSub]; }
    uint8_t GetTextureClamp() override { return clamps_[kColour]; }
    uint8_t GetLappingClamp() override { return clamps_[kLapping]; }
    uint8_t GetNormalClamp() override { return clamps_[kNormal]; }
    uint8_t GetLappingNormalClamp() override { return clamps_[kLappingNormal]; }
    uint8_t GetSpareClamp1() override { return clamps_[kSpare1]; }
    uint8_t GetSpareClamp2() override { return clamps_[kSpare2]; }
    uint8_t GetSubTextureClamp() override { return clamps_[kSub]; }
    // Answers for the colour texture alone; a draw with only a normal or lapping texture still
    // says false.
    bool HasTexture() override { return textures_[kColour] != nullptr; }
    uint8_t HasNormalMap() override { return hasNormalMap_; }
    float GetParallaxScale() override { return parallaxScale_; }
    float GetReliefScale() override { return reliefScale_; }
    bool GetEnvironmentMapping() override { return environmentMapping_; }
    float GetUVScrollU() override { return scroll_[0]; }
    float GetUVScrollV() override { return scroll_[1]; }
    float GetTextureFactorU() override { return factors_[0]; }
    float GetTextureFactorV() override { return factors_[1]; }
    float GetLappingFactorU() override { return factors_[2]; }
    float GetLappingFactorV() override { return factors_[3]; }
    float GetSpecularR() override { return specular_[0]; }
    float GetSpecularG() override { return specular_[1]; }
    float GetSpecularB() override { return specular_[2]; }
    float GetSpecularA() override { return specular_[3]; }
    float GetSpecularPower() override { return specularPower_; }
    uint8_t GetSoftFogEdge() override { return softFogEdge_; }
    bool GetEdge() override { return edge_; }
    bool IsBillboard() override { return billboard_; }
    float GetGrayscale() override { return grayscale_; }
    // Derived from the amount, so there is no separate switch to keep in step: 0.25 answers true,
    // 0 and negative values false.
    bool IsGrayscale() override { return grayscale_ > 0.0f; }
    uint8_t GetConstantFlag() override { return constantFlag_; }
    int GetInstanceCount() override { return static_cast<int>(instances_.size()); }
    // The index is not checked and must lie in 0 to GetInstanceCount() - 1. A later
    // AddInstanceMatrix may move the storage, so the pointer must not be kept across it.
    const float* GetInstanceMatrix(int index) override { return instances_[static_cast<size_t>(index)].m; }

    void SetWorldMatrix(const float matrix[16]);
    void SetMatrixLists(IMatrixList* list, IMatrixIndexList* indices, uint8_t skinning);
    // Changes the skinning value alone and leaves the matrix lists that SetMatrixLists stored with
    // it.
    void SetSkinning(uint8_t skinning) { skinning_ = skinning; }
    void SetLighting(bool lighting) { lighting_ = lighting; }
    void SetReceiveShadow(bool receive) { receiveShadow_ = receive; }
    void SetShadowStrength(float strength) { shadowStrength_ = strength; }
    void SetDepthOnly(bool depthOnly) { depthOnly_ = depthOnly; }
    // The multiply colour; in the edge pass the engine takes the scene's edge colour for red, green and blue.
    void SetColour(float r, float g, float b, float a);
    void SetAddColour(float r, float g, float b, float a);
    void SetAlpha(float alpha) { alpha_ = alpha; }
    void SetSkyDome(bool skyDome) { skyDome_ = skyDome; }
    // Textures are not owned; each comes with whether it is sampled clamped (1) or wrapped (0).
    void SetTexture(ITexture* texture) { textures_[kColour] = texture; }
    // The colour texture has separate setters for texture and clamp; replacing the texture keeps
    // the clamp set before.
    void SetTextureClamp(uint8_t clamp) { clamps_[kColour] = clamp; }
    void SetLappingTexture(ITexture* texture, uint8_t clamp) { SetStage(kLapping, texture, clamp); }
    void SetNormalTexture(ITexture* texture, uint8_t clamp) { SetStage(kNormal, texture, clamp); }
    void SetLappingNormalTexture(ITexture* texture, uint8_t clamp)
    {
        SetStage(kLappingNormal, texture, clamp);
    }
    // The light map, sampled at stage 1.
    void SetSubTexture(ITexture* texture, uint8_t clamp) { SetStage(kSub, texture, clamp); }
    void SetHasNormalMap(uint8_t hasNormalMap) { hasNormalMap_ = hasNormalMap; }
    void SetParallaxScale(float scale) { parallaxScale_ = scale; }
    void SetReliefScale(float scale) { reliefScale_ = scale; }
    void SetEnvironmentMapping(bool on) { environmentMapping_ = on; }
    void SetUVScroll(float u, float v);
    void SetTextureFactors(float u, float v, float lappingU, float lappingV);
    void SetSpecular(float r, float g, float b, float a, float power);
    void SetSoftFogEdge(uint8_t value) { softFogEdge_ = value; }
    void SetEdge(bool edge) { edge_ = edge; }
    void SetBillboard(bool billboard) { billboard_ = billboard; }
    void SetGrayscale(float value) { grayscale_ = value; }
    void SetConstantFlag(uint8_t flag) { constantFlag_ = flag; }
    void AddInstanceMatrix(const float matrix[16]);
    // Swapping with an empty vector gives the memory back as well; clear() would drop the matrices
    // but keep the capacity.
    void ReleaseInstanceMatrices() { std::vector<math3d::SMatrix44>().swap(instances_); }

private:
    // One index serves both textures_ and clamps_, so a texture and its clamp stay paired.
    // kTextureCount must remain last because it sizes the two arrays.
    enum { kColour, kLapping, kNormal, kLappingNormal, kSpare1, kSpare2, kSub, kTextureCount };

    void SetStage(int field, ITexture* texture, uint8_t clamp)
    {
        textures_[field] = texture;
        clamps_[field] = clamp;
    }

    math3d::SMatrix44 world_;
    IMatrixList* matrixList_ = nullptr;
    IMatrixIndexList* matrixIndexList_ = nullptr;
    uint8_t skinning_ = 0;
    bool lighting_ = true;
    bool receiveShadow_ = false;
    float shadowStrength_ = 1.0f;
    bool depthOnly_ = false;
    // Ones in the multiply colour and zeros in the add colour leave a surface's own colour
    // unchanged until a setter is called.
    float colour_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float addColour_[4] = {};
    float alpha_ = 1.0f;
    bool skyDome_ = false;
    // Null means that no texture is set; HasTexture relies on this for the colour entry.
    ITexture* textures_[kTextureCount] = {};
    uint8_t clamps_[kTextureCount] = {};
    uint8_t hasNormalMap_ = 0;
    float parallaxScale_ = 0.1f;
    float reliefScale_ = 0.1f;
    bool environmentMapping_ = false;
    float scroll_[2] = {};
    // Order: u and v of the main texture, then u and v of the lapping texture. Ones leave the
    // coordinates unscaled.
    float factors_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float specular_[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float specularPower_ = 0.0f;
    uint8_t softFogEdge_ = 0;
    bool edge_ = false;
    bool billboard_ = false;
    float grayscale_ = 0.0f;
    uint8_t constantFlag_ = 0;
    // Empty for a draw without instances, for which GetInstanceCount gives 0.
    std::vector<math3d::SMatrix44> instances_;
};

}  // namespace lumboengine
