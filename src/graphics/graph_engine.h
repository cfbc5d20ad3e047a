// The graph engine over the GPU device: resource lists, state tables and caches, and the frame steps.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "base/interface.h"
#include "base/interface_ptr.h"
#include "graphics/graph_engine_interface.h"
#include "platform/gpu/gpu_device.h"

namespace graphengined3d11 {

using platform::gpu::Handle;
class CGraphEngine;
class CMeshRenderer;

// Where the GLSL of the two shader sets comes from. Set 0 is the sprite set (vertex ids 512/513, pixel keys
// 0-511), set 1 the transformed-sprite set (vertex id 32, pixel keys 0-31).
class IShaderSource {
public:
    virtual ~IShaderSource() = default;
    // False when the set has no such entry.
    virtual bool Load(int set, int id, std::string& text) = 0;
};

// The engine's own sources: both sets from the shader archives built into the program (resources "SLK" 131
// and 132); empty when they are missing or do not open, so that no shader set loads.
std::shared_ptr<IShaderSource> CreateBuiltInShaderSource();

// A list of one kind of resource: the engine's reference to each, and the objects only the list still holds.
template <class T>
class CResourceList {
public:
    void Add(T* object)
    {
        object->AddRef();
        items_.push_back(object);
    }
    void MarkReleased(T* object) { released_.insert(object); }
    // Drops the objects that only the list holds, keeping the order of the rest.
    void Sweep()
    {
        std::set<T*> released;
        released.swap(released_);
        for (T* object : released) {
            // The probe's own release reports a count of 1 again; that report is not a new release.
            object->AddRef();
            const bool onlyListed = object->Release() == 1;
            released_.erase(object);
            if (!onlyListed) {
                continue;
            }
            for (auto it = items_.begin(); it != items_.end(); ++it) {
                if (*it == object) {
                    items_.erase(it);
                    object->Release();
                    break;
                }
            }
        }
    }
    // The engine goes: objects held elsewhere survive without it.
    void Clear()
    {
        std::vector<T*> items;
        items.swap(items_);
        released_.clear();
        for (T* object : items) {
            object->ReleaseDeviceObjects();
            object->Detach();
            object->Release();
        }
    }
    const std::vector<T*>& Items() const { return items_; }
    size_t Size() const { return items_.size(); }

private:
    std::vector<T*> items_;
    std::set<T*> released_;
};

// A constant buffer with the copy of its last upload, so equal contents cost nothing.
class CConstantBuffer {
public:
    bool Create(CGraphEngine* engine, int size);
    bool BindVertex(int slot);
    bool BindPixel();
    bool Update(const void* data);
    void Release();
    bool Exists() const { return buffer_ != 0; }
    Handle GetHandle() const { return buffer_; }

private:
    CGraphEngine* engine_ = nullptr;
    Handle buffer_ = 0;
    std::vector<uint8_t> shadow_;
};

class CVertexShader final : public common::NotifyRefCounter<IInterface> {
public:
    explicit CVertexShader(CGraphEngine* engine) : engine_(engine) {}
    ~CVertexShader() override;
    bool SetCode(const std::string& code, const std::vector<int>& declaration);
    bool Bind();
    bool Restore();
    void ReleaseDeviceObjects();
    void Detach() { engine_ = nullptr; }
    size_t CodeSize() const { return code_.size(); }
    void OnCountChanged(int32_t count) override;

private:
    CGraphEngine* engine_;
    Handle shader_ = 0;
    Handle layout_ = 0;
    std::string code_;
    std::vector<int> declaration_;
};

class CPixelShader final : public common::NotifyRefCounter<IInterface> {
public:
    explicit CPixelShader(CGraphEngine* engine) : engine_(engine) {}
    ~CPixelShader() override;
    bool SetCode(const std::string& code);
    bool Bind();
    bool Restore();
    void ReleaseDeviceObjects();
    void Detach() { engine_ = nullptr; }
    size_t CodeSize() const { return code_.size(); }
    void OnCountChanged(int32_t count) override;

private:
    CGraphEngine* engine_;
    Handle shader_ = 0;
    std::string code_;
};

class CTexture final : public common::NotifyRefCounter<ITexture> {
public:
    explicit CTexture(CGraphEngine* engine) : engine_(engine) {}
    ~CTexture() override;
    bool CreateFromSurface(ISurface* surface, bool mipMaps) override;
    void ReleaseTexture() override;
    bool IsCreated() override { return texture_ != 0; }
    bool HasPixels() override { return hasPixels_; }
    bool HasAlpha() override { return hasAlpha_; }
    int GetWidth() override { return width_; }
    int GetHeight() override { return height_; }
    int GetImageWidth() override { return width_; }
    int GetImageHeight() override { return height_; }
    bool Bind(int stage, int filter, int unused, int clamp) override;
    void OnCountChanged(int32_t count) override;

