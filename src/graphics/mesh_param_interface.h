// What the 3-D renderer hands to the graph engine with every mesh draw, read by position: the slot order of
// each interface is the contract between the two.
#pragma once

#include <cstdint>

#include "graphics/graph_engine_interface.h"

// Bone matrices of a skinned mesh: 4 x 4 floats each, row-vector convention.
class IMatrixList {
public:
    virtual int GetCount() = 0;
    virtual const float* GetMatrix(int index) = 0;

protected:
    ~IMatrixList() = default;
};

// The entries of a bone matrix list a mesh part uses.
class IMatrixIndexList {
public:
    virtual int GetCount() = 0;
    virtual int GetIndex(int index) = 0;

protected:
    ~IMatrixIndexList() = default;
};

// The shadow map a pass samples.
class IRenderShadowParam {
public:
    // World to shadow-map texture space.
    virtual const float* GetMatrix() = 0;
    virtual float GetBias() = 0;
    virtual float GetLightDirectionX() = 0;
    virtual float GetLightDirectionY() = 0;
    virtual float GetLightDirectionZ() = 0;
    virtual float GetSplit() = 0;
    virtual ~IRenderShadowParam() = default;
};

class IDrawParam {
public:
    virtual const float* GetWorldMatrix() = 0;
    virtual IMatrixList* GetMatrixList() = 0;
    virtual IMatrixIndexList* GetMatrixIndexList() = 0;
    virtual uint8_t GetSkinning() = 0;
    virtual bool GetLighting() = 0;
    virtual bool GetReceiveShadow() = 0;
    virtual float GetShadowStrength() = 0;
    virtual bool GetDepthOnly() = 0;
    virtual float GetColorR() = 0;
    virtual float GetColorG() = 0;
    virtual float GetColorB() = 0;
    virtual float GetColorA() = 0;
    virtual float GetAddColorR() = 0;
    virtual float GetAddColorG() = 0;
    virtual float GetAddColorB() = 0;
    virtual float GetAddColorA() = 0;
    virtual float GetAlpha() = 0;
    virtual bool GetSkyDome() = 0;
    virtual ITexture* GetTexture() = 0;
    virtual ITexture* GetLappingTexture() = 0;
    virtual ITexture* GetNormalTexture() = 0;
    virtual ITexture* GetLappingNormalTexture() = 0;
    virtual ITexture* GetSpareTexture1() = 0;
    virtual ITexture* GetSpareTexture2() = 0;
    virtual ITexture* GetSubTexture() = 0;
    virtual uint8_t GetTextureClamp() = 0;
    virtual uint8_t GetLappingClamp() = 0;
    virtual uint8_t GetNormalClamp() = 0;
    virtual uint8_t GetLappingNormalClamp() = 0;
    virtual uint8_t GetSpareClamp1() = 0;
    virtual uint8_t GetSpareClamp2() = 0;
    virtual uint8_t GetSubTextureClamp() = 0;
    virtual bool HasTexture() = 0;
    virtual uint8_t HasNormalMap() = 0;
    virtual float GetParallaxScale() = 0;
    virtual float GetReliefScale() = 0;
    virtual bool GetEnvironmentMapping() = 0;
    virtual float GetUVScrollU() = 0;
    virtual float GetUVScrollV() = 0;
    virtual float GetTextureFactorU() = 0;
    virtual float GetTextureFactorV() = 0;
    virtual float GetLappingFactorU() = 0;
    virtual float GetLappingFactorV() = 0;
    virtual float GetSpecularR() = 0;
    virtual float GetSpecularG() = 0;
    virtual float GetSpecularB() = 0;
    virtual float GetSpecularA() = 0;
    virtual float GetSpecularPower() = 0;
    virtual uint8_t GetSoftFogEdge() = 0;
    virtual bool GetEdge() = 0;
    virtual bool IsBillboard() = 0;
    virtual float GetGrayscale() = 0;
    virtual bool IsGrayscale() = 0;
    virtual uint8_t GetConstantFlag() = 0;
    virtual int GetInstanceCount() = 0;
    // No bounds check: callers stay below the count.
    virtual const float* GetInstanceMatrix(int index) = 0;
    virtual ~IDrawParam() = default;
};

class IRenderParam {
public:
    virtual float GetCameraX() = 0;
    virtual float GetCameraY() = 0;
    virtual float GetCameraZ() = 0;
    virtual const float* GetViewMatrix() = 0;
    virtual float GetNearPlane() = 0;
    virtual float GetFarPlane() = 0;
    virtual const float* GetProjectionMatrix() = 0;
    virtual int GetTextureFilter() = 0;
    // Null when the pass samples no shadow map.
    virtual IRenderShadowParam* GetShadowParam() = 0;
    virtual int GetFogValue() = 0;
    // The size of the target the pass draws into, as the mesh draw maps clip space onto its texels; 0 when
    // unknown.
    virtual int GetZMapWidth() = 0;
    virtual int GetZMapHeight() = 0;
    virtual IRenderTexture* GetZMapTexture() = 0;
    virtual int GetLightingSwitch() = 0;
    virtual int GetLightMapSwitch() = 0;
    virtual int GetSpecularSwitch() = 0;
    virtual int GetSoftFogSwitch() = 0;
    virtual float GetSoftFogScale() = 0;
    virtual bool IsEdgePass() = 0;
    virtual float GetSceneValue1() = 0;
    virtual float GetSceneValue2() = 0;
    virtual float GetEdgeColorR() = 0;
    virtual float GetEdgeColorG() = 0;
    virtual float GetEdgeColorB() = 0;
    virtual int GetScreenWidth() = 0;
    virtual int GetScreenHeight() = 0;
    // 0 when there is no light block or the index lies outside 0-40.
    virtual float GetLightValue(int index) = 0;
    virtual bool IsShadowMapReady() = 0;
    virtual float GetShadowStrength() = 0;
    virtual int GetDisplayMode() = 0;
    virtual ~IRenderParam() = default;
};
