// The GPU device the graph engine draws with: a small Direct3D 11-shaped set of resources and states.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::gpu {

// Every device object is a handle; 0 is "none" (and, where a state is bound, the device's default state).
using Handle = uint32_t;

// Render-target formats. Textures made from pixels are always RGBA8.
enum class Format { RGBA8, RGBA16F, RG16F, R32F };

enum class BufferKind { Vertex, Index, Constant };

enum class BlendFactor {
    Zero,
    One,
    SrcColour,
    InvSrcColour,
    SrcAlpha,
    InvSrcAlpha,
    DestColour,
    InvDestColour
};

struct BlendDesc {
    bool enable = false;
    BlendFactor src = BlendFactor::One;
    BlendFactor dest = BlendFactor::Zero;
    BlendFactor srcAlpha = BlendFactor::One;
    BlendFactor destAlpha = BlendFactor::Zero;
    // Bit 0 red, 1 green, 2 blue, 3 alpha.
    uint8_t writeMask = 15;
};

enum class Filter { Point, Linear, Anisotropic };

struct SamplerDesc {
    Filter filter = Filter::Linear;
    int maxAnisotropy = 16;
    bool clamp = false;
};

// The depth comparison is always less-or-equal; stencil is never used.
struct DepthStencilDesc {
    bool test = false;
    bool write = false;
};

enum class Cull { None, Back };

struct RasterizerDesc {
    Cull cull = Cull::None;
    bool frontClockwise = true;
    bool multisample = false;
};

enum class Topology { None, TriangleList, TriangleStrip, LineList };

// Top-left origin, in pixels of the bound target.
struct Viewport {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float minDepth = 0.0f;
    float maxDepth = 1.0f;

    bool operator==(const Viewport&) const = default;
};

// One mip level's pixels: rows top to bottom, 4 bytes a pixel, `pitch` bytes apart.
struct LevelData {
    const uint8_t* pixels = nullptr;
    int pitch = 0;
};

// Vertex element codes of the engine's vertex declarations.
inline constexpr int kMaxElementCode = 11;
// Bytes an element code counts in a vertex's stride; 0 for an unknown code.
int ElementStride(int code);
// The stride of a whole declaration; 0 when any code is unknown.
int DeclarationStride(const std::vector<int>& codes);

// Constant-buffer slots: vertex stage 0-3, pixel stage 0.
enum class Stage { Vertex, Pixel };
inline constexpr int kTextureStages = 8;

// Every operation runs on the thread that made the device. Creation answers 0 when the arguments are
// refused (a size of 0 or above GetMaxTextureSize, an unknown code) before anything reaches the driver.
class IDevice {
public:
    virtual ~IDevice() = default;

    virtual int GetMaxTextureSize() = 0;
    virtual int GetBackBufferWidth() = 0;
    virtual int GetBackBufferHeight() = 0;
    // The back buffer's samples (1 without multisampling).
    virtual int GetSampleCount() = 0;
    // True when a render target of that format can have exactly that many samples.
    virtual bool SupportsSamples(Format format, int samples) = 0;
    // The device must be made again (the driver reset it, or the test hook below).
    virtual bool IsLost() = 0;
    // Test hook: behaves from now on as a device the driver has reset.
    virtual void ForceLoss() = 0;
    // The window is minimised: a lost device waits until it comes back.
    virtual bool IsWindowMinimized() = 0;