    // Device loss: the GPU copy goes, the source surface stays.
    void ReleaseDeviceObjects();
    bool Recreate();
    void Detach() { engine_ = nullptr; }
    int64_t MemoryEstimate() const { return memory_; }
    Handle GetHandle() const { return texture_; }
    // How many mip levels a surface of that size gets when mip maps are asked for.
    static int MipLevelCount(int width, int height);

private:
    CGraphEngine* engine_;
    Handle texture_ = 0;
    common::CInterfacePtr<ISurface> surface_;
    int width_ = 0;
    int height_ = 0;
    bool hasPixels_ = false;
    bool hasAlpha_ = false;
    bool mipMaps_ = false;
    int64_t memory_ = 0;
};

class CTextureCache;

// The cache's shared proxy over one texture.
class CCachedTexture final : public common::NotifyRefCounter<ITexture> {
public:
    CCachedTexture(CTextureCache* cache, ITexture* inner, bool mipMaps)
        : cache_(cache), inner_(inner), mipMaps_(mipMaps)
    {
    }
    bool CreateFromSurface(ISurface*, bool) override { return false; }
    void ReleaseTexture() override {}
    bool IsCreated() override { return inner_->IsCreated(); }
    bool HasPixels() override { return inner_->HasPixels(); }
    bool HasAlpha() override { return inner_->HasAlpha(); }
    int GetWidth() override { return inner_->GetWidth(); }
    int GetHeight() override { return inner_->GetHeight(); }
    int GetImageWidth() override { return inner_->GetImageWidth(); }
    int GetImageHeight() override { return inner_->GetImageHeight(); }
    bool Bind(int stage, int filter, int unused, int clamp) override
    {
        return inner_->Bind(stage, filter, unused, clamp);
    }
    void OnCountChanged(int32_t count) override;

    bool HasMipMaps() const { return mipMaps_; }
    void Replace(ITexture* inner, bool mipMaps)
    {
        inner_.Reset(inner);
        mipMaps_ = mipMaps;
    }
    void Detach() { cache_ = nullptr; }

private:
    CTextureCache* cache_;
    common::CInterfacePtr<ITexture> inner_;
    bool mipMaps_;
};

class CTextureCache {
public:
    explicit CTextureCache(CGraphEngine* engine) : engine_(engine) {}
    ~CTextureCache() { Clear(); }
    ITexture* Get(ISurface* surface, bool mipMaps);
    void MarkReleased(CCachedTexture* texture) { released_.insert(texture); }
    void Sweep();
    void Clear();
    size_t Size() const { return entries_.size(); }

private:
    struct Entry {
        common::CInterfacePtr<ISurface> surface;
        CCachedTexture* texture;
    };
    CGraphEngine* engine_;
    std::map<ISurface*, Entry> entries_;
    std::set<CCachedTexture*> released_;
};

class CRenderTarget final : public common::NotifyRefCounter<IRenderTexture> {
public:
    explicit CRenderTarget(CGraphEngine* engine) : engine_(engine) {}
    ~CRenderTarget() override;
    bool CreateFromSurface(ISurface*, bool) override { return false; }
    void ReleaseTexture() override;
    bool IsCreated() override { return target_ != 0; }
    bool HasPixels() override { return target_ != 0; }
    bool HasAlpha() override { return target_ != 0; }
    int GetWidth() override { return width_; }
    int GetHeight() override { return height_; }
    int GetImageWidth() override { return width_; }
    int GetImageHeight() override { return height_; }
    bool Bind(int stage, int filter, int unused, int clamp) override;
    bool Create(int width, int height, int levels, int formatKind, int multisampleKind, int flag) override;
    bool BeginRender() override;
    bool EndRender() override;
    bool UnbindStage(int stage) override;
    bool ReadBack(ISurface* surface) override;
    void OnCountChanged(int32_t count) override;

