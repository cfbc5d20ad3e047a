// The graph engine as every drawer sees it: the engine, its plug-ins and the GPU resources it hands out.
// Slot order of every interface is fixed: callers across the engine index them by position.
#pragma once

#include <cstdint>

#include "base/interface.h"
#include "graphics/surface.h"

// Pipeline state and shader choices that the 3-D renderer hands to the engine with every mesh draw.
class IShaderParam {
public:
    virtual int GetPassNumber() = 0;
    virtual int GetMode() = 0;
    virtual bool IsShadowMap() = 0;
    virtual bool IsShadeOff() = 0;
    virtual bool IsDepthOfField() = 0;
    virtual bool IsSSAO() = 0;
    virtual bool IsBicubic() = 0;
    virtual uint8_t GetShadowMode() = 0;
    virtual int GetBumpMode() = 0;
    virtual uint8_t GetFog() = 0;
    virtual uint8_t GetLightMap() = 0;
    virtual uint8_t GetZ() = 0;
    virtual uint8_t GetLighting() = 0;
    virtual uint8_t GetSoftFogEdge() = 0;
    virtual int GetTextureLapping() = 0;
    virtual uint8_t GetTexture() = 0;
    virtual int GetDebug() = 0;
    virtual uint8_t GetVertexOperation() = 0;
    virtual uint8_t GetEnvMapping() = 0;
    virtual uint8_t GetSpecularMode() = 0;
    virtual uint8_t GetSkyDome() = 0;
    virtual uint8_t GetZOffset() = 0;
    virtual uint8_t GetGrayscale() = 0;
    virtual uint8_t GetEdge() = 0;
    virtual uint8_t GetDrawInstancing() = 0;
    virtual uint8_t GetShadeOffG() = 0;
    virtual uint8_t GetShadeOffW() = 0;
    virtual int GetShadeOffNumber() = 0;
    virtual ~IShaderParam() = default;
};

// Mesh-renderer parameter objects; their contents belong to the 3-D renderer.
class IRenderParam;
class IDrawParam;

class ITexture : public IInterface {
public:
    virtual bool CreateFromSurface(ISurface* surface, bool mipMaps) = 0;
    virtual void ReleaseTexture() = 0;
    virtual bool IsCreated() = 0;
    virtual bool HasPixels() = 0;
    virtual bool HasAlpha() = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual int GetImageWidth() = 0;
    virtual int GetImageHeight() = 0;
    // Filter 0 point, 1 linear, 2-4 anisotropic x4, x8, x16; the third value is not read.
    virtual bool Bind(int stage, int filter, int unused, int clamp) = 0;

protected:
    ~ITexture() = default;
};

class IRenderTexture : public ITexture {
public:
    // Format kind 1 RGBA8, 2 RGBA16F, 3 RG16F, 4 R32F; multisample kind 0 none, 1-4 two to sixteen samples.
    virtual bool Create(int width, int height, int levels, int formatKind, int multisampleKind, int flag) = 0;
    virtual bool BeginRender() = 0;
    virtual bool EndRender() = 0;
    virtual bool UnbindStage(int stage) = 0;
    virtual bool ReadBack(ISurface* surface) = 0;

protected:
    ~IRenderTexture() = default;
};

// CreateDynamic's flag for a buffer its owner writes again only once the GPU is done with it (a ring of
// buffers): a lock then writes the buffer in place, keeping the staging copy and the device's storage.
inline constexpr int kVertexBufferWrittenInPlace = 1;