    // Immutable RGBA8 texture with `levels` mip levels, each given.
    virtual Handle CreateTexture(int width, int height, int levels, const LevelData* data) = 0;
    // A target that draws into a sampleable colour texture (through a multisampled surface resolved by
    // Resolve when samples > 1) with its own D24S8 depth buffer.
    virtual Handle CreateRenderTarget(int width, int height, Format format, int samples) = 0;
    // Dynamic buffers are refilled through Map/Unmap; immutable ones get `data` once. Constant buffers
    // are std140 uniform blocks updated with UpdateBuffer.
    virtual Handle CreateBuffer(BufferKind kind, int size, bool dynamic, const void* data) = 0;
    // Write-only, old contents discarded; null for an immutable buffer or an unknown handle.
    virtual void* MapBuffer(Handle buffer) = 0;
    virtual bool UnmapBuffer(Handle buffer) = 0;
    virtual bool UpdateBuffer(Handle buffer, const void* data, int size) = 0;
    // Shaders are source text of the backend's language.
    virtual Handle CreateVertexShader(const std::string& source) = 0;
    virtual Handle CreatePixelShader(const std::string& source) = 0;
    // The compiler's message for the last shader that failed to compile (empty when none has failed yet).
    virtual std::string GetLastShaderLog() = 0;
    // The largest constant buffer a shader can read as one block, in bytes.
    virtual int GetMaxConstantBufferSize() = 0;
    // Element i of the declaration feeds vertex attribute i.
    virtual Handle CreateInputLayout(const std::vector<int>& codes, Handle vertexShader) = 0;
    virtual Handle CreateBlendState(const BlendDesc& desc) = 0;
    virtual Handle CreateSamplerState(const SamplerDesc& desc) = 0;
    virtual Handle CreateDepthStencilState(const DepthStencilDesc& desc) = 0;
    virtual Handle CreateRasterizerState(const RasterizerDesc& desc) = 0;
    virtual void Destroy(Handle object) = 0;

    // 0 is the back buffer.
    virtual void SetRenderTarget(Handle target) = 0;
    virtual Handle GetRenderTarget() = 0;
    virtual void SetViewport(const Viewport& viewport) = 0;
    virtual Viewport GetViewport() = 0;
    virtual void SetBlendState(Handle state) = 0;
    virtual void SetDepthStencilState(Handle state) = 0;
    virtual void SetRasterizerState(Handle state) = 0;
    virtual void SetSampler(int stage, Handle sampler) = 0;
    // A texture or a render target's colour texture.
    virtual void SetTexture(int stage, Handle texture) = 0;
    virtual void SetVertexShader(Handle shader) = 0;
    virtual void SetPixelShader(Handle shader) = 0;
    virtual void SetInputLayout(Handle layout) = 0;
    virtual void SetVertexBuffer(Handle buffer, int stride) = 0;
    virtual void SetIndexBuffer(Handle buffer, bool bits32) = 0;
    virtual void SetConstantBuffer(Stage stage, int slot, Handle buffer) = 0;
    virtual void SetTopology(Topology topology) = 0;

    virtual bool Draw(int vertexCount, int startVertex) = 0;
    virtual bool DrawIndexed(int indexCount, int startIndex, int baseVertex) = 0;
    virtual bool DrawIndexedInstanced(int indexCount, int instanceCount, int startIndex) = 0;
    // Channels 0.0-1.0; the whole target, whatever the blend state's write mask.
    virtual bool ClearColour(const float rgba[4]) = 0;
    virtual bool ClearDepth(float depth) = 0;

    // Copies a multisampled target's samples into its colour texture.
    virtual bool Resolve(Handle target) = 0;
    // Rows top to bottom into `pixels`, `pitch` bytes apart; RGBA8 targets only (0 = the back buffer).
    virtual bool ReadBack(Handle target, uint8_t* pixels, int pitch) = 0;
    // Shows the back buffer in the window without waiting for the vertical blank.
    virtual bool Present() = 0;
};

struct DeviceDesc {
    // The window's handle (its SDL window ID); 0 for none.
    uint64_t window = 0;
    int width = 0;
    int height = 0;
    // Back-buffer samples asked for; the device takes the largest count it supports from this one down
    // to 1 (GetSampleCount answers it).
    int samples = 1;
    // A constant block limit below the device's own, as a smaller device would report it (0: the
    // device's own).
    int maxConstantBufferSize = 0;
};

// Makes devices; the graph engine asks again after a loss.
class IDeviceFactory {
public:
    virtual ~IDeviceFactory() = default;
    // Null when no device can be made for that window.
    virtual std::unique_ptr<IDevice> Create(const DeviceDesc& desc) = 0;
};

}  // namespace platform::gpu