    void ReleaseDeviceObjects();
    bool Recreate();
    void Detach() { engine_ = nullptr; }
    int64_t MemoryEstimate() const { return memory_; }
    Handle GetHandle() const { return target_; }
    int GetSamples() const { return samples_; }

private:
    CGraphEngine* engine_;
    Handle target_ = 0;
    common::CInterfacePtr<IViewport> viewport_;
    Handle previousTarget_ = 0;
    bool rendering_ = false;
    int width_ = 0;
    int height_ = 0;
    int levels_ = 0;
    int formatKind_ = 0;
    int multisampleKind_ = 0;
    int flag_ = 0;
    int samples_ = 1;
    int64_t memory_ = 0;
};

class CVertexBuffer final : public common::NotifyRefCounter<IVertexBuffer> {
public:
    explicit CVertexBuffer(CGraphEngine* engine) : engine_(engine) {}
    ~CVertexBuffer() override;
    bool CreateDynamic(int vertexCount, const int* codes, int codeCount, int flag) override;
    bool CreateImmutable(int vertexCount, const int* codes, int codeCount, const void* data) override;
    void ReleaseDeviceObject() override;
    bool IsCreated() override { return buffer_ != 0; }
    void* Lock() override;
    bool Unlock() override;
    int GetVertexCount() override { return count_; }
    bool Bind() override;
    bool DrawTriangles(int startVertex, int triangles) override;
    bool DrawIndexedTriangles(int, int, int, int startIndex, int triangles) override;
    bool DrawTriangleStrip() override;
    bool DrawLines() override;
    bool DrawIndexedInstanced(int, int, int, int startIndex, int triangles, int instances) override;
    bool IsWritten() override { return written_; }
    void OnCountChanged(int32_t count) override;

    void ReleaseDeviceObjects();
    bool Recreate();
    void Detach() { engine_ = nullptr; }
    int64_t MemoryEstimate() const { return size_; }
    int GetStride() const { return count_ > 0 ? static_cast<int>(size_ / count_) : 0; }

private:
    bool Make(int vertexCount, const std::vector<int>& codes, bool dynamic, const void* data);
    bool ReadyToDraw(bool& drawNothing);

    CGraphEngine* engine_;
    Handle buffer_ = 0;
    std::vector<int> codes_;
    std::vector<uint8_t> data_;
    int64_t size_ = 0;
    int count_ = 0;
    int flag_ = 0;
    bool written_ = false;
};

class CIndexBuffer final : public common::NotifyRefCounter<IIndexBuffer> {
public:
    explicit CIndexBuffer(CGraphEngine* engine) : engine_(engine) {}
    ~CIndexBuffer() override;
    bool CreateDynamic(int indexCount, bool bits32) override;
    bool CreateImmutable(int indexCount, bool bits32, const void* data) override;
    void ReleaseDeviceObject() override;
    bool IsWritten() override { return written_; }
    void* Lock() override;
    bool Unlock() override;
    bool IsCreated() override { return count_ > 0; }
    int GetIndexCount() override { return count_; }
    bool Is16Bit() override { return !bits32_; }
    bool Bind() override;
    void OnCountChanged(int32_t count) override;

    void ReleaseDeviceObjects();
    bool Recreate();
    void Detach() { engine_ = nullptr; }
    int64_t MemoryEstimate() const { return static_cast<int64_t>(count_) * (bits32_ ? 4 : 2); }

private:
    bool Make(int indexCount, bool bits32, bool dynamic, const void* data);