class IVertexBuffer : public IInterface {
public:
    virtual bool CreateDynamic(int vertexCount, const int* codes, int codeCount, int flag) = 0;
    virtual bool CreateImmutable(int vertexCount, const int* codes, int codeCount, const void* data) = 0;
    virtual void ReleaseDeviceObject() = 0;
    virtual bool IsCreated() = 0;
    virtual void* Lock() = 0;
    virtual bool Unlock() = 0;
    virtual int GetVertexCount() = 0;
    virtual bool Bind() = 0;
    virtual bool DrawTriangles(int startVertex, int triangles) = 0;
    virtual bool DrawIndexedTriangles(int unused1, int unused2, int unused3, int startIndex,
                                      int triangles) = 0;
    virtual bool DrawTriangleStrip() = 0;
    virtual bool DrawLines() = 0;
    virtual bool DrawIndexedInstanced(int unused1, int unused2, int unused3, int startIndex, int triangles,
                                      int instances) = 0;
    virtual bool IsWritten() = 0;

protected:
    ~IVertexBuffer() = default;
};

class IIndexBuffer : public IInterface {
public:
    virtual bool CreateDynamic(int indexCount, bool bits32) = 0;
    virtual bool CreateImmutable(int indexCount, bool bits32, const void* data) = 0;
    virtual void ReleaseDeviceObject() = 0;
    virtual bool IsWritten() = 0;
    virtual void* Lock() = 0;
    virtual bool Unlock() = 0;
    virtual bool IsCreated() = 0;
    virtual int GetIndexCount() = 0;
    virtual bool Is16Bit() = 0;
    virtual bool Bind() = 0;

protected:
    ~IIndexBuffer() = default;
};

class IViewport : public IInterface {
public:
    virtual bool Apply() = 0;
    virtual bool Restore() = 0;
    virtual int GetX() = 0;
    virtual int GetY() = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual float GetMinDepth() = 0;
    virtual float GetMaxDepth() = 0;
    virtual void Set(int x, int y, int width, int height, float minDepth, float maxDepth) = 0;

protected:
    ~IViewport() = default;
};

// A drawer the engine calls every frame.
class IGraphPlugin : public IInterface {
public:
    // False stops the frame before the scene begins.
    virtual bool Prepare() = 0;
    virtual bool Draw() = 0;
    // Releases the plug-in's device objects and unregisters it.
    virtual bool End() = 0;
    virtual bool WantsFrame() = 0;
    // The engine is about to release every device object and make them again (a new back-buffer size, a
    // lost device): the plug-in lets go of what it would rather build anew on its next frame. It stays
    // listed; a plug-in whose objects come back as they were does nothing.
    virtual void ResetDeviceObjects() {}

protected:
    ~IGraphPlugin() = default;
};