    CGraphEngine* engine_;
    Handle buffer_ = 0;
    std::vector<uint8_t> data_;
    int count_ = 0;
    bool bits32_ = false;
    bool written_ = false;
};

class CViewport final : public common::NotifyRefCounter<IViewport> {
public:
    explicit CViewport(CGraphEngine* engine) : engine_(engine) {}
    ~CViewport() override;
    bool Apply() override;
    bool Restore() override;
    int GetX() override { return static_cast<int>(viewport_.x); }
    int GetY() override { return static_cast<int>(viewport_.y); }
    int GetWidth() override { return static_cast<int>(viewport_.width); }
    int GetHeight() override { return static_cast<int>(viewport_.height); }
    float GetMinDepth() override { return viewport_.minDepth; }
    float GetMaxDepth() override { return viewport_.maxDepth; }
    void Set(int x, int y, int width, int height, float minDepth, float maxDepth) override;
    void OnCountChanged(int32_t count) override;

    void ReleaseDeviceObjects() {}
    bool Recreate() { return true; }
    void Detach() { engine_ = nullptr; }

private:
    CGraphEngine* engine_;
    platform::gpu::Viewport viewport_;
    platform::gpu::Viewport previous_;
    bool applied_ = false;
};

// One shader set: shaders made from the source on first use and cached by id, with its constant buffers.
class CShaderSet {
public:
    CShaderSet(CGraphEngine* engine, int set, std::vector<int> declaration, int pixelConstantSize)
        : engine_(engine),
          set_(set),
          declaration_(std::move(declaration)),
          pixelConstantSize_(pixelConstantSize)
    {
    }
    ~CShaderSet() { Release(); }
    bool Load();
    void Release();
    void ReleaseConstantBuffers();
    bool CreateConstantBuffers();
    // Binds the vertex shader of that id and the vertex constants (written first).
    bool SetVertexShader(int id, const void* constants);
    bool SetPixelShader(int key, const void* constants);

private:
    CGraphEngine* engine_;
    int set_;
    std::vector<int> declaration_;
    int pixelConstantSize_;
    bool loaded_ = false;
    std::map<int, common::CInterfacePtr<CVertexShader>> vertexShaders_;
    std::map<int, common::CInterfacePtr<CPixelShader>> pixelShaders_;
    CConstantBuffer vertexConstants_;
    CConstantBuffer pixelConstants_;
};

// What a CGraphEngine is made with besides the view's values: where devices and shader text come from.
struct EngineServices {
    std::shared_ptr<platform::gpu::IDeviceFactory> devices;
    std::shared_ptr<IShaderSource> shaders;
};

// The OpenGL device factory and the built-in shader source.
EngineServices DefaultEngineServices();

class CGraphEngine final : public common::NotifyRefCounter<IGraphEngine> {
public:
    CGraphEngine(const common::CSize& viewSize, const common::CSize& backBufferSize, uint64_t window,
                 uint64_t module, IDXOption* option, bool development,
                 EngineServices services = DefaultEngineServices());
    ~CGraphEngine() override;

    void ReleaseDevice() override;
    bool Initialize() override;
    bool IsDeviceReady() override { return device_ != nullptr; }
    bool SetBackBufferSize(int width, int height) override;
    bool IsDeviceLost() override;
    bool ReleaseDeviceObjects() override;
    bool RestoreDeviceObjects() override;
    void SetViewSize(int width, int height) override;
    int GetViewWidth() override { return viewSize_.cx; }
    int GetViewHeight() override { return viewSize_.cy; }
    int GetBackBufferWidth() override { return backBufferSize_.cx; }
    int GetBackBufferHeight() override { return backBufferSize_.cy; }
    bool AddPlugin(IGraphPlugin* plugin) override;
    bool RemovePlugin(IGraphPlugin* plugin) override;
    bool WantsFrame() override;
    void EndPlugins() override;
    void ClearPlugins() override { plugins_.clear(); }
    IIndexBuffer* CreateIndexBuffer() override;
    IRenderTexture* CreateRenderTarget() override;
    ITexture* CreateTexture() override;
    IVertexBuffer* CreateVertexBuffer() override;
    IViewport* CreateViewport() override;
    ITexture* GetCachedTexture(ISurface* surface, bool mipMaps) override;
    bool Clear(uint32_t colour) override;
    bool ClearTargetAndDepth(uint32_t colour, int unused) override;
    bool Prepare() override;
    bool BeginScene() override;
    bool DrawPlugins() override;
    bool EndScene() override;
    bool Present() override;
    bool RenderToSurface(ISurface* surface) override;
    bool QueryCapability33(int) override { return true; }
    int GetAntialiasLevel() override;
    bool QueryCapability35(int) override { return true; }
    bool QueryCapability36() override { return true; }
    bool CanResample() override { return true; }
    bool SupportsAnisotropy() override { return true; }
    int GetMaxAnisotropy() override { return 16; }
    bool QueryCapability40() override { return true; }
    bool QueryCapability41() override { return CanResample(); }
    bool QueryCapability42() override { return true; }
    bool QueryCapability43() override { return CanResample(); }
    bool QueryCapability44() override { return true; }
    void ResetPipeline() override;
    bool SetSpriteShader(int unused1, bool perspective, int blendType, bool textureAlpha,
                         uint32_t multiplyColour, uint32_t addColour, bool subtract, bool yuv,
                         bool alphaClipper, const float clipperRect[4], const float clipperSize[2],
                         int unused2, bool clipSwitch, const float clipRect[4], int unused3,
                         int unused4) override;
    bool SetTransformedShader(bool textured, bool vertexColour, bool vertexAlpha, bool textureAlpha,
                              bool backBufferSize, uint32_t colour) override;
    bool SetBlendMode(int mode) override;
    bool SetAlphaReference(int alphaTest, int reference) override;
    bool SetDepthTest(bool enable) override;
    bool SetDepthWrite(bool enable) override;
    bool SetColorWrite(bool enable) override;
    bool SetRasterizerMode(int mode) override;
    bool PrepareMeshDraw(IRenderParam* renderParam, IDrawParam* drawParam,
                         IShaderParam* shaderParam) override;
    bool PrepareShadeOff(bool g, bool w, int taps, bool horizontal, int width, int height) override;
    bool PrepareDepthOfField(float d1, float d2, float d3, float d4, float width, float height) override;
    bool PrepareSSAO(int p, int q, float viewAngle, float p4, float p5, float p6, float p7, float p8,
                     float p9, float p10, float p11, int width, int height) override;
    // The first two values are ignored: the back buffer's size takes their place.
    bool PrepareBicubic(int, int, int sourceWidth, int sourceHeight) override;
    bool EndShaders() override;
    int GetResourceMemory() override;
    void SetMipLevelColouring(bool colouring) override;
    bool GetMipLevelColouring() override { return mipColouring_; }
    void Sweep() override;
    void OnCountChanged(int32_t count) override;

    // For the resources and shader sets.
    platform::gpu::IDevice* Device() const { return device_.get(); }
    // An instanced draw of what PrepareMeshDraw prepared, in runs when its instance blocks exceed what the
    // device's constant block holds.
    bool DrawPreparedInstances(int indexCount, int instances, int startIndex);
    int MaxTextureSize() const { return device_ != nullptr ? device_->GetMaxTextureSize() : 0; }
    IShaderSource* ShaderSource() const { return services_.shaders.get(); }
    CResourceList<CTexture>& Textures() { return textures_; }
    CResourceList<CRenderTarget>& RenderTargets() { return renderTargets_; }
    CResourceList<CVertexBuffer>& VertexBuffers() { return vertexBuffers_; }
    CResourceList<CIndexBuffer>& IndexBuffers() { return indexBuffers_; }
    CResourceList<CViewport>& Viewports() { return viewports_; }
    CResourceList<CVertexShader>& VertexShaders() { return vertexShaders_; }
    CResourceList<CPixelShader>& PixelShaders() { return pixelShaders_; }
    CTextureCache& TextureCache() { return cache_; }
    CVertexShader* MakeVertexShader();
    CPixelShader* MakePixelShader();

    // The binding cache: each reaches the device only when the bound object changes.
    void BindVertexBuffer(Handle buffer, int stride);
    void BindIndexBuffer(Handle buffer, bool bits32);
    void BindVertexShader(Handle shader);
    void BindPixelShader(Handle shader);
    void BindInputLayout(Handle layout);
    void BindVertexConstants(int slot, Handle buffer);
    void BindPixelConstants(Handle buffer);
    bool BindTexture(int stage, Handle texture);
    bool SelectSampler(int stage, int filter, bool clamp);
    void SetTopology(platform::gpu::Topology topology);
    bool UnbindAll();
    void ForgetBindings();
    // Binds a target and its viewport, or the back buffer (0).
    bool BindTarget(Handle target);