class IGraphEngine : public IInterface {
public:
    virtual void ReleaseDevice() = 0;
    virtual bool Initialize() = 0;
    virtual bool IsDeviceReady() = 0;
    virtual bool SetBackBufferSize(int width, int height) = 0;
    virtual bool IsDeviceLost() = 0;
    virtual bool ReleaseDeviceObjects() = 0;
    virtual bool RestoreDeviceObjects() = 0;
    virtual void SetViewSize(int width, int height) = 0;
    virtual int GetViewWidth() = 0;
    virtual int GetViewHeight() = 0;
    virtual int GetBackBufferWidth() = 0;
    virtual int GetBackBufferHeight() = 0;
    virtual bool AddPlugin(IGraphPlugin* plugin) = 0;
    virtual bool RemovePlugin(IGraphPlugin* plugin) = 0;
    virtual bool WantsFrame() = 0;
    virtual void EndPlugins() = 0;
    virtual void ClearPlugins() = 0;
    virtual IIndexBuffer* CreateIndexBuffer() = 0;
    virtual IRenderTexture* CreateRenderTarget() = 0;
    virtual ITexture* CreateTexture() = 0;
    virtual IVertexBuffer* CreateVertexBuffer() = 0;
    virtual IViewport* CreateViewport() = 0;
    virtual ITexture* GetCachedTexture(ISurface* surface, bool mipMaps) = 0;
    // Colour is 0xAARRGGBB.
    virtual bool Clear(uint32_t colour) = 0;
    virtual bool ClearTargetAndDepth(uint32_t colour, int unused) = 0;
    virtual bool Prepare() = 0;
    virtual bool BeginScene() = 0;
    virtual bool DrawPlugins() = 0;
    virtual bool EndScene() = 0;
    virtual bool Present() = 0;
    virtual bool RenderToSurface(ISurface* surface) = 0;
    virtual bool QueryCapability33(int unused) = 0;
    virtual int GetAntialiasLevel() = 0;
    virtual bool QueryCapability35(int unused) = 0;
    virtual bool QueryCapability36() = 0;
    // The filtered stretch of the mesh renderer is available.
    virtual bool CanResample() = 0;
    virtual bool SupportsAnisotropy() = 0;
    virtual int GetMaxAnisotropy() = 0;
    virtual bool QueryCapability40() = 0;
    virtual bool QueryCapability41() = 0;
    virtual bool QueryCapability42() = 0;
    virtual bool QueryCapability43() = 0;
    virtual bool QueryCapability44() = 0;
    virtual void ResetPipeline() = 0;
    virtual bool SetSpriteShader(int unused1, bool perspective, int blendType, bool textureAlpha,
                                 uint32_t multiplyColour, uint32_t addColour, bool subtract, bool yuv,
                                 bool alphaClipper, const float clipperRect[4], const float clipperSize[2],
                                 int unused2, bool clipSwitch, const float clipRect[4], int unused3,
                                 int unused4) = 0;
    virtual bool SetTransformedShader(bool textured, bool vertexColour, bool vertexAlpha, bool textureAlpha,
                                      bool backBufferSize, uint32_t colour) = 0;
    virtual bool SetBlendMode(int mode) = 0;
    virtual bool SetAlphaReference(int alphaTest, int reference) = 0;
    virtual bool SetDepthTest(bool enable) = 0;
    virtual bool SetDepthWrite(bool enable) = 0;
    virtual bool SetColorWrite(bool enable) = 0;
    virtual bool SetRasterizerMode(int mode) = 0;
    virtual bool PrepareMeshDraw(IRenderParam* renderParam, IDrawParam* drawParam,
                                 IShaderParam* shaderParam) = 0;
    virtual bool PrepareShadeOff(bool g, bool w, int taps, bool horizontal, int width, int height) = 0;
    virtual bool PrepareDepthOfField(float a, float b, float c, float d, float width, float height) = 0;
    virtual bool PrepareSSAO(int a, int b, float viewAngle, float c, float d, float e, float f, float g,
                             float h, float i, float j, int width, int height) = 0;
    // Named Resample by the main view: the first two values are replaced by the back-buffer size.
    virtual bool PrepareBicubic(int unused1, int unused2, int sourceWidth, int sourceHeight) = 0;
    // Named DrawResampled by the main view.
    virtual bool EndShaders() = 0;
    virtual int GetResourceMemory() = 0;
    virtual void SetMipLevelColouring(bool colouring) = 0;
    virtual bool GetMipLevelColouring() = 0;
    virtual void Sweep() = 0;

protected:
    ~IGraphEngine() = default;
};

// {0C03E68B-24CE-459D-96F1-EE307D3B9DFF}
inline constexpr common::InterfaceId IID_IGraphEngine = {
    0x0C03E68B, 0x24CE, 0x459D, {0x96, 0xF1, 0xEE, 0x30, 0x7D, 0x3B, 0x9D, 0xFF}};

// The main view's DirectX option: kind 0 is the anti-aliasing level 0-4. Not counted.
class IDXOption {
public:
    virtual bool Set(int kind, int value) = 0;
    virtual bool Get(int kind, int* value) = 0;
    virtual ~IDXOption() = default;
};

// {7D53FB48-B44D-4D8A-AAD7-307EB0837501}
inline constexpr common::InterfaceId IID_IDXOption = {
    0x7D53FB48, 0xB44D, 0x4D8A, {0xAA, 0xD7, 0x30, 0x7E, 0xB0, 0x83, 0x75, 0x01}};