    // The power lookup texture of the mesh shaders, built on the first mesh draw that needs it.
    bool BuildPowerTexture();
    ITexture* PowerTexture() { return powerTexture_.Get(); }
    static constexpr float kPowerExponent = 32.0f;
    // The mesh renderer as it is now: null before the first 3-D operation and after a device loss.
    CMeshRenderer* CurrentMeshRenderer() const { return meshRenderer_.get(); }

private:
    // Made on the first mesh operation; a failed set-up is discarded and tried again on the next.
    CMeshRenderer* MeshRenderer();
    bool CreateDevice();
    bool CreateBlendTable();
    bool CreateSamplerTable();
    void ReleaseTables();
    bool SelectBlend();
    bool SelectDepth();
    template <class F>
    void ForEachResource(F&& f);

    common::CSize viewSize_;
    common::CSize backBufferSize_;
    bool initialised_ = false;
    uint64_t window_ = 0;
    uint64_t module_ = 0;
    EngineServices services_;
    std::unique_ptr<platform::gpu::IDevice> device_;
    CResourceList<CVertexBuffer> vertexBuffers_;
    CResourceList<CIndexBuffer> indexBuffers_;
    CResourceList<CTexture> textures_;
    CResourceList<CRenderTarget> renderTargets_;
    CResourceList<CViewport> viewports_;
    CResourceList<CVertexShader> vertexShaders_;
    CResourceList<CPixelShader> pixelShaders_;
    CTextureCache cache_;
    common::CInterfacePtr<ITexture> powerTexture_;
    common::CInterfacePtr<ISurface> powerSurface_;
    float powerExponent_ = kPowerExponent;

    // Binding cache; kUnknown makes the next bind reach the device.
    static constexpr Handle kUnknown = 0xFFFFFFFFu;
    Handle boundVertexBuffer_ = kUnknown;
    int boundStride_ = -1;
    Handle boundIndexBuffer_ = kUnknown;
    Handle boundVertexShader_ = kUnknown;
    Handle boundPixelShader_ = kUnknown;
    Handle boundLayout_ = kUnknown;
    Handle boundVertexConstants_[4] = {kUnknown, kUnknown, kUnknown, kUnknown};
    Handle boundPixelConstants_ = kUnknown;
    Handle boundTextures_[platform::gpu::kTextureStages];
    Handle boundSamplers_[platform::gpu::kTextureStages];
    Handle boundBlend_ = kUnknown;
    Handle boundDepth_ = kUnknown;
    platform::gpu::Topology topology_ = platform::gpu::Topology::None;

    std::unique_ptr<CShaderSet> spriteShaders_;
    std::unique_ptr<CShaderSet> transformedShaders_;
    std::unique_ptr<CMeshRenderer> meshRenderer_;
    // Why the last attempt to make it failed, as told in the debug output.
    std::string meshRendererFailure_;
    // Blend states 0-6 without colour writes, 7-13 with; samplers 0-4 wrapping, 5-9 clamping.
    Handle blendTable_[14] = {};
    Handle samplerTable_[10] = {};
    std::map<int, Handle> depthStates_;
    Handle rasterizerStates_[3] = {};

    bool depthTest_ = false;
    bool depthWrite_ = false;
    bool colourWrite_ = true;
    int blendMode_ = 0;
    int alphaTest_ = 0;
    float alphaReference_ = 0.0f;
    IDXOption* option_ = nullptr;
    std::vector<IGraphPlugin*> plugins_;
    bool development_ = false;
    bool mipColouring_ = false;
};

// The blend state of a mode (0-6) with colour writes on or off, as the engine's table makes it.
platform::gpu::BlendDesc BlendDescForMode(int mode, bool colourWrite);
// Samples of anti-aliasing level or multisample kind 1-4 (2, 4, 8, 16); 1 for anything else.
int SamplesForLevel(int level);

}  // namespace graphengined3d11
